#!/usr/bin/env python3
"""Writes the menu's data: its textures (small PNGs drawn here), the background material, the
loading-screen template game/templates/LoadingScreen.json and the menu scene game/scenes/menu.json
(build index 1). Deterministic. Standard library only. Usage: python3 make_menu.py
"""
import json
import math
import os
import struct
import zlib

GAME = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# ---------------------------------------------------------------- PNG drawing

def write_png(path, w, h, px):
    """px(x, y) -> (r, g, b, a), y from the top."""
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw += bytes(max(0, min(255, int(round(c)))) for c in px(x, y))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)

def cover(d):
    """Coverage of a signed distance (negative inside) with a one-pixel soft edge."""
    return max(0.0, min(1.0, 0.5 - d))

def rounded_box(x, y, w, h, r):
    qx = abs(x - w / 2) - (w / 2 - r)
    qy = abs(y - h / 2) - (h / 2 - r)
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r

def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))

def over(dst, src):
    a = src[3] / 255.0
    out_a = a + dst[3] / 255.0 * (1 - a)
    if out_a <= 0:
        return (0, 0, 0, 0)
    rgb = [(src[i] * a + dst[i] * dst[3] / 255.0 * (1 - a)) / out_a for i in range(3)]
    return (rgb[0], rgb[1], rgb[2], out_a * 255)

