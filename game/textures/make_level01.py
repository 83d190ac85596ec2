#!/usr/bin/env python3
"""Writes the first level's data: its textures (small PNGs drawn here), materials, templates and
the first version of the scene file game/scenes/level01.json. Deterministic (fixed seed).
The scene has since been edited by hand (round objects: countdown, cards, compass, magnet, game
manager), so --scene rebuilds it from scratch and drops those edits; without it only textures,
materials and templates are rewritten. Standard library only. Usage: python3 make_level01.py [--scene]
"""
import json
import math
import os
import random
import struct
import sys
import zlib

GAME = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# ---------------------------------------------------------------- PNG drawing

def write_png(path, w, h, pixels):
    """pixels: list of rows (top first) of (r, g, b, a) tuples, 0..255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def clamp01(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v


def over(dst, src, cover):
    """Blends colour src (r, g, b, a floats) over dst with coverage cover."""
    a = src[3] * cover
    out_a = a + dst[3] * (1 - a)
    if out_a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    return tuple((src[i] * a + dst[i] * dst[3] * (1 - a)) / out_a for i in range(3)) + (out_a,)


def icon(size, layers):
    """layers: list of (sdf(x, y) -> signed distance in pixels, colour fn(x, y) -> rgba floats)."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            x, y = px + 0.5, py + 0.5
            c = (0.0, 0.0, 0.0, 0.0)
            for sdf, colour in layers:
                d = sdf(x, y)
                cover = clamp01(0.5 - d)
                if cover > 0:
                    c = over(c, colour(x, y), cover)
            row.append(tuple(int(round(clamp01(v) * 255)) for v in c))
        rows.append(row)
    return rows


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def box(cx, cy, hw, hh, round_=0.0):
    def f(x, y):
        qx, qy = abs(x - cx) - hw + round_, abs(y - cy) - hh + round_
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - round_
    return f


def flat(r, g, b, a=1.0):
    return lambda x, y: (r, g, b, a)


def shaded(r, g, b, cx, cy, rad):
    """A ball lit from the upper left."""
    def f(x, y):
        d = math.hypot(x - (cx - rad * 0.35), y - (cy - rad * 0.35)) / (rad * 1.6)
        k = 1.15 - 0.55 * clamp01(d)
        return (clamp01(r * k), clamp01(g * k), clamp01(b * k), 1.0)
    return f


def fruit(r, g, b, leaf=True, stripes=None):
    s = 64
    layers = [(circle(32, 36, 24), shaded(r, g, b, 32, 36, 24))]
    if stripes:
        for k in range(-2, 3):
            layers.append((lambda x, y, k=k: max(abs((x - 32) - k * 9 - 0.15 * (y - 36)) - 1.8, math.hypot(x - 32, y - 36) - 23),
                           flat(*stripes)))
    layers.append((circle(24, 27, 5), flat(1, 1, 1, 0.55)))
    if leaf:
        layers.append((box(33, 9, 2, 6, 1), flat(0.35, 0.22, 0.1)))
        layers.append((lambda x, y: math.hypot((x - 42) / 1.8, y - 10) - 4, flat(0.2, 0.65, 0.2)))
    return icon(s, layers)


def cherries():
    return icon(64, [
        (lambda x, y: abs(math.hypot(x - 44, y - 40) - 30) - 1.4 if x > 22 and y < 30 else 99, flat(0.3, 0.5, 0.15)),
        (circle(20, 44, 13), shaded(0.85, 0.08, 0.12, 20, 44, 13)),
        (circle(44, 46, 13), shaded(0.85, 0.08, 0.12, 44, 46, 13)),
        (circle(16, 39, 3.5), flat(1, 1, 1, 0.6)), (circle(40, 41, 3.5), flat(1, 1, 1, 0.6)),
        (lambda x, y: math.hypot((x - 40) / 2.0, y - 10) - 4, flat(0.25, 0.7, 0.25)),
    ])


def grapes():
    layers = []
    for i, (cx, cy) in enumerate([(22, 22), (34, 20), (46, 22), (28, 33), (40, 33), (34, 45), (22, 44), (46, 44), (34, 56)]):
        layers.append((circle(cx, cy, 8.5), shaded(0.55, 0.25, 0.7, cx, cy, 8.5)))
    layers.append((box(34, 8, 1.5, 5), flat(0.35, 0.25, 0.1)))
    return icon(64, layers)