def textures():
    t = os.path.join(GAME, "textures")

    # Background pattern: soft dots on a pastel ground, tiled on the scrolling quad.
    def desen(x, y):
        c = (255, 214, 232, 255)
        for cx, cy, rr, col in ((16, 16, 9, (255, 255, 255, 150)), (48, 48, 9, (190, 160, 255, 150))):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) - rr
            c = over(c, (col[0], col[1], col[2], col[3] * cover(d)))
        return c
    write_png(os.path.join(t, "menu_desen.png"), 64, 64, desen)

    # Buttons: a white rounded box (tinted by the image colour) and its "pressed once" variant
    # with a light band and a small star.
    def buton(x, y, parlak=False):
        d = rounded_box(x + 0.5, y + 0.5, 256, 112, 40)
        a = cover(d)
        c = (255, 255, 255, 255 * a)
        edge = cover(-d - 6)
        c = mix((205, 205, 205, c[3]), c, edge)
        if parlak and a > 0:
            if 14 < y < 34:
                c = mix(c, (255, 255, 255, c[3]), 0.6)
            sx, sy = 226, 28
            ang = math.atan2(y + 0.5 - sy, x + 0.5 - sx)
            r = math.hypot(x + 0.5 - sx, y + 0.5 - sy)
            lim = 8 + 6 * (0.5 + 0.5 * math.cos(5 * ang))
            if r < lim:
                c = (255, 220, 60, c[3])
        return c
    write_png(os.path.join(t, "ui_buton.png"), 256, 112, lambda x, y: buton(x, y))
    write_png(os.path.join(t, "ui_buton_parlak.png"), 256, 112, lambda x, y: buton(x, y, True))
    write_png(os.path.join(t, "ui_kart.png"), 240, 400,
              lambda x, y: (255, 255, 255, 255 * cover(rounded_box(x + 0.5, y + 0.5, 240, 400, 14))))
    write_png(os.path.join(t, "ui_panel.png"), 128, 128,
              lambda x, y: (255, 255, 255, 255 * cover(rounded_box(x + 0.5, y + 0.5, 128, 128, 36))))

    # The slime mascot, four pictures: eyes open, half, closed, open with a wider smile.
    def slime(x, y, lid, smile):
        fx, fy = x + 0.5, y + 0.5
        body = math.hypot((fx - 128) / 110, (fy - 150) / 92) - 1
        base = (0, 0, 0, 0)
        if body < 0.02:
            a = cover(body * 100)
            shade = 0.8 + 0.2 * (1 - (fy - 58) / 184)
            base = (90 * shade, 210 * shade, 140 * shade, 255 * a)
            hl = math.hypot((fx - 85) / 26, (fy - 100) / 16) - 1
            if hl < 0:
                base = mix(base, (230, 255, 240, base[3]), 0.7)
        for ex in (96, 160):
            d = math.hypot(fx - ex, fy - 140) - 20
            if d < 1:
                white = (255, 255, 255, 255 * cover(d))
                if fy < 120 + 40 * lid:
                    white = (60, 150, 100, white[3])  # the lid
                base = over(base, white)
                p = math.hypot(fx - ex - 4, fy - 144) - 9
                if p < 1 and fy >= 120 + 40 * lid:
                    base = over(base, (40, 30, 60, 255 * cover(p)))
        m = abs(math.hypot(fx - 128, fy - 170) - (34 + 6 * smile)) - 4
        if m < 1 and fy > 182:
            base = over(base, (40, 30, 60, 255 * cover(m)))
        return base
    for i, (lid, smile) in enumerate(((0, 0), (0.5, 0), (1, 0), (0, 1))):
        write_png(os.path.join(t, "slime_%d.png" % i), 256, 256, lambda x, y, l=lid, s=smile: slime(x, y, l, s))

    # The finger sign: a ring with a dot, the target the hole follows.
    def isaret(x, y):
        d = math.hypot(x + 0.5 - 64, y + 0.5 - 64)
        ring = abs(d - 48) - 7
        c = (255, 255, 255, 230 * cover(ring))
        c = over(c, (255, 120, 170, 255 * cover(d - 18)))
        return c
    write_png(os.path.join(t, "el_isareti.png"), 128, 128, isaret)

    # Side-menu arrows.
    def ok(x, y, left):
        fx = (63 - x) if left else x
        fx, fy = fx + 0.5, y + 0.5
        d = max(abs(fy - 32) - (fx - 16) * 0.75, fx - 46, 16 - fx)
        return (255, 255, 255, 255 * cover(d))
    write_png(os.path.join(t, "ok_sol.png"), 64, 64, lambda x, y: ok(x, y, False))
    write_png(os.path.join(t, "ok_sag.png"), 64, 64, lambda x, y: ok(x, y, True))

    # A soft glow for loading screens.
    def parilti(x, y):
        d = math.hypot(x + 0.5 - 128, y + 0.5 - 128) / 128
        a = max(0.0, 1 - d) ** 2
        return (255, 240, 200, 200 * a)
    write_png(os.path.join(t, "parilti.png"), 256, 256, parilti)

    # A gold coin.
    def altin(x, y):
        d = math.hypot(x + 0.5 - 64, y + 0.5 - 64)
        c = (230, 170, 30, 255 * cover(d - 58))
        c = over(c, (255, 210, 60, 255 * cover(d - 46)))
        sx = abs(x + 0.5 - 64)
        if d < 40 and sx < 8 and 30 < y < 98:
            c = (230, 170, 30, 255)
        return c
    write_png(os.path.join(t, "altin.png"), 128, 128, altin)

    # A phone frame: dark rounded body, the screen left transparent.
    def telefon(x, y):
        fx, fy = x + 0.5, y + 0.5
        body = rounded_box(fx, fy, 180, 320, 28)
        screen = rounded_box(fx - 10, fy - 24, 160, 272, 8)
        card = (255, 247, 251, 255)  # the album card around the phone
        if screen < 0:
            return (0, 0, 0, 0)
        return mix(card, (40, 36, 60, 255), cover(body))
    write_png(os.path.join(t, "telefon.png"), 180, 320, telefon)

    with open(os.path.join(GAME, "materials", "menu_arkaplan.json"), "w") as f:
        json.dump({"color": [1, 1, 1, 1], "texture": "menu_desen", "textureScale": [4, 7], "unlit": True}, f, indent=1)
        f.write("\n")

# ---------------------------------------------------------------- scene building

class Ids:
    def __init__(self, start=1):
        self.n = start
    def __call__(self):
        self.n += 1
        return self.n - 1

ID = Ids(10)  # 1 to 9 are the fixed ids below
UI_LAYER = 5

def rect(amin, amax, pivot=(0.5, 0.5), pos=(0, 0), size=(0, 0), scale=None):
    f = {"anchorMin": list(amin), "anchorMax": list(amax), "pivot": list(pivot),
         "anchoredPosition": list(pos), "sizeDelta": list(size)}
    if scale:
        f["localScale"] = list(scale)
    return {"type": "RectTransform", "fields": f}

def stretch(inset=(0, 0, 0, 0)):
    """Fills the parent; inset = (left, bottom, right, top)."""
    l, b, r, t = inset
    return rect((0, 0), (1, 1), (0.5, 0.5), ((l - r) / 2, (b - t) / 2), (-(l + r), -(b + t)))

def centred(x, y, w, h, ax=0.5, ay=0.5):
    return rect((ax, ay), (ax, ay), (0.5, 0.5), (x, y), (w, h))

def ui(name, rt, comps=(), children=(), active=True, oid=None, tag=None):
    o = {"id": oid if oid is not None else ID(), "name": name, "layer": UI_LAYER, "components": [rt] + list(comps)}
    if children:
        o["children"] = list(children)
    if not active:
        o["active"] = False
    if tag:
        o["tag"] = tag
    return o

def image(color="#ffffff", sprite=None, raycast=False, **extra):
    f = {"color": color, "raycastTarget": raycast}
    if sprite:
        f["sprite"] = sprite
    f.update(extra)
    return {"type": "Image", "fields": f}

def raw(texture, color="#ffffff", raycast=False):
    return {"type": "RawImage", "fields": {"texture": texture, "color": color, "raycastTarget": raycast}}

def text(s, size, color="#3a2a55", bold=False, align=4):
    return {"type": "Text", "fields": {"text": s, "fontSize": size, "color": color, "bold": bold,
                                        "alignment": align, "raycastTarget": False}}

def call(target, component, method, arg=None):
    e = {"target": target, "component": component, "method": method}
    if arg is not None:
        e["arg"] = arg
    return e

def label(name, s, size, color="#ffffff", bold=True, rt=None, oid=None, active=True):
    return ui(name, rt or stretch(), [text(s, size, color, bold)], oid=oid, active=active)

# Fixed ids of the objects others point at.
CAM, SCENEOBJ, EFEKT, APP = 1, 2, 3, 4
SLIME_SCENE = 42  # the slime scene's build index, after the forty levels
PANELS = [ID.n + i for i in range(7)]  # 0 home, 1 loading, 2 how-to-play, 3 settings, 4 coins, 5 photos, 6 photo taken
ID.n += 7
CANVAS, BODY, BAND, WAIT = ID(), ID(), ID(), ID()
BTN_PLAY, BTN_SETTINGS, BTN_COINS, BTN_PHOTOS = ID(), ID(), ID(), ID()
MAINMENU = PANELS[0]
CLICK_SOUND = 6  # "tick" in the clip bank

def menu_button(oid, name, caption, colour, index, variant, pos, size=(300, 130), font=44):
    """A main-menu button: its click plays the press animation of button `index`."""
    return ui(name, centred(pos[0], pos[1], size[0], size[1]), [
        image(colour, "ui_buton", raycast=True),
        {"type": "Button", "fields": {"onClick": [
            call(MAINMENU, "MainMenuPanel", "AnimasyonlaPanelAc", index),
            call(SCENEOBJ, "OyunYoneticisi", "EffectPlay2", CLICK_SOUND)]}},
        {"type": "Variants", "fields": {"panelOneGetirIndex": variant}},
        {"type": "ButtonClickSunucuyaGonder"},
    ], [label("Yazi", caption, font)], oid=oid)