def sugar():
    return icon(64, [
        (box(32, 34, 22, 22, 5), flat(0.96, 0.96, 0.98)),
        (box(32, 34, 22, 22, 5), lambda x, y: (0.75, 0.78, 0.85, clamp01((x + y - 60) / 60.0) * 0.6)),
        (box(25, 27, 6, 4, 2), flat(1, 1, 1, 0.9)),
    ])


def gift():
    return icon(64, [
        (box(32, 38, 24, 20, 3), flat(0.25, 0.55, 0.95)),
        (box(32, 38, 4, 20), flat(1.0, 0.85, 0.2)),
        (box(32, 38, 24, 4), flat(1.0, 0.85, 0.2)),
        (lambda x, y: math.hypot((x - 24) / 1.6, y - 14) - 5, flat(1.0, 0.85, 0.2)),
        (lambda x, y: math.hypot((x - 40) / 1.6, y - 14) - 5, flat(1.0, 0.85, 0.2)),
    ])


def cake():
    return icon(64, [
        (box(32, 42, 26, 14, 4), flat(0.95, 0.78, 0.55)),
        (box(32, 32, 26, 6, 4), flat(0.98, 0.55, 0.7)),
        (box(32, 46, 26, 2), flat(0.98, 0.55, 0.7)),
        (box(32, 17, 2, 7), flat(0.95, 0.95, 1.0)),
        (lambda x, y: math.hypot((x - 32) / 0.7, y - 8) - 3.5, flat(1.0, 0.7, 0.1)),
    ])


def pumpkin():
    layers = []
    for cx, rx in [(20, 13), (44, 13), (32, 15)]:
        layers.append((lambda x, y, cx=cx, rx=rx: math.hypot((x - cx) / rx, (y - 38) / 22) * min(rx, 22) - min(rx, 22),
                       shaded(0.95, 0.5, 0.1, cx, 38, 18)))
    layers.append((box(32, 12, 3, 6, 1), flat(0.3, 0.45, 0.15)))
    return icon(64, layers)


def disc(size=128):
    return icon(size, [(circle(size / 2, size / 2, size / 2 - 2), flat(1, 1, 1))])


def badge():
    """A rounded star the score popups sit on."""
    def star(x, y):
        dx, dy = x - 48, y - 48
        a = math.atan2(dy, dx)
        r = 40 + 6 * math.cos(a * 8)
        return math.hypot(dx, dy) - r
    return icon(96, [(star, flat(1.0, 0.78, 0.15)), (circle(48, 48, 31), flat(1.0, 0.55, 0.1))])