def plain_button(name, caption, colour, rt, calls, font=40, text_colour="#ffffff", report=True):
    comps = [image(colour, "ui_buton", raycast=True),
             {"type": "Button", "fields": {"onClick": list(calls) + [call(SCENEOBJ, "OyunYoneticisi", "EffectPlay2", CLICK_SOUND)]}}]
    if report:
        comps.append({"type": "ButtonClickSunucuyaGonder"})
    return ui(name, rt, comps, [label("Yazi", caption, font, text_colour)])

def back_button(name="GeriButonu"):
    return plain_button(name, "Geri", "#8e7cc3", centred(0, 110, 320, 120, 0.5, 0), [call(SCENEOBJ, "PanelManager", "PanelOneGetir", 0)])

def panel_card(title, children, colour="#fff7fb"):
    return [ui("Kart", stretch((50, 60, 50, 60)), [image(colour, "ui_kart")], [
        label("Baslik", title, 72, "#3a2a55", rt=centred(0, -110, 900, 120, 0.5, 1)),
    ] + list(children))]

def home_panel():
    slime_id = ID()
    side_id, kapa_id, ac_id = ID(), ID(), ID()
    side = ui("YanMenu", rect((0, 0.5), (0, 0.5), (1, 0.5), (320, 250), (320, 470)), [
        image("#3a2a55cc", "ui_kart"),
        {"type": "ScrollPanelDikey", "fields": {"MenuKapaRawImg": {"ref": kapa_id}, "MenuAcRawImg": {"ref": ac_id}}},
    ], [
        plain_button("NasilButonu", "Nasıl Oynanır", "#ff8fb8", centred(0, 150, 280, 100),
                     [call(SCENEOBJ, "PanelManager", "PanelOneGetir", 2)], font=34),
        plain_button("GizlilikButonu", "Gizlilik", "#7fb7ff", centred(0, 35, 280, 100),
                     [call(SCENEOBJ, "PanelManager", "PanelOneGetir", 3), call(PANELS[3], "GridPanel", "MaterialSec", 1)], font=34),
        plain_button("SesButonu", "Ses Aç/Kapat", "#f6b73c", centred(0, -80, 280, 100),
                     [call(PANELS[3], "SesAyari", "SesAcKapat")], font=34),
        plain_button("SlimeButonu", "Slime Yap", "#73e673", centred(0, -185, 280, 90),
                     [call(SCENEOBJ, "SahneAc", "Ac")], font=34),
        ui("YanMenuDugmesi", rect((1, 0.5), (1, 0.5), (0, 0.5), (0, 0), (90, 150)), [
            image("#3a2a55cc", "ui_panel", raycast=True),
            {"type": "Button", "fields": {"onClick": [call(side_id, "ScrollPanelDikey", "TogglePanel")]}},
        ], [
            ui("MenuKapaRawImg", centred(0, 0, 56, 56), [raw("ok_sol")], oid=kapa_id),
            ui("MenuAcRawImg", centred(0, 0, 56, 56), [raw("ok_sag")], active=False, oid=ac_id),
        ]),
    ], oid=side_id)
    return ui("AnaPanel", stretch(), [
        {"type": "MainMenuPanel", "fields": {
            "buttons": [{"ref": BTN_PLAY, "component": "Button"}, {"ref": BTN_SETTINGS, "component": "Button"},
                        {"ref": BTN_COINS, "component": "Button"}, {"ref": BTN_PHOTOS, "component": "Button"}],
            "renkliIcons": ["ui_buton_parlak", "ui_buton_parlak", "ui_buton_parlak", "ui_buton_parlak"]}},
    ], [
        label("Baslik", "SINKHOLE", 130, "#3a2a55", rt=centred(0, -170, 1000, 170, 0.5, 1)),
        label("AltBaslik", "Deliği sür, hepsini yut, slime'ı doyur!", 40, "#5b4a7a", False, centred(0, -290, 980, 70, 0.5, 1)),
        ui("Slime", centred(90, 250, 400, 400), [
            image("#ffffff", "slime_0"),
            {"type": "ImageSpriteAnimator", "fields": {"image": {"ref": slime_id, "component": "Image"},
                                                       "sprites": ["slime_0", "slime_0", "slime_0", "slime_1", "slime_2", "slime_1", "slime_3", "slime_3"],
                                                       "frameRate": 0.18}},
        ], oid=slime_id),
        ui("SeviyeTxt", centred(0, -40, 600, 90), [text("Seviye 1", 60, "#3a2a55", True),
                                                    {"type": "SeviyeYazisi"}]),
        menu_button(BTN_PLAY, "OynaButonu", "OYNA", "#2ecc71", 0, 0, (0, -200), (560, 190), 90),
        menu_button(BTN_SETTINGS, "AyarlarButonu", "Ayarlar", "#8e7cc3", 1, 3, (-330, -420)),
        menu_button(BTN_COINS, "AltinButonu", "Altınlar", "#f6b73c", 2, 4, (0, -420)),
        menu_button(BTN_PHOTOS, "FotoButonu", "Fotoğraflar", "#ff8fb8", 3, 5, (330, -420), font=40),
        plain_button("PuanlaButonu", "Bizi Değerlendir", "#ffe9a8", centred(0, -580, 560, 110),
                     [call(SCENEOBJ, "AdsManager", "RateUs")], font=38, text_colour="#3a2a55"),
        side,
    ], oid=PANELS[0])

def loading_panel():
    bar_id, pct_id = ID(), ID()
    return ui("YuklemePanel", stretch(), [
        image("#3a2a55"),
        {"type": "SliderLoader", "fields": {"LoadingBarFill": {"ref": bar_id, "component": "Image"},
                                            "YuzdeTxt": {"ref": pct_id, "component": "Text"}}},
        {"type": "AcilincaCagir", "fields": {"acilinca": [call(SCENEOBJ, "SceneChanger", "KaldiginLeveleGit")]}},
    ], [
        ui("Parilti", centred(0, 150, 100, 100), [raw("parilti", "#ffffff88"),
                                                   {"type": "SquareRawImage", "fields": {"canvas": {"ref": CANVAS, "component": "Canvas"}}}]),
        ui("Slime", centred(0, 250, 360, 360), [image("#ffffff", "slime_3")]),
        ui("SeviyeTxt", centred(0, -40, 1000, 100), [text("Seviye 1", 60, "#ffffff", True),
                                                     {"type": "SeviyeYazisi", "fields": {"onEk": "Yükleniyor: Seviye "}}]),
        ui("BarZemin", centred(0, -180, 760, 56), [image("#ffffff33")], [
            ui("BarDolgu", stretch((8, 8, 8, 8)), [image("#2ecc71", type=1, fillMethod=0, fillAmount=0)], oid=bar_id),
        ]),
        ui("YuzdeTxt", centred(0, -270, 600, 80), [text("Loading % 0", 48, "#ffffff", True)], oid=pct_id),
    ], active=False, oid=PANELS[1])

def how_to_panel():
    return ui("NasilOynanirPanel", stretch(), [], panel_card("Nasıl Oynanır?", [
        label("Anlatim", "Parmağını ekranda gezdir: delik onu izler. Seviyen yettiği her şeyi yut, "
              "kartlardaki hedefleri bitir, süre dolmadan slime'ı doyur!", 42, "#3a2a55", False,
              centred(0, -300, 860, 300, 0.5, 1)),
        ui("DenemeAlani", centred(0, -60, 820, 620), [image("#ffe3ef", "ui_kart", raycast=True)], [
            label("Ipucu", "Buraya dokun ve sürükle", 36, "#b07aa0", False, centred(0, 40, 800, 60, 0.5, 0)),
            ui("Isaret", centred(0, 0, 150, 150), [image("#ffffff", "el_isareti"), {"type": "SignMover"}]),
        ]),
        plain_button("BaslaButonu", "Başla", "#2ecc71", centred(0, 110, 420, 140, 0.5, 0),
                     [call(SCENEOBJ, "PanelManager", "PanelOneGetir", 1)], font=56),
    ]), active=False, oid=PANELS[2])