def tiles(size=64):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            light = ((x // 32) + (y // 32)) % 2 == 0
            edge = min(x % 32, y % 32, 31 - x % 32, 31 - y % 32) < 1
            c = (0.80, 0.88, 0.74) if light else (0.72, 0.83, 0.66)
            if edge:
                c = tuple(v * 0.93 for v in c)
            row.append(tuple(int(v * 255) for v in c) + (255,))
        rows.append(row)
    return rows


TEXTURES = {
    "kiraz": (64, cherries), "seker": (64, sugar), "uzum": (64, grapes),
    "elma": (64, lambda: fruit(0.9, 0.15, 0.15)), "portakal": (64, lambda: fruit(1.0, 0.55, 0.08)),
    "karpuz": (64, lambda: fruit(0.2, 0.6, 0.2, leaf=False, stripes=(0.1, 0.38, 0.12, 1))),
    "hediye": (64, gift), "balkabagi": (64, pumpkin), "pasta": (64, cake),
    "ui_daire": (128, disc), "ui_beyaz": (4, lambda: [[(255, 255, 255, 255)] * 4 for _ in range(4)]), "ui_rozet": (96, badge), "level01_zemin": (64, tiles),
}

# ---------------------------------------------------------------- level data

# Physics layers (the scene's layer matrix below). The falling layer ignores the floor and meets
# the frame around the hole's opening, so only what fits the opening drops through it.
L_DEFAULT, L_NORMAL, L_FALLING, L_HOLE, L_FRAME, L_AREA = 0, 8, 9, 10, 11, 12
USED = {L_DEFAULT, L_NORMAL, L_FALLING, L_HOLE, L_FRAME, L_AREA}
UNUSED = [l for l in range(32) if l not in USED]


def layer_matrix():
    rows = {L_DEFAULT: {L_DEFAULT, L_NORMAL}, L_NORMAL: {L_DEFAULT, L_NORMAL, L_FALLING, L_HOLE},
            L_FALLING: {L_NORMAL, L_FALLING, L_HOLE, L_FRAME}, L_HOLE: {L_NORMAL, L_FALLING},
            L_FRAME: {L_FALLING}, L_AREA: set()}
    for l in (L_DEFAULT, L_NORMAL):
        rows[l] |= set(UNUSED)
    for u in UNUSED:
        rows[u] = {L_DEFAULT, L_NORMAL} | set(UNUSED)
    m = [sum(1 << b for b in rows[a]) for a in range(32)]
    for a in range(32):
        for b in range(32):
            assert ((m[a] >> b) & 1) == ((m[b] >> a) & 1), (a, b)
    return m


HOLE_RADIUS = 0.8          # opening radius at scale 1 (level 0)
HOLE_START = (0.0, 0.0, -10.0)
THRESHOLDS = [12, 40, 80, 168]
CAMERA_OFFSET = (0.0, 16.0, -12.0)

# The play area: the union of two boxes (the green cubes), a wide field and a narrower back yard.
AREAS = [((-10.0, -14.0), (10.0, 6.0)), ((-6.0, 6.0), (6.0, 14.0))]
FLOOR_MARGIN = 0.8

# Kinds of swallowable objects: mesh, size (diameter or side), required hole level, points.
# Sizes sit between two openings: a level-k object rests on the rim of a level k-1 hole and drops
# through a level-k one (opening diameter 1.6 x 1.2^k; a cube needs its face diagonal to fit).
KINDS = {
    "Kiraz": dict(mesh="sphere", size=0.6, level=0, points=1, colour=[0.86, 0.1, 0.14, 1], tex="kiraz"),
    "Seker": dict(mesh="box", size=0.5, level=0, points=1, colour=[0.97, 0.97, 1.0, 1], tex="seker"),
    "Uzum": dict(mesh="sphere", size=0.5, level=0, points=1, colour=[0.55, 0.25, 0.72, 1], tex="uzum"),
    "Elma": dict(mesh="sphere", size=1.76, level=1, points=2, colour=[0.88, 0.16, 0.16, 1], tex="elma"),
    "Portakal": dict(mesh="sphere", size=1.76, level=1, points=2, colour=[1.0, 0.56, 0.1, 1], tex="portakal"),
    "Karpuz": dict(mesh="sphere", size=2.1, level=2, points=3, colour=[0.2, 0.6, 0.22, 1], tex="karpuz"),
    "Hediye": dict(mesh="cylinder", size=2.1, level=2, points=3, colour=[0.27, 0.56, 0.95, 1], tex="hediye"),
    "Balkabagi": dict(mesh="sphere", size=2.55, level=3, points=4, colour=[0.96, 0.52, 0.12, 1], tex="balkabagi"),
    "Pasta": dict(mesh="cylinder", size=2.5, level=3, points=4, colour=[0.98, 0.62, 0.74, 1], tex="pasta"),
}
# Kind: (count, members per group, region as (xmin, zmin, xmax, zmax)).
PLACEMENT = {
    "Kiraz": (20, 5, (-9.5, -13.5, 9.5, 5.5)),
    "Seker": (16, 4, (-9.5, -13.5, 9.5, 5.5)),
    "Uzum": (14, 7, (-9.5, -13.5, 9.5, 5.5)),
    "Elma": (12, 4, (-9.3, -13, 9.3, 5.5)),
    "Portakal": (10, 5, (-9.3, -13, 9.3, 5.5)),
    "Karpuz": (7, 7, (-8.6, -2, 8.6, 10)),
    "Hediye": (7, 7, (-8.6, -2, 8.6, 10)),
    "Balkabagi": (4, 2, (-4.6, 7.5, 4.6, 12.6)),
    "Pasta": (4, 2, (-4.6, 3, 4.6, 12.6)),
}
CARDS = [("kiraz", 10), ("elma", 6), ("karpuz", 4), ("pasta", 2)]


def footprint(kind):
    k = KINDS[kind]
    return k["size"] * (math.sqrt(2) if k["mesh"] == "box" else 1.0) / 2


def in_area(x, z, margin):
    for (x0, z0), (x1, z1) in AREAS:
        if x0 + margin <= x <= x1 - margin and z0 + margin <= z <= z1 - margin:
            return True
    return False


def place_objects(rng):
    placed = []  # (kind, x, z, radius, group index)
    groups = []
    # Big things first; the small ones fill the gaps.
    for kind in sorted(PLACEMENT, key=lambda k: -footprint(k)):
        count, per_group, (x0, z0, x1, z1) = PLACEMENT[kind]
        r = footprint(kind)
        left = count
        while left > 0:
            n = min(per_group, left)
            members = []
            for _centre in range(2000):
                cx, cz = rng.uniform(x0, x1), rng.uniform(z0, z1)
                if not in_area(cx, cz, r + 0.3) or math.hypot(cx - HOLE_START[0], cz - HOLE_START[2]) < 3.5:
                    continue
                members = []
                spread = 1.2 + r * 2.2 + n * 0.25
                for _try in range(400):
                    if len(members) == n:
                        break
                    a, d = rng.uniform(0, 2 * math.pi), rng.uniform(0, spread)
                    x, z = cx + math.cos(a) * d, cz + math.sin(a) * d
                    if not in_area(x, z, r + 0.3):
                        continue
                    if math.hypot(x - HOLE_START[0], z - HOLE_START[2]) < 2.6 + r:
                        continue
                    if any(math.hypot(x - px, z - pz) < r + pr + 0.3 for _, px, pz, pr, _ in placed + members):
                        continue
                    members.append((kind, x, z, r, len(groups)))
                if len(members) == n:
                    break
            if len(members) < n:
                if n == 1:
                    raise SystemExit("could not place %s" % kind)
                per_group = n - 1  # crowded: smaller groups
                continue
            placed += members
            groups.append((kind, members))
            left -= n
    return groups


class Ids:
    def __init__(self):
        self.next = 1
        self.by_name = {}

    def __call__(self, name):
        if name not in self.by_name:
            self.by_name[name] = self.next
            self.next += 1
        return self.by_name[name]


def comp(type_, **fields):
    c = {"type": type_}
    if fields:
        c["fields"] = fields
    return c


def ref(i, component=None):
    r = {"ref": i}
    if component:
        r["component"] = component
    return r


def mesh(kind, material, shadows=True, holes=True):
    f = {"mesh": kind, "material": material}
    if not shadows:
        f["castShadows"] = False
    if not holes:
        f["showInHoles"] = False
    return comp("MeshRenderer", **f)


def rect(anchor_min=(0.5, 0.5), anchor_max=None, pivot=(0.5, 0.5), pos=(0, 0), size=(100, 100)):
    return comp("RectTransform", anchorMin=list(anchor_min), anchorMax=list(anchor_max or anchor_min),
                pivot=list(pivot), anchoredPosition=list(pos), sizeDelta=list(size))


def stretch():
    return rect((0, 0), (1, 1), (0.5, 0.5), (0, 0), (0, 0))


def text(s, size, colour="#ffffff", bold=True, align=4, raycast=False):
    return comp("Text", text=s, fontSize=size, color=colour, bold=bold, alignment=align, raycastTarget=raycast)


def write_json(path, doc):
    with open(path, "w") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")


def materials():
    mats = {"level01_zemin_a": dict(color=[1, 1, 1, 1], texture="level01_zemin", textureScale=[10.8, 10.8]),
            "level01_zemin_b": dict(color=[1, 1, 1, 1], texture="level01_zemin", textureScale=[6.8, 4.0]),
            "level01_cevre": dict(color=[0.30, 0.52, 0.30, 1]),
            "level01_kenar": dict(color=[0.93, 0.9, 0.82, 1]),
            "level01_ok": dict(color=[1.0, 0.86, 0.2, 1], unlit=True),
            "level01_slime": dict(color=[0.45, 0.9, 0.45, 1]),
            "level01_goz": dict(color=[1, 1, 1, 1]),
            "level01_siyah": dict(color=[0.08, 0.05, 0.1, 1])}
    for name, k in KINDS.items():
        mats["level01_" + name.lower()] = dict(color=k["colour"])
    os.makedirs(os.path.join(GAME, "materials"), exist_ok=True)
    for name, m in mats.items():
        write_json(os.path.join(GAME, "materials", name + ".json"), m)


def templates():
    out = {}
    for name, k in KINDS.items():
        s = k["size"]
        if k["mesh"] == "sphere":
            scale, collider, y = [s, s, s], comp("SphereCollider"), s / 2
        elif k["mesh"] == "box":
            scale, collider, y = [s, s, s], comp("BoxCollider"), s / 2
        else:  # a flat upright cylinder: as wide as size, 0.4 x size tall
            scale, collider, y = [s, 0.2 * s, s], comp("CylinderCollider"), 0.2 * s
        out["Level01_" + name] = {"name": name, "tag": "yutulacakObj", "layer": L_NORMAL, "position": [0, y, 0],
                                   "scale": scale, "components": [
            mesh(k["mesh"], "level01_" + name.lower()), collider,
            comp("RigidBody", mass=max(0.2, s * s * s), isKinematic=True, drag=0.05, angularDrag=0.2),
            comp("PrefDegiskenler", puanIndex=k["points"], yenilecegiDelikLevel=k["level"], yutulanObjeTexture=k["tex"])]}
    for i in range(5):
        out["Level01_ScorePopup%d" % i] = {"name": "ScorePopup%d" % i, "layer": 5, "components": [
            rect(size=(130, 130)), comp("RawImage", texture="ui_rozet", raycastTarget=False)],
            "children": [{"name": "PuanText", "layer": 5, "components": [stretch(), text("+%d" % i, 52)]}]}
    out["Level01_YutulanResim"] = {"name": "YutulanResim", "layer": 5, "components": [
        rect(size=(110, 110)), comp("RawImage", texture="ui_beyaz", raycastTarget=False)]}
    out["Level01_HoleSizeLabel"] = {"name": "HoleSizeLabel", "layer": 5, "components": [
        rect(size=(280, 70)), text("Size 1", 46, colour="#ffffff")]}
    out["Level01_HoleSlider"] = {"id": 1, "name": "HoleSlider", "layer": 5, "components": [
        rect(size=(260, 30)), comp("Image", sprite="ui_beyaz", color="#00000088", raycastTarget=False),
        comp("Slider", fillRect=ref(2), interactable=False, minValue=0, maxValue=1, value=0)],
        "children": [{"id": 2, "name": "Fill", "layer": 5, "components": [
            rect((0, 0), (1, 1), (0, 0.5), (0, 0), (-6, -8)),
            comp("Image", sprite="ui_beyaz", color="#ffd23c", type=1, fillMethod=0, fillAmount=0, raycastTarget=False)]}]}
    for name in out:
        node = out[name]
        write_json(os.path.join(GAME, "templates", name + ".json"), {"objects": [node]})
    return out


def scene(rng):
    ids = Ids()
    objs = []
    hx, hy, hz = HOLE_START
    R = HOLE_RADIUS

    # --- camera, light, sounds
    cam_pos = [hx + CAMERA_OFFSET[0], hy + CAMERA_OFFSET[1], hz + CAMERA_OFFSET[2]]
    pitch = math.degrees(math.atan2(CAMERA_OFFSET[1], -CAMERA_OFFSET[2]))
    objs.append({"id": ids("camera"), "name": "Main Camera", "tag": "MainCamera", "position": cam_pos,
                 "rotation": [round(pitch, 3), 0, 0], "components": [
        comp("Camera", fieldOfView=60, nearClipPlane=0.3, farClipPlane=200, backgroundColor="#8fc3e8"),
        comp("AudioListener"), comp("CameraFollowWithDelay", target=ref(ids("hole")), smoothTime=0.2)]})
    objs.append({"id": ids("sun"), "name": "Gunes", "rotation": [50, -30, 0], "components": [
        comp("Light", intensity=1.0, shadowStrength=0.5)]})
    objs.append({"id": ids("sounds"), "name": "Sesler", "children": [
        {"id": ids("swallowAudio"), "name": "YutmaSesi", "components": [comp("AudioSource", playOnAwake=False, volume=0.9)]},
        {"id": ids("growAudio"), "name": "BuyumeSesi", "components": [comp("AudioSource", playOnAwake=False)]}]})

    # --- floor, its edge curbs, the ground around it, and the play-area boxes
    floors = []
    (ax0, az0), (ax1, az1) = AREAS[0]
    (bx0, bz0), (bx1, bz1) = AREAS[1]
    m = FLOOR_MARGIN
    fa = (ax0 - m, az0 - m, ax1 + m, az1 + m)
    fb = (bx0 - m, az1 + m, bx1 + m, bz1 + m)  # starts where floor A ends: no overlapping faces
    for name, (x0, z0, x1, z1), mat in (("ZeminA", fa, "level01_zemin_a"), ("ZeminB", fb, "level01_zemin_b")):
        floors.append({"id": ids(name), "name": name, "position": [(x0 + x1) / 2, -0.5, (z0 + z1) / 2],
                       "scale": [x1 - x0, 1, z1 - z0], "components": [mesh("box", mat, shadows=False)]})
    # One seamless collider, ten deep: anything pushed through the hole's walls below the floor
    # is inside it and is pushed back up rather than falling for ever.
    floors.append({"name": "ZeminCollider", "position": [0, -5.0, (fa[1] + fb[3]) / 2],
                   "scale": [fa[2] - fa[0], 10, fb[3] - fa[1]], "components": [comp("BoxCollider")]})
    curb = []
    def add_curb(x0, z0, x1, z1):
        w = 0.3
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        sx, sz = max(abs(x1 - x0), w), max(abs(z1 - z0), w)
        curb.append({"name": "Kenar%d" % len(curb), "position": [cx, 0.15, cz], "scale": [sx + w, 0.3, sz + w],
                     "components": [mesh("box", "level01_kenar"), comp("BoxCollider")]})
    add_curb(fa[0], fa[1], fa[0], fa[3]); add_curb(fa[2], fa[1], fa[2], fa[3]); add_curb(fa[0], fa[1], fa[2], fa[1])
    add_curb(fa[0], fa[3], fb[0], fa[3]); add_curb(fb[2], fa[3], fa[2], fa[3])
    add_curb(fb[0], fb[1], fb[0], fb[3]); add_curb(fb[2], fb[1], fb[2], fb[3]); add_curb(fb[0], fb[3], fb[2], fb[3])
    objs.append({"id": ids("level"), "name": "Seviye", "children": floors + [
        {"name": "Kenarlar", "children": curb},
        {"name": "Cevre", "position": [0, -1.02, 0], "scale": [14, 1, 14], "components": [
            mesh("plane", "level01_cevre", shadows=False)]}]})
    area_children = []
    # The boxes reach the floor's edge short of the curbs, so the opening reaches whatever was
    # pushed against a curb.
    reach = FLOOR_MARGIN - 0.15
    boxes = [((ax0 - reach, az0 - reach), (ax1 + reach, az1 + m)), ((bx0 - reach, az1 + m), (bx1 + reach, bz1 + reach))]
    for i, ((x0, z0), (x1, z1)) in enumerate(boxes):
        area_children.append({"id": ids("area%d" % i), "name": "GreenCube%d" % (i + 1), "layer": L_AREA,
                              "position": [(x0 + x1) / 2, 0, (z0 + z1) / 2], "scale": [x1 - x0, 2, z1 - z0],
                              "components": [comp("BoxCollider", isTrigger=True)]})
    objs.append({"id": ids("areas"), "name": "OyunAlani", "layer": L_AREA, "children": area_children})

    # --- the hole
    frame = []
    # Walls reach below the swallow volume: whatever drops in stays in the shaft until scored.
    inner, outer, thick = R, 3.0, 3.0
    length = 2 * outer * math.tan(math.radians(22.5))
    for k in range(8):
        a = 45.0 * k
        d = (inner + outer) / 2
        frame.append({"name": "Cerceve%d" % k, "layer": L_FRAME,
                      "position": [round(math.sin(math.radians(a)) * d, 5), -thick / 2, round(math.cos(math.radians(a)) * d, 5)],
                      "rotation": [0, a, 0], "scale": [round(length, 5), thick, outer - inner],
                      "components": [comp("BoxCollider")]})
    markers = [("UstKup", "top", [0, 0, R]), ("SagKup", "right", [R, 0, 0]), ("SolKup", "left", [-R, 0, 0]),
               ("AltKup", "down", [0, 0, -R])]
    arrow = {"id": ids("ok"), "name": "Ok", "active": False, "position": [0, 0.03, 0], "children": [
        {"name": "OkGovde", "position": [0, 0, R + 0.55], "scale": [0.2, 0.02, 0.75],
         "components": [mesh("box", "level01_ok", shadows=False, holes=False)]},
        {"name": "OkUcu", "position": [0, 0, R + 1.0], "rotation": [0, 45, 0], "scale": [0.42, 0.02, 0.42],
         "components": [mesh("box", "level01_ok", shadows=False, holes=False)]}]}
    slime = {"id": ids("slime"), "name": "SlimeMaskot", "children": [
        {"name": "SlimeGovde", "position": [0, 0.32, -1.45], "scale": [0.95, 0.64, 0.8],
         "components": [mesh("sphere", "level01_slime", holes=False)]},
        {"name": "SlimeGozSol", "position": [-0.2, 0.5, -1.1], "scale": [0.2, 0.2, 0.12],
         "components": [mesh("sphere", "level01_goz", shadows=False, holes=False)], "children": [
            {"name": "Bebek", "position": [0, 0, 0.42], "scale": [0.5, 0.5, 0.4],
             "components": [mesh("sphere", "level01_siyah", shadows=False, holes=False)]}]},
        {"name": "SlimeGozSag", "position": [0.2, 0.5, -1.1], "scale": [0.2, 0.2, 0.12],
         "components": [mesh("sphere", "level01_goz", shadows=False, holes=False)], "children": [
            {"name": "Bebek", "position": [0, 0, 0.42], "scale": [0.5, 0.5, 0.4],
             "components": [mesh("sphere", "level01_siyah", shadows=False, holes=False)]}]},
        {"id": ids("mouthOpen"), "name": "SlimeAgizAcik", "active": False, "position": [0, 0.27, -1.06],
         "scale": [0.3, 0.2, 0.08], "components": [mesh("sphere", "level01_siyah", shadows=False, holes=False)]},
        {"id": ids("mouthClosed"), "name": "SlimeAgizKapali", "position": [0, 0.29, -1.07],
         "scale": [0.26, 0.03, 0.05], "components": [mesh("box", "level01_siyah", shadows=False, holes=False)]}]}
    hole_children = [
        {"id": ids("rim"), "name": "DelikKenari", "layer": L_HOLE, "components": [
            comp("HoleHandler", NormalSphereLayer=L_NORMAL, FallingSphereLayer=L_FALLING),
            comp("CylinderCollider", isTrigger=True, radius=round(R * 1.2, 4), height=2.75, center=[0, -1.225, 0])]},
        {"id": ids("deep"), "name": "DelikDibi", "layer": L_HOLE, "components": [
            comp("DelikTrigger", holeTransform=ref(ids("hole")), sesEfektAudio=ref(ids("swallowAudio")),
                 clipler=["swallow"], minimumSesAraligi=0.05,
                 rawImagePopupPrefab=[{"template": "Level01_ScorePopup%d" % i} for i in range(5)],
                 rawImageYutulanPrefab={"template": "Level01_YutulanResim"}, uiCanvas=ref(ids("fxCanvas")),
                 mainCamera=ref(ids("camera")), toplamPuan=0, kartlarEmptyObj=ref(ids("cards")),
                 slimeAgizAcikObj=ref(ids("mouthOpen")), slimeAgizKapaliObj=ref(ids("mouthClosed"))),
            comp("BoxCollider", isTrigger=True, center=[0, -1.9, 0], size=[1.5, 0.5, 1.5])]},
        {"id": ids("container"), "name": "DelikIci", "children": [{"name": "DelikMerkez"}]},
        {"name": "Cerceve", "layer": L_FRAME, "children": frame},
        arrow, slime] + [{"id": ids(n), "name": n, "position": p} for n, _, p in markers]
    objs.append({"id": ids("hole"), "name": "Hole", "tag": "hole", "layer": L_HOLE, "position": list(HOLE_START),
                 "components": [
        comp("Hole", joystick=ref(ids("joystick")), moveSpeed=5, topCube=ref(ids("UstKup")),
             rightCube=ref(ids("SagKup")), leftCube=ref(ids("SolKup")), downCube=ref(ids("AltKup")),
             greenCubeColliders=[ref(ids("area0")), ref(ids("area1"))], delikTransform=ref(ids("container")),
             okObj=ref(ids("ok")), slimeMaskotObj=ref(ids("slime"))),
        comp("DelikTextTakip", delikTransform=ref(ids("hole")), mainCamera=ref(ids("camera")),
             textPrefab={"template": "Level01_HoleSizeLabel"}, sliderPrefab={"template": "Level01_HoleSlider"},
             gamePanel=ref(ids("gamePanel")), delikLevelPuanEsikler=THRESHOLDS, delikAktifLevel=0,
             aktifPuanEsik=THRESHOLDS[0], delikTriggerObj=ref(ids("deep")), fieldOfViewDegisimHizi=3,
             scaleDegisimHizi=10, sesEfektAudio=ref(ids("growAudio")), clipler=["grow"], minimumSesAraligi=0.05),
        comp("CylinderCollider", isTrigger=True, radius=R, height=0.6, center=[0, -0.96, 0]),
        comp("HoleVisual", radius=R, depth=3.0)], "children": hole_children})

    # --- the swallowables, in groups
    groups = place_objects(rng)
    counters = {}
    group_nodes = []
    for kind, members in groups:
        counters[kind] = counters.get(kind, 0) + 1
        kids = []
        for j, (_, x, z, _, _) in enumerate(members):
            k = KINDS[kind]
            y = k["size"] / 2 if k["mesh"] != "cylinder" else 0.2 * k["size"]
            kids.append({"instance": "Level01_" + kind, "name": "%s_%d_%d" % (kind, counters[kind], j + 1),
                         "position": [round(x, 3), round(y, 3), round(z, 3)], "rotation": [0, rng.randrange(0, 360, 15), 0]})
        group_nodes.append({"name": "%sGrubu%d" % (kind, counters[kind]), "children": kids})
    objs.append({"id": ids("malzemeler"), "name": "Malzemeler", "children": group_nodes})

    # --- the in-level panel: joystick, target cards, grow power-up
    cards = []
    for i, (tex, count) in enumerate(CARDS):
        x = (i - (len(CARDS) - 1) / 2) * 225
        cards.append({"name": "Kart_" + tex, "layer": 5, "components": [
            rect((0.5, 0.5), None, (0.5, 0.5), (x, 0), (205, 190)), comp("Image", color="#ffffffd9", raycastTarget=False)],
            "children": [
                {"name": "Yuz", "layer": 5, "components": [rect((0.5, 1), None, (0.5, 1), (0, -12), (110, 110)),
                                                          comp("RawImage", texture=tex, raycastTarget=False)]},
                {"name": "Sayi", "layer": 5, "components": [rect((0.5, 0), None, (0.5, 0), (0, 8), (180, 60)),
                                                           text(str(count), 44, colour="#3a2a55")]}]})
    panel_children = [
        {"id": ids("joystick"), "name": "JoystickAlani", "layer": 5, "components": [
            stretch(), comp("Image", color="#00000000", raycastTarget=True),
            comp("FloatingJoystick", background=ref(ids("joyBg")), handle=ref(ids("joyHandle")), handleRange=1,
                 deadZone=0, hideWhenReleased=True)],
         "children": [{"id": ids("joyBg"), "name": "JoystickZemin", "layer": 5, "components": [
             rect(size=(300, 300)), comp("Image", sprite="ui_daire", color="#ffffff55", raycastTarget=False)],
             "children": [{"id": ids("joyHandle"), "name": "JoystickTopuz", "layer": 5, "components": [
                 rect(size=(130, 130)), comp("Image", sprite="ui_daire", color="#ffffffcc", raycastTarget=False)]}]}]},
        {"id": ids("cards"), "name": "Kartlar", "layer": 5, "components": [
            rect((0.5, 1), None, (0.5, 1), (0, -70), (900, 200))], "children": cards},
        {"id": ids("growButton"), "name": "BuyutmeButonu", "layer": 5, "components": [
            rect((0, 0), None, (0, 0), (40, 60), (190, 190)),
            comp("Image", sprite="ui_daire", color="#ff8a3d", raycastTarget=True),
            comp("Button", onClick=[{"target": ids("hole"), "component": "DelikTextTakip", "method": "DelikGenislet",
                                     "arg": ref(ids("growButton"))}])],
         "children": [
             {"name": "Ikon", "layer": 5, "components": [stretch(), text("x1.2", 48)]},
             {"name": "HakKutusu", "layer": 5, "components": [
                 rect((1, 1), None, (0.5, 0.5), (-18, -18), (76, 76)), comp("Image", sprite="ui_daire", color="#3a2a55", raycastTarget=False)],
              "children": [{"name": "HakText", "layer": 5, "components": [stretch(), text("3", 40)]}]}]}]
    objs.append({"id": ids("gameCanvas"), "name": "GameCanvas", "layer": 5, "components": [
        rect(), comp("Canvas", sortingOrder=0, referenceResolution=[1080, 1920], matchWidthOrHeight=0.5)],
        "children": [{"id": ids("gamePanel"), "name": "GamePanel", "layer": 5, "components": [stretch()],
                      "children": panel_children}]})
    objs.append({"id": ids("fxCanvas"), "name": "EfektCanvas", "layer": 5, "components": [
        rect(), comp("Canvas", sortingOrder=10, referenceResolution=[1080, 1920], matchWidthOrHeight=0.5)]})

    doc = {"name": "Level01", "settings": {"layerMatrix": layer_matrix()}, "objects": objs}
    write_json(os.path.join(GAME, "scenes", "level01.json"), doc)
    return groups


def main():
    os.makedirs(os.path.join(GAME, "templates"), exist_ok=True)
    for name, (size, draw) in TEXTURES.items():
        pixels = draw()
        write_png(os.path.join(GAME, "textures", name + ".png"), len(pixels[0]), len(pixels), pixels)
    materials()
    templates()
    if "--scene" not in sys.argv[1:]:
        return
    groups = scene(random.Random(20240601))
    total = sum(len(m) for _, m in groups)
    points = sum(KINDS[k]["points"] * len(m) for k, m in groups)
    print("level01: %d objects in %d groups, %d points" % (total, len(groups), points))


if __name__ == "__main__":
    main()