def settings_panel():
    groups_id, privacy_id, sound_on, sound_off, sound_txt = ID(), ID(), ID(), ID(), ID()
    return ui("AyarlarPanel", stretch(), [
        {"type": "AyarlarPanel", "fields": {"PrivacySettingsBtnObj": {"ref": privacy_id}}},
        {"type": "AcilincaCagir", "fields": {"acilinca": [call(PANELS[3], "AyarlarPanel", "ConsetButonAyarlariniYap")]}},
        {"type": "SesAyari", "fields": {"acikObj": {"ref": sound_on}, "kapaliObj": {"ref": sound_off},
                                        "durumTxt": {"ref": sound_txt, "component": "Text"}}},
        {"type": "GridPanel", "fields": {"gruplarObj": {"ref": groups_id}}},
    ], panel_card("Ayarlar", [
        plain_button("SesSekmesi", "Ses", "#f6b73c", centred(-200, -270, 340, 110, 0.5, 1),
                     [call(PANELS[3], "GridPanel", "MaterialSec", 0)], report=False),
        plain_button("GizlilikSekmesi", "Gizlilik", "#7fb7ff", centred(200, -270, 340, 110, 0.5, 1),
                     [call(PANELS[3], "GridPanel", "MaterialSec", 1)], report=False),
        ui("Gruplar", stretch((40, 260, 40, 360)), [], [
            ui("SesGrubu", stretch(), [], [
                ui("SesDurumu", centred(0, 160, 700, 90), [text("Ses: Açık", 56, "#3a2a55", True)], oid=sound_txt),
                plain_button("SesDugmesi", "Sesi Aç / Kapat", "#8e7cc3", centred(0, 0, 560, 140),
                             [call(PANELS[3], "SesAyari", "SesAcKapat")], font=44),
                label("SesAcik", "Sesler açık", 40, "#2e9c5a", False, centred(0, -150, 600, 70), oid=sound_on),
                label("SesKapali", "Sesler kapalı", 40, "#c0392b", False, centred(0, -150, 600, 70), oid=sound_off),
            ]),
            ui("GizlilikGrubu", stretch(), [], [
                label("GizlilikYazisi", "Reklam tercihlerini ve kişisel verilerinin kullanımını buradan değiştirebilirsin.",
                      38, "#3a2a55", False, centred(0, 160, 820, 200)),
                dict(plain_button("GizlilikAyarlariButonu", "Gizlilik Ayarları", "#7fb7ff", centred(0, -40, 600, 140),
                                  [call(SCENEOBJ, "AdsManager", "ConsentFormunuAc")], font=44), id=privacy_id),
            ], active=False),
        ], oid=groups_id),
        back_button(),
    ]), active=False, oid=PANELS[3])

def coins_panel():
    return ui("AltinPanel", stretch(), [{"type": "GetCoinsPanel"}], panel_card("Altın Kazan", [
        ui("Altin", centred(0, 200, 300, 300), [image("#ffffff", "altin")]),
        label("AltinYazisi", "Kısa bir reklam izle, 100 altın kazan!", 44, "#3a2a55", False, centred(0, -20, 860, 140)),
        plain_button("ReklamIzleButonu", "Reklam İzle", "#f6b73c", centred(0, -200, 560, 150),
                     [call(SCENEOBJ, "AdsManager", "OdulluReklamGoster")], font=50),
        back_button(),
    ], "#fff8e6"), active=False, oid=PANELS[4])

def photos_panel():
    frame_id, screen_id, empty_id, count_id = ID(), ID(), ID(), ID()
    thumbs = [ID() for _ in range(4)]
    return ui("FotografPanel", stretch(), [
        {"type": "FotoGalerisi", "fields": {
            "kareler": [{"ref": screen_id, "component": "RawImage"}] + [{"ref": t, "component": "RawImage"} for t in thumbs],
            "bosDurumObj": {"ref": empty_id}, "sayiTxt": {"ref": count_id, "component": "Text"}}},
    ], panel_card("Fotoğraflarım", [
        ui("Vitrin", rect((0, 0), (1, 1), (0.5, 0.5), (0, 150), (-100, -820)), [], [
            ui("Telefon", centred(0, 0, 180, 320), [
                {"type": "PhoneScaler", "fields": {"panelRectTransform": {"ref": ID.n, "component": "RectTransform"}}},
            ], [
                ui("Ekran", centred(0, 0, 180, 320), [image("#3a2a55")], [
                    ui("SonFoto", stretch((10, 24, 10, 24)), [raw("ui_beyaz")], active=False, oid=screen_id),
                    ui("BosDurum", stretch((10, 24, 10, 24)), [], [
                        label("BosYazi", "Henüz fotoğraf yok", 34, "#ffffffcc", False, stretch((20, 0, 20, 0))),
                    ], oid=empty_id),
                ]),
                ui("Cerceve", stretch(), [image("#ffffff", "telefon")]),
            ], oid=frame_id),
        ]),
        ui("Kucukler", centred(0, 470, 900, 180, 0.5, 0), [], [
            ui("Kucuk%d" % i, centred(-330 + 220 * i, 0, 180, 180), [raw("ui_beyaz")], active=False, oid=t)
            for i, t in enumerate(thumbs)
        ]),
        ui("SayiTxt", centred(0, 350, 800, 70, 0.5, 0), [text("Henüz fotoğraf yok", 38, "#5b4a7a")], oid=count_id),
        plain_button("FotoCekButonu", "Fotoğraf Çek", "#ff8fb8", centred(0, 250, 480, 120, 0.5, 0),
                     [call(SCENEOBJ, "PanelManager", "PanelAc", 6)], font=44),
        back_button(),
    ]), active=False, oid=PANELS[5])

def photo_taken_panel():
    return ui("FotoCekildiPanel", stretch(), [image("#ffffffcc", raycast=True), {"type": "PhotoPanel"}], [
        label("Flas", "Fotoğraf kaydedildi!", 64, "#3a2a55", rt=centred(0, 200, 900, 120)),
        plain_button("TamamButonu", "Tamam", "#2ecc71", centred(0, 0, 420, 140),
                     [call(SCENEOBJ, "PanelManager", "PanelOneGetir", 5)], font=52),
    ], active=False, oid=PANELS[6])

def fix_vitrin(panel):
    """Points the phone scaler at the showcase rectangle (its parent)."""
    def walk(o, parent=None):
        for c in o.get("components", []):
            if c["type"] == "PhoneScaler":
                c["fields"]["panelRectTransform"] = {"ref": parent["id"], "component": "RectTransform"}
        for ch in o.get("children", []):
            walk(ch, o)
    walk(panel)
    return panel

def menu_scene():
    band_height = 148  # the banner band for the 110-pixel minimum on a 1920 screen (AppManager.BantAyarla)
    canvas = ui("AnaCanvas", rect((0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0, 0), (100, 100)), [
        {"type": "Canvas", "fields": {"sortingOrder": 0, "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5}},
    ], [
        ui("BodyPanel", rect((0, 0), (1, 1), (0.5, 0.5), (0, -band_height / 2), (0, -band_height)), [], [
            ui("Paneller", stretch(), [], [
                # The coins panel comes last so it is drawn over the photo panels: saving a photo
                # brings it up on top of them. Panel indexes are PanelManager's, not this order.
                home_panel(), loading_panel(), how_to_panel(), settings_panel(),
                fix_vitrin(photos_panel()), photo_taken_panel(), coins_panel(),
            ]),
            ui("WaitPanel", stretch(), [image("#000000aa", raycast=True), {"type": "WaitPanel"}], [
                label("Bekle", "Lütfen bekleyin...", 56, "#ffffff"),
            ], active=False, oid=WAIT),
        ], oid=BODY, tag="bodyPanel"),
        ui("BantPanel", rect((0, 1), (1, 1), (0.5, 1), (0, 0), (0, band_height)), [image("#3a2a55")], [
            label("BantYazisi", "reklam alanı", 30, "#ffffff55", False),
        ], oid=BAND, tag="bantPanel"),
    ], oid=CANVAS, tag="anaCanvas")
    clips = ["swallow", "grow", "freeze", "compass", "magnet", "countdown", "tick", "fail", "squish", "win", "release"]
    objects = [
        {"id": APP, "name": "AppObj", "tag": "appObj", "components": [{"type": "AppManager"}, {"type": "VeriGonderme"}]},
        {"id": CAM, "name": "Main Camera", "tag": "MainCamera", "position": [0, 0, 0], "components": [
            {"type": "Camera", "fields": {"fieldOfView": 60, "nearClipPlane": 0.3, "farClipPlane": 100, "backgroundColor": "#ffd6e8"}},
            {"type": "AudioListener"},
            {"type": "HiResScreenShots2", "fields": {"fotoCamera": {"ref": CAM, "component": "Camera"}}}]},
        {"id": ID(), "name": "ArkaPlan", "position": [0, 0, 10], "scale": [8, 14, 1], "components": [
            {"type": "MeshRenderer", "fields": {"mesh": "quad", "material": "menu_arkaplan", "castShadows": False}}]},
        None,  # the scroller, below (it points at the quad)
        {"id": SCENEOBJ, "name": "SceneObj", "tag": "sceneObj", "components": [
            {"type": "AdsManager"},
            {"type": "SceneChanger"},
            {"type": "SahneAc", "fields": {"sahneIndex": SLIME_SCENE}},
            {"type": "PanelManager", "fields": {"panellerObj": [{"ref": p} for p in PANELS]}},
            {"type": "OyunYoneticisi", "fields": {"mainCamObj": {"ref": CAM}, "GetCoinsPanelObj": {"ref": PANELS[4]},
                                                   "sesEfektAudio": {"ref": EFEKT, "component": "AudioSource"},
                                                   "clipler": clips}},
        ], "children": [{"id": EFEKT, "name": "EfektSesi", "components": [{"type": "AudioSource", "fields": {"playOnAwake": False}}]}]},
        canvas,
    ]
    quad_id = objects[2]["id"]
    objects[3] = {"id": ID(), "name": "ArkaPlanKaydirici", "components": [{"type": "ScrollImage", "fields": {"quad": {"ref": quad_id}}}]}
    return {"name": "Menu", "objects": objects}

def loading_screen():
    bar_id, pct_id = 3, 4
    return {"name": "LoadingScreen", "objects": [ui("LoadingScreen", rect((0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0, 0), (100, 100)), [
        {"type": "Canvas", "fields": {"sortingOrder": 50, "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5}},
        {"type": "SliderLoader", "fields": {"LoadingBarFill": {"ref": bar_id, "component": "Image"},
                                            "YuzdeTxt": {"ref": pct_id, "component": "Text"}}},
    ], [
        ui("Zemin", stretch(), [image("#3a2a55", raycast=True)], [
            ui("Slime", centred(0, 250, 360, 360), [image("#ffffff", "slime_3")]),
            label("Yazi", "Yükleniyor...", 64, "#ffffff", rt=centred(0, -20, 800, 100)),
            ui("BarZemin", centred(0, -160, 760, 56), [image("#ffffff33")], [
                ui("BarDolgu", stretch((8, 8, 8, 8)), [image("#2ecc71", type=1, fillMethod=0, fillAmount=0)], oid=bar_id),
            ]),
            ui("YuzdeTxt", centred(0, -250, 600, 80), [text("Loading % 0", 48, "#ffffff", True)], oid=pct_id),
        ]),
    ], oid=1)]}

def dump(path, doc):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")

if __name__ == "__main__":
    textures()
    dump(os.path.join(GAME, "scenes", "menu.json"), menu_scene())
    dump(os.path.join(GAME, "templates", "LoadingScreen.json"), loading_screen())
