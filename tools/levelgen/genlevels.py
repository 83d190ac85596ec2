#!/usr/bin/env python3
"""Writes the forty level scenes (game/scenes/levelNN.json), their object templates and theme
materials from the designer's level table (tools/levelgen/levels.json) and a seed, and lists them
in game/scenes.json at build indexes 2-41. Deterministic: the same table gives the same files.
Level 1 keeps the layout already in game/scenes/level01.json; every level gets the shared
in-level wiring (panels, tags, advert facade, rewarded markers) and scenery around its play area.
A level that breaks a winnability rule is reported and nothing is written.
Standard library only. Usage: python3 tools/levelgen/genlevels.py [--check] [--new-table]
"""
import copy
import json
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
GAME = os.path.join(ROOT, "game")
TABLE = os.path.join(HERE, "levels.json")

# Hole opening: radius 0.8 at level 0, times 1.2 per level.
def opening(level):
    return 2 * 0.8 * 1.2 ** level

# ---------------------------------------------------------------- object families

# The models' catalogue (tools/genmodels): each model's size at scale 1 and its collider shapes.
with open(os.path.join(GAME, "models", "models.json")) as _f:
    MODELS = json.load(_f)

# name: primitive drawn when the model cannot be loaded, collider ("model": the model's own
# shapes), height share of the width (the model's), size at hole level 0, primitive's colour
FAMILIES = {
    "kiraz": ("sphere", "model", MODELS["kiraz"]["size"][1], 0.6, [0.86, 0.1, 0.14, 1]),
    "uzum": ("sphere", "model", MODELS["uzum"]["size"][1], 0.5, [0.5, 0.2, 0.62, 1]),
    "seker": ("box", "model", MODELS["seker"]["size"][1], 0.5, [0.98, 0.97, 0.95, 1]),
    "cilek": ("sphere", "model", MODELS["cilek"]["size"][1], 0.55, [0.85, 0.12, 0.18, 1]),
    "elma": ("sphere", "model", MODELS["elma"]["size"][1], 0.9, [0.85, 0.12, 0.12, 1]),
    "portakal": ("sphere", "model", MODELS["portakal"]["size"][1], 0.9, [1.0, 0.6, 0.1, 1]),
    "limon": ("sphere", "model", MODELS["limon"]["size"][1], 0.8, [0.98, 0.88, 0.17, 1]),
    "armut": ("sphere", "model", MODELS["armut"]["size"][1], 0.85, [0.71, 0.79, 0.23, 1]),
    "muz": ("capsule", "model", MODELS["muz"]["size"][1], 1.0, [0.97, 0.84, 0.22, 1]),
    "simit": ("cylinder", "model", MODELS["simit"]["size"][1], 1.0, [0.72, 0.42, 0.17, 1]),
    "kupkek": ("cylinder", "model", MODELS["kupkek"]["size"][1], 0.8, [0.97, 0.66, 0.78, 1]),
    "dondurma": ("cylinder", "model", MODELS["dondurma"]["size"][1], 0.7, [0.96, 0.7, 0.78, 1]),
    "karpuz": ("sphere", "model", MODELS["karpuz"]["size"][1], 1.1, [0.2, 0.6, 0.25, 1]),
    "hediye": ("box", "model", MODELS["hediye"]["size"][1], 1.0, [0.18, 0.5, 0.88, 1]),
    "pasta": ("cylinder", "model", MODELS["pasta"]["size"][1], 1.1, [0.95, 0.85, 0.65, 1]),
    "balkabagi": ("sphere", "model", MODELS["balkabagi"]["size"][1], 1.2, [0.95, 0.5, 0.1, 1]),
}


def object_size(family, level):
    """Width of a family's object that needs hole `level`: it looks its level (wider than the
    opening one level down, 90 % of the opening at its own level)."""
    if level == 0:
        return FAMILIES[family][3]
    return round(0.9 * opening(level), 3)


def template_name(family, level, dynamic):
    return "Gen_%s_%d%s" % (family.capitalize(), level, "_d" if dynamic else "")


def model_components(name, solid=True):
    """A model's renderer and, when solid, its colliders (for a uniform scale: they scale with
    the object). The primitive named in "mesh" is drawn if the model cannot be loaded."""
    fallback = FAMILIES[name][0] if name in FAMILIES else "box"
    out = [{"type": "MeshRenderer", "fields": {"mesh": fallback, "model": name}}]
    if solid:
        for c in MODELS[name]["colliders"]:
            fields = {k: v for k, v in c.items() if k != "type"}
            out.append({"type": c["type"], "fields": fields})
    return out


def fit_model(obj, family, w):
    """Gives a template object of width w the family's model: uniform scale, resting on the
    floor, the model's colliders. Returns the height."""
    h = round(w * MODELS[family]["size"][1], 4)
    obj["position"] = [0, round(h / 2, 4), 0]
    obj["scale"] = [w, w, w]
    keep = [c for c in obj["components"] if c["type"] not in (
        "MeshRenderer", "BoxCollider", "SphereCollider", "CapsuleCollider", "CylinderCollider")]
    obj["components"] = model_components(family) + keep
    return h


def make_template(family, level, dynamic):
    w = object_size(family, level)
    h = w * MODELS[family]["size"][1]
    obj = {
        "name": "%s_%d" % (family.capitalize(), level),
        "tag": "yutulacakObj",
        "layer": 8,
        "components": [
            {"type": "RigidBody", "fields": {"mass": round(w * w * h, 4), "isKinematic": not dynamic,
                                             "drag": 0.05, "angularDrag": 0.6 if dynamic else 0.2}},
            {"type": "PrefDegiskenler", "fields": {"puanIndex": min(level + 1, 4), "yenilecegiDelikLevel": level,
                                                  "yutulanObjeTexture": family}},
        ],
    }
    h = fit_model(obj, family, w)
    return {"objects": [obj]}, w, h


def refit_first_level_templates():
    """The first level's own templates (Level01_*) get their family's model at their width."""
    for name in sorted(os.listdir(os.path.join(GAME, "templates"))):
        if not name.startswith("Level01_"):
            continue
        path = os.path.join(GAME, "templates", name)
        with open(path) as f:
            doc = json.load(f)
        obj = doc["objects"][0]
        pref = [c for c in obj.get("components", []) if c["type"] == "PrefDegiskenler"]
        if not pref or pref[0]["fields"].get("yutulanObjeTexture") not in MODELS:
            continue
        fit_model(obj, pref[0]["fields"]["yutulanObjeTexture"], max(obj["scale"][0], obj["scale"][2]))
        with open(path, "w") as f:
            json.dump(doc, f, indent=1)
            f.write("\n")


def scenery(name, pos, yaw=0.0, scale=1.0, solid=False):
    """A scenery model standing at pos (its base on pos's height), turned by yaw degrees."""
    o = {"name": name.capitalize(), "position": [round(v, 3) for v in pos], "rotation": [0, round(yaw, 1), 0],
         "scale": [round(scale, 3)] * 3, "components": model_components(name, solid)}
    return o


# ---------------------------------------------------------------- layouts (the layout tool's counts)

def rhe(x):
    """Round half to even, as the layout tool does."""
    return int(round(x))


def layout_count(g):
    s = g["shape"]
    if s == "scatter":
        return g["count"]
    if s == "ring":
        n = rhe(360 / g["aci"]) if g["aci"] > 0 else 0
        return max(n, 0)
    if s == "grid":
        return g["w"] * g["d"] * g["h"]
    if s in ("pyramid", "hollow"):
        total = 0
        for i in range(min(g["w"], g["d"], g["h"])):
            w, r = g["w"] - i, g["d"] - i
            if s == "pyramid" or w <= 2 or r <= 2:
                total += w * r
            else:
                total += 2 * w + 2 * (r - 2)
        return total
    if s == "cone":
        b = rhe(360 / g["aci"]) if g["aci"] > 0 else 0
        total = 0
        for f in range(g["h"]):
            m = max(rhe(b * (1 - f / g["h"])), 3)
            total += m
        return total
    if s == "tri":
        total = 1
        for i in range(g["h"]):
            n = g["w"] - i
            if n >= 0:
                total += 3 * (n + 1)
        return total
    raise ValueError("unknown layout " + s)


SHAPE_KIND = {"ring": 0, "grid": 1, "pyramid": 2, "cone": 3, "hollow": 4, "tri": 5}


def stacked(g):
    """Layouts with floors above the ground: their objects need physics, or the upper floors
    would float out of the hole's reach once the floor below is gone."""
    return (g["shape"] in ("grid", "pyramid", "hollow", "cone") and g["h"] > 1) or g["shape"] == "tri"


def footprint(g, w):
    """Radius of the floor a group covers."""
    s = g["shape"]
    gap = w * 1.25
    if s == "scatter":
        return max(1.2, math.sqrt(g["count"]) * w * 0.7)
    if s in ("ring", "cone"):
        return g["r"] + w / 2
    if s in ("grid", "pyramid", "hollow"):
        return math.hypot(g["w"], g["d"]) * gap / 2
    if s == "tri":
        return g["w"] * gap / math.sqrt(3) + w / 2
    return 2


# ---------------------------------------------------------------- play areas

def area_rects(shape, W, D):
    """Play area as touching, non-overlapping rectangles (x0, z0, x1, z1), integer units."""
    hw, hd = W // 2, D // 2
    if shape == "kare":
        return [(-hw, -hd, hw, hd)]
    if shape == "L":
        return [(-hw, -hd, hw, 0), (-hw, 0, 0, hd)]
    if shape == "T":
        return [(-hw, 0, hw, hd), (-hw // 2, -hd, hw // 2, 0)]
    if shape == "arti":
        q = W // 6
        return [(-hw, -q, hw, q), (-q, q, q, hd), (-q, -hd, q, -q)]
    if shape == "ikiz":
        c = 3
        return [(-hw, -hd, hw, -c), (-2, -c, 2, c), (-hw, c, hw, hd)]
    if shape == "U":
        q = W // 4
        return [(-hw, -hd, hw, -hd + q), (-hw, -hd + q, -hw + q, hd), (hw - q, -hd + q, hw, hd)]
    raise ValueError("unknown area " + shape)


def inside(rects, x, z, margin=0.0):
    return any(x0 + margin <= x <= x1 - margin and z0 + margin <= z <= z1 - margin for x0, z0, x1, z1 in rects)


def dist_to_area(rects, x, z):
    best = 1e9
    for x0, z0, x1, z1 in rects:
        dx = max(x0 - x, 0, x - x1)
        dz = max(z0 - z, 0, z - z1)
        best = min(best, math.hypot(dx, dz))
    return best


def outline(rects):
    """Boundary edges of the union on the unit grid, merged into segments: (axis, fixed, a, b, outside_dir)."""
    cells = set()
    for x0, z0, x1, z1 in rects:
        for x in range(x0, x1):
            for z in range(z0, z1):
                cells.add((x, z))
    edges = {}
    for (x, z) in cells:
        if (x, z + 1) not in cells: edges.setdefault(("h", z + 1, 1), []).append(x)
        if (x, z - 1) not in cells: edges.setdefault(("h", z, -1), []).append(x)
        if (x + 1, z) not in cells: edges.setdefault(("v", x + 1, 1), []).append(z)
        if (x - 1, z) not in cells: edges.setdefault(("v", x, -1), []).append(z)
    segs = []
    for (axis, fixed, side), starts in sorted(edges.items()):
        starts.sort()
        a = prev = starts[0]
        for s in starts[1:] + [None]:
            if s is not None and s == prev + 1:
                prev = s
                continue
            segs.append((axis, fixed, a, prev + 1, side))
            if s is not None:
                a = prev = s
    return segs


# ---------------------------------------------------------------- scene helpers

def walk(o):
    yield o
    for c in o.get("children", []):
        yield from walk(c)


def find(objs, name):
    for root in objs:
        for o in walk(root):
            if o.get("name") == name:
                return o
    raise KeyError(name)


def comp(o, type_):
    for c in o.get("components", []):
        if c["type"] == type_:
            return c
    raise KeyError(type_ + " on " + o["name"])


def mesh(name, pos, scale, meshkind, material, rot=None, shadows=True, extra=None):
    o = {"name": name, "position": [round(v, 3) for v in pos], "scale": [round(v, 3) for v in scale],
         "components": [{"type": "MeshRenderer", "fields": {"mesh": meshkind, "material": material,
                                                              "castShadows": shadows}}]}
    if rot:
        o["rotation"] = rot
    if extra:
        o["components"] += extra
    return o


def rect_ui(anchor_min, anchor_max, pos, size, pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
                                                "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}}


def ui_button(name, pos, size, colour, label, calls):
    return {"name": name, "layer": 5, "components": [
        rect_ui((0.5, 0.5), (0.5, 0.5), pos, size),
        {"type": "Image", "fields": {"sprite": "ui_beyaz", "color": colour, "raycastTarget": True}},
        {"type": "Button", "fields": {"onClick": calls}}],
        "children": [{"name": "Label", "layer": 5, "components": [
            rect_ui((0, 0), (1, 1), (0, 0), (0, 0)),
            {"type": "Text", "fields": {"text": label, "fontSize": 64, "color": "#ffffff", "bold": True,
                                        "alignment": 4, "raycastTarget": False}}]}]}


# ---------------------------------------------------------------- shared wiring (every level)

SCENE_OBJ, GAME_PANEL, WIN_PANEL, TIMER, CAMERA, HOLE, MALZEMELER = 55, 27, 37, 33, 1, 2, 28
POWERUPS = {"grow": "BuyutmeButonu", "freeze": "DondurmaButonu", "compass": "PusulaButonu", "magnet": "MiknatisButonu"}


def wire_common(objs, level):
    """Panels, tags, facade, rewarded markers; idempotent on a scene that has them already."""
    objs[:] = [o for o in objs if o.get("tag") != "appObj"]  # the start scene holds the application object
    canvas = find(objs, "GameCanvas")
    canvas["tag"] = "anaCanvas"
    panel = find(objs, "GamePanel")
    panel["tag"] = "bodyPanel"
    if not any(c["type"] == "GamePanel" for c in panel["components"]):
        panel["components"].append({"type": "GamePanel"})
    if not any(c.get("name") == "BantPanel" for c in canvas["children"]):
        canvas["children"].insert(0, {"name": "BantPanel", "tag": "bantPanel", "layer": 5, "components": [
            rect_ui((0, 1), (1, 1), (0, 0), (0, 0), pivot=(0.5, 1))]})
    scene_obj = find(objs, "SceneObj")
    if not any(c["type"] == "SceneChanger" for c in scene_obj["components"]):
        scene_obj["components"].insert(1, {"type": "SceneChanger"})

    win = find(objs, "WinPanel")
    stars = find([win], "Yildizlar")
    stars["id"] = 3001
    find([win], "PuanTimerTxt")["id"] = 3002
    win["components"] = [c for c in win["components"] if c["type"] != "WinPanel"]
    win["components"].append({"type": "WinPanel", "fields": {
        "sesEfektAudio": {"ref": 56, "component": "AudioSource"}, "clipler": ["win"],
        "geriSayimTxtObj": {"ref": TIMER}, "puanTimerTxt": {"ref": 3002, "component": "Text"},
        "sceneObj": {"ref": SCENE_OBJ}, "yildizlarEmpty": {"ref": 3001}}})
    win["children"] = [c for c in win["children"] if c["name"] not in ("SonrakiBtn", "TekrarBtn")]
    win["children"].append(ui_button("SonrakiBtn", (0, -420), (560, 160), "#27ae60", "Sonraki",
                                     [{"target": SCENE_OBJ, "component": "SceneChanger", "method": "KaldiginLeveleGit"}]))
    win["children"].append(ui_button("TekrarBtn", (0, -620), (560, 140), "#c0392b", "Tekrar",
                                     [{"target": SCENE_OBJ, "component": "SceneChanger", "method": "Restart"}]))

    timer = comp(find(objs, "GeriSayimTxt"), "CountdownTimer")
    if "time" in level:
        timer["fields"]["sure"] = level["time"]
        t = level["time"]
        comp(find(objs, "GeriSayimTxt"), "Text")["fields"]["text"] = "%02d:%02d" % (t // 60, t % 60)
    for key, name in POWERUPS.items():
        b = find(objs, name)
        if key in level.get("powerups", {}):
            comp(find([b], "HakText"), "Text")["fields"]["text"] = str(level["powerups"][key])
        b["children"] = [c for c in b["children"] if c.get("tag") != "odulluImg"]
        # The rewarded variant's advert marker: the button's last child, shown when it is to be
        # unlocked by an advert.
        b["children"].append({"name": "OdulluImg", "tag": "odulluImg", "layer": 5, "active": False, "components": [
            rect_ui((0, 1), (0, 1), (18, -18), (60, 60)),
            {"type": "Image", "fields": {"sprite": "ui_daire", "color": "#f1c40f", "raycastTarget": False}}]})


# ---------------------------------------------------------------- scenery

def add_scenery(objs, rects, theme, rng, materials):
    """Wide ground under the platform, a skirt on the platform's sides and themed decor around it."""
    seviye = find(objs, "Seviye")
    seviye["children"] = [c for c in seviye["children"] if c["name"] not in ("Cevre", "Dekor")]
    seviye["children"].append(mesh("Cevre", (0, -1.02, 0), (40, 1, 40), "plane", materials["cevre"], shadows=False))
    xs = [r[0] for r in rects] + [r[2] for r in rects]
    zs = [r[1] for r in rects] + [r[3] for r in rects]
    x0, x1, z0, z1 = min(xs), max(xs), min(zs), max(zs)
    decor = {"name": "Dekor", "children": []}
    kinds = theme["decor"]
    n = 0
    tries = 0
    placed = []
    while n < 46 and tries < 4000:
        tries += 1
        x = rng.uniform(x0 - 26, x1 + 26)
        z = rng.uniform(z0 - 10, z1 + 40)
        d = dist_to_area(rects, x, z)
        # The camera looks north from behind the hole: tall decor on the near (south) side
        # would hide the play area, so that side gets only low pieces, further out.
        south = z < z0
        if south and d < 4:
            continue
        if d < 1.6 or d > 30 or any(math.hypot(x - px, z - pz) < 2.4 for px, pz in placed):
            continue
        placed.append((x, z))
        kind = kinds[n % len(kinds)] if not south else ("Kaya" if n % 2 else "Cali")
        s = rng.uniform(0.8, 1.5)
        item = {"name": "%s%d" % (kind, n), "position": [round(x, 2), -1.0, round(z, 2)],
                "rotation": [0, round(rng.uniform(0, 360), 1), 0], "children": []}
        m = materials
        if kind == "Agac":  # tree: trunk and crown
            item["children"] += [mesh("Govde", (0, 1.0 * s, 0), (0.5 * s, 1.0 * s, 0.5 * s), "cylinder", m["dekor1"]),
                                 mesh("Tepe", (0, 2.6 * s, 0), (2.2 * s, 2.2 * s, 2.2 * s), "sphere", m["dekor2"])]
        elif kind == "Kaya":  # rock
            item["children"].append(mesh("Tas", (0, 0.35 * s, 0), (1.6 * s, 0.9 * s, 1.2 * s), "sphere", m["dekor3"]))
        elif kind == "Cali":  # bush
            item["children"].append(mesh("Yaprak", (0, 0.5 * s, 0), (1.4 * s, 1.0 * s, 1.4 * s), "sphere", m["dekor2"]))
        elif kind == "Kaktus":
            item["children"] += [mesh("Govde", (0, 1.2 * s, 0), (0.6 * s, 1.2 * s, 0.6 * s), "capsule", m["dekor2"]),
                                 mesh("Kol", (0.45 * s, 1.4 * s, 0), (0.35 * s, 0.5 * s, 0.35 * s), "capsule", m["dekor2"])]
        elif kind == "Kristal":
            item["children"].append(mesh("Kristal", (0, 1.0 * s, 0), (0.8 * s, 2.0 * s, 0.8 * s), "box", m["dekor1"],
                                         rot=[0, 45, 20]))
        elif kind == "Mantar":
            item["children"] += [mesh("Sap", (0, 0.5 * s, 0), (0.4 * s, 0.5 * s, 0.4 * s), "cylinder", m["dekor3"]),
                                 mesh("Sapka", (0, 1.1 * s, 0), (1.6 * s, 0.7 * s, 1.6 * s), "sphere", m["dekor1"])]
        elif kind == "Lamba":
            item["children"] += [mesh("Direk", (0, 1.5 * s, 0), (0.2, 1.5 * s, 0.2), "cylinder", m["dekor3"]),
                                 mesh("Isik", (0, 3.1 * s, 0), (0.6, 0.6, 0.6), "sphere", m["dekor1"])]
        elif kind == "Kardan":  # snowman
            item["children"] += [mesh("Alt", (0, 0.6 * s, 0), (1.2 * s, 1.2 * s, 1.2 * s), "sphere", m["dekor1"]),
                                 mesh("Ust", (0, 1.5 * s, 0), (0.8 * s, 0.8 * s, 0.8 * s), "sphere", m["dekor1"]),
                                 mesh("Burun", (0, 1.5 * s, 0.4 * s), (0.15, 0.15, 0.3), "box", m["dekor2"])]
        decor["children"].append(item)
        n += 1
    seviye["children"].append(decor)


# ---------------------------------------------------------------- level content

IN = 0.15  # how far inside the curb the hole's bounds end


def shared_sides(rects, i):
    """Per side of rects[i] (left, bottom, right, top): does another part touch it there?"""
    x0, z0, x1, z1 = rects[i]
    out = [False] * 4
    for j, (a0, b0, a1, b1) in enumerate(rects):
        if j == i:
            continue
        zs = min(z1, b1) > max(z0, b0)
        xs = min(x1, a1) > max(x0, a0)
        out[0] |= a1 == x0 and zs
        out[2] |= a0 == x1 and zs
        out[1] |= b1 == z0 and xs
        out[3] |= b0 == z1 and xs
    return out


def build_area(objs, rects, materials):
    seviye = find(objs, "Seviye")
    kids = []
    for i, (x0, z0, x1, z1) in enumerate(rects):
        cx, cz, w, d = (x0 + x1) / 2, (z0 + z1) / 2, x1 - x0, z1 - z0
        kids.append(mesh("Zemin%d" % i, (cx, -0.5, cz), (w, 1, d), "box", materials["zemin_a" if i % 2 == 0 else "zemin_b"],
                         shadows=False))
    for i, (x0, z0, x1, z1) in enumerate(rects):
        cx, cz, w, d = (x0 + x1) / 2, (z0 + z1) / 2, x1 - x0, z1 - z0
        kids.append({"name": "ZeminCollider" if i == 0 else "ZeminCollider%d" % i, "position": [cx, -5.0, cz],
                     "scale": [w, 10, d], "components": [{"type": "BoxCollider"}]})
    kenar = {"name": "Kenarlar", "children": []}
    for j, (axis, fixed, a, b, side) in enumerate(outline(rects)):
        length = b - a + 0.3
        mid = (a + b) / 2
        if axis == "h":
            pos, scale, wall = (mid, 0.15, fixed), (length, 0.3, 0.6), (mid, 1.5, fixed + side * 0.3)
            wscale = (length, 3.0, 0.2)
        else:
            pos, scale, wall = (fixed, 0.15, mid), (0.6, 0.3, length), (fixed + side * 0.3, 1.5, mid)
            wscale = (0.2, 3.0, length)
        kenar["children"].append(mesh("Kenar%d" % j, pos, scale, "box", materials["kenar"], extra=[{"type": "BoxCollider"}]))
        # An invisible wall above the curb keeps rolling objects on the platform.
        kenar["children"].append({"name": "Duvar%d" % j, "position": [round(v, 3) for v in wall],
                                  "scale": [round(v, 3) for v in wscale], "components": [{"type": "BoxCollider"}]})
    kids.append(kenar)
    keep = [c for c in seviye["children"] if c["name"] in ("Cevre", "Dekor")]
    seviye["children"] = kids + keep

    alan = find(objs, "OyunAlani")
    alan["children"] = []
    refs = []
    for i, r in enumerate(rects):
        # Inside the curb on the outer sides, but reaching into the neighbour where two parts
        # meet: a gap between two cubes would stop the hole's markers at the join.
        left, bottom, right, top = shared_sides(rects, i)
        x0 = r[0] - IN if left else r[0] + IN
        z0 = r[1] - IN if bottom else r[1] + IN
        x1 = r[2] + IN if right else r[2] - IN
        z1 = r[3] + IN if top else r[3] - IN
        cx, cz, w, d = (x0 + x1) / 2, (z0 + z1) / 2, x1 - x0, z1 - z0
        oid = 2000 + i
        alan["children"].append({"id": oid, "name": "GreenCube%d" % (i + 1), "layer": 12,
                                 "position": [round(cx, 3), 0, round(cz, 3)], "scale": [round(w, 3), 2, round(d, 3)],
                                 "components": [{"type": "BoxCollider", "fields": {"isTrigger": True}}]})
        refs.append({"ref": oid})
    comp(find(objs, "Hole"), "Hole")["fields"]["greenCubeColliders"] = refs


def place_groups(level, rects, start, rng, templates):
    """Malzemeler's groups: positions drawn until they fit the area without touching each other."""
    groups = {}
    placed = [(start[0], start[1], 2.2)]
    # Widest groups first, while the floor is free; names keep the table's order.
    def width(i):
        g = level["groups"][i]
        return footprint(g, object_size(g["family"], g["level"]))
    for gi in sorted(range(len(level["groups"])), key=lambda i: -width(i)):
        g = level["groups"][gi]
        dyn = stacked(g)
        tname = template_name(g["family"], g["level"], dyn)
        tdoc, w, h = make_template(g["family"], g["level"], dyn)
        templates[tname] = tdoc
        R = footprint(g, w)
        for attempt in range(3000):
            x = rng.uniform(min(r[0] for r in rects), max(r[2] for r in rects))
            z = rng.uniform(min(r[1] for r in rects), max(r[3] for r in rects))
            if not all(inside(rects, x + (R + 0.5) * math.cos(a * math.pi / 4), z + (R + 0.5) * math.sin(a * math.pi / 4))
                       for a in range(8)) or not inside(rects, x, z, 0.5):
                continue
            if any(math.hypot(x - px, z - pz) < R + pr + 0.4 for px, pz, pr in placed):
                continue
            break
        else:
            raise RuntimeError("level %d: group %d (%s %s) finds no room" % (level["n"], gi, g["family"], g["shape"]))
        placed.append((x, z, R))
        name = "%sGrubu%d" % (g["family"].capitalize(), gi + 1)
        gap = round(w * 1.25, 3)
        if g["shape"] == "scatter":
            kids = []
            for k in range(g["count"]):
                for _ in range(400):
                    a = rng.uniform(0, 2 * math.pi)
                    rr = R * math.sqrt(rng.uniform(0, 1))
                    px, pz = x + rr * math.cos(a), z + rr * math.sin(a)
                    if all(math.hypot(px - qx, pz - qz) >= w * 1.1 for qx, qz in kids):
                        break
                kids.append((px, pz))
            groups[gi] = ({"name": name, "children": [
                {"instance": tname, "name": "%s_%d_%d" % (g["family"].capitalize(), gi + 1, k + 1),
                 "position": [round(px, 3), round(h / 2, 4), round(pz, 3)], "rotation": [0, rng.choice([0, 45, 90, 135]), 0]}
                for k, (px, pz) in enumerate(kids)]})
            continue
        f = {"pref": {"template": tname}, "aktifSekil": SHAPE_KIND[g["shape"]]}
        if g["shape"] in ("ring", "cone"):
            f.update({"aciAraligi": g["aci"], "yaricap": g["r"]})
        if g["shape"] == "cone":
            f.update({"kupYukseklik": g["h"], "kupYAralik": 0})
        if g["shape"] in ("grid", "pyramid", "hollow", "tri"):
            f.update({"kupGenislik": g["w"], "kupDerinlik": g.get("d", 1), "kupYukseklik": g["h"],
                      "kupXAralik": gap, "kupZAralik": gap, "kupYAralik": round(h * 1.02, 3) if dyn else 0})
        # Flat layouts rest on the floor; stacked ones rise from it.
        groups[gi] = ({"name": name, "position": [round(x, 3), round(h / 2, 4), round(z, 3)],
                       "rotation": [0, rng.choice([0, 15, 30, 45]), 0], "components": [{"type": "DaireselDizici", "fields": f}]})
    return [groups[i] for i in range(len(level["groups"]))]


def build_cards(objs, cards):
    kartlar = find(objs, "Kartlar")
    proto = copy.deepcopy(kartlar["children"][0])
    n = len(cards)
    kartlar["children"] = []
    for i, c in enumerate(cards):
        k = copy.deepcopy(proto)
        k["name"] = "Kart_" + c["family"]
        comp(k, "RectTransform")["fields"]["anchoredPosition"] = [(i - (n - 1) / 2) * 225, 0]
        comp(k["children"][0], "RawImage")["fields"]["texture"] = c["family"]
        comp(k["children"][1], "Text")["fields"]["text"] = str(c["count"])
        kartlar["children"].append(k)
    oklar = find(objs, "PusulaOklar")
    proto = copy.deepcopy(oklar["children"][0])
    oklar["children"] = []
    for c in cards:
        a = copy.deepcopy(proto)
        a["name"] = "PusulaOk_" + c["family"]
        comp(a, "PrefDegiskenler")["fields"]["yutulanObjeTexture"] = c["family"]
        oklar["children"].append(a)


def theme_materials(name, theme, out):
    m = {}
    for key in ("zemin_a", "zemin_b", "kenar", "cevre", "dekor1", "dekor2", "dekor3"):
        mname = "tema_%s_%s" % (name, key)
        doc = {"color": theme[key]}
        if key.startswith("zemin"):
            doc.update({"texture": "level01_zemin", "textureScale": [10.8, 10.8]})
        out[mname] = doc
        m[key] = mname
    return m


# ---------------------------------------------------------------- winnability

def check(level, counts, thresholds, cards):
    """counts: {(family, req_level): n}. Returns a list of broken rules."""
    errors = []
    top = len(thresholds) - 1
    reach = 0  # highest hole level the objects can lift the hole to
    while reach < top:
        pts = sum(n * min(l + 1, 4) for (f, l), n in counts.items() if l <= reach)
        if pts > thresholds[reach]:
            reach += 1
        else:
            break
    # The last threshold only ends the slider at the top level; the others must be passed.
    for l in range(len(thresholds) - 1):
        pts = sum(n * min(lv + 1, 4) for (f, lv), n in counts.items() if lv <= l)
        if pts <= thresholds[l]:
            errors.append("threshold %d (%d) above the %d points of what fits by then" % (l, thresholds[l], pts))
    for (f, l), n in counts.items():
        if l > reach:
            errors.append("%s needs hole level %d, only %d is reachable" % (f, l, reach))
        if object_size(f, l) > opening(l):
            errors.append("%s at level %d is wider than the opening" % (f, l))
    for c in cards:
        have = sum(n for (f, l), n in counts.items() if f == c["family"] and l <= reach)
        if have < c["count"]:
            errors.append("card %s asks %d, %d can be swallowed" % (c["family"], c["count"], have))
    return errors


# ---------------------------------------------------------------- the table

THEMES = {
    "bahce": {"zemin_a": [0.98, 0.96, 0.9, 1], "zemin_b": [0.92, 0.9, 0.84, 1], "kenar": [0.93, 0.9, 0.82, 1],
              "cevre": [0.3, 0.52, 0.3, 1], "dekor1": [0.45, 0.3, 0.18, 1], "dekor2": [0.25, 0.6, 0.25, 1],
              "dekor3": [0.55, 0.55, 0.55, 1], "decor": ["Agac", "Cali", "Kaya"], "sky": "#8fc3e8"},
    "col": {"zemin_a": [1.0, 0.88, 0.66, 1], "zemin_b": [0.95, 0.8, 0.58, 1], "kenar": [0.8, 0.55, 0.35, 1],
            "cevre": [0.88, 0.72, 0.45, 1], "dekor1": [0.7, 0.45, 0.3, 1], "dekor2": [0.35, 0.6, 0.3, 1],
            "dekor3": [0.65, 0.5, 0.38, 1], "decor": ["Kaktus", "Kaya"], "sky": "#f6d7a7"},
    "kar": {"zemin_a": [0.9, 0.95, 1.0, 1], "zemin_b": [0.82, 0.9, 0.98, 1], "kenar": [0.55, 0.7, 0.85, 1],
            "cevre": [0.93, 0.96, 1.0, 1], "dekor1": [1.0, 1.0, 1.0, 1], "dekor2": [1.0, 0.5, 0.1, 1],
            "dekor3": [0.6, 0.65, 0.7, 1], "decor": ["Kardan", "Kaya", "Kristal"], "sky": "#cfe3f5"},
    "orman": {"zemin_a": [0.78, 0.88, 0.68, 1], "zemin_b": [0.7, 0.82, 0.6, 1], "kenar": [0.45, 0.32, 0.2, 1],
              "cevre": [0.18, 0.38, 0.2, 1], "dekor1": [0.85, 0.2, 0.2, 1], "dekor2": [0.15, 0.45, 0.2, 1],
              "dekor3": [0.9, 0.85, 0.75, 1], "decor": ["Agac", "Mantar", "Agac", "Cali"], "sky": "#9fd0b0"},
    "gece": {"zemin_a": [0.55, 0.55, 0.8, 1], "zemin_b": [0.48, 0.48, 0.72, 1], "kenar": [0.95, 0.8, 0.3, 1],
             "cevre": [0.15, 0.15, 0.3, 1], "dekor1": [1.0, 0.9, 0.5, 1], "dekor2": [0.3, 0.3, 0.5, 1],
             "dekor3": [0.25, 0.25, 0.3, 1], "decor": ["Lamba", "Kaya", "Kristal"], "sky": "#2a2d5a"},
    "lav": {"zemin_a": [0.6, 0.55, 0.55, 1], "zemin_b": [0.5, 0.46, 0.46, 1], "kenar": [0.95, 0.35, 0.1, 1],
            "cevre": [0.35, 0.12, 0.08, 1], "dekor1": [1.0, 0.45, 0.1, 1], "dekor2": [0.3, 0.25, 0.25, 1],
            "dekor3": [0.2, 0.18, 0.18, 1], "decor": ["Kristal", "Kaya"], "sky": "#5a2a20"},
    "sahil": {"zemin_a": [0.98, 0.93, 0.78, 1], "zemin_b": [0.94, 0.88, 0.7, 1], "kenar": [0.2, 0.6, 0.85, 1],
              "cevre": [0.25, 0.6, 0.85, 1], "dekor1": [0.6, 0.42, 0.25, 1], "dekor2": [0.3, 0.7, 0.35, 1],
              "dekor3": [0.85, 0.8, 0.7, 1], "decor": ["Agac", "Kaya", "Cali"], "sky": "#a8dcf5"},
    "sekerlik": {"zemin_a": [1.0, 0.85, 0.92, 1], "zemin_b": [0.95, 0.78, 0.88, 1], "kenar": [0.6, 0.35, 0.75, 1],
                 "cevre": [0.75, 0.55, 0.85, 1], "dekor1": [1.0, 0.95, 0.6, 1], "dekor2": [0.95, 0.4, 0.6, 1],
                 "dekor3": [0.9, 0.9, 0.95, 1], "decor": ["Mantar", "Lamba", "Cali"], "sky": "#f5d0e8"},
}

SMALL = ["kiraz", "uzum", "seker"]
MEDIUM = ["elma", "portakal", "karpuz", "hediye"]
BIG = ["pasta", "balkabagi", "karpuz", "hediye"]


def difficulty(n):
    """0..1, rising over the forty levels, with a hard stretch ending every fifth level and an
    easy level right after it."""
    d = 0.08 + 0.72 * (n - 1) / 39 + 0.16 * ((n - 1) % 5) / 4
    if n > 1 and (n - 1) % 5 == 0:
        d -= 0.22
    return max(0.0, min(1.0, d))


def new_table(seed):
    rng = random.Random(seed)
    themes = list(THEMES)
    areas = ["kare", "L", "T", "arti", "ikiz", "U"]
    levels = [{"n": 1, "keep": True, "theme": "bahce", "note": "the first level's own layout"}]
    for n in range(2, 41):
        d = difficulty(n)
        top = 2 if d < 0.3 else (3 if d < 0.65 else 4)  # highest hole level the cards ask for
        shape = areas[(n - 2) % len(areas)]
        W = 22 + 2 * int(4 * d) + 2 * rng.randint(0, 2)
        D = 26 + 2 * int(4 * d) + 2 * rng.randint(0, 2)
        groups = []
        fams = {0: rng.sample(SMALL, 2), 1: rng.sample(MEDIUM, 2), 2: rng.sample(BIG, 2),
                3: rng.sample(BIG, 2), 4: rng.sample(BIG, 1)}
        shapes_small = ["ring", "grid", "cone", "tri", "scatter", "hollow"]
        for l in range(top + 1):
            for gi in range(3 if l == 0 else 2):
                fam = fams[l][gi % len(fams[l])]
                kind = shapes_small[(n + gi + l) % len(shapes_small)]
                if (l >= 2 and kind in ("cone", "tri", "hollow")) or (l == 1 and kind == "hollow"):
                    kind = {"cone": "ring", "tri": "scatter", "hollow": "grid"}[kind]
                w = object_size(fam, l)
                if kind == "ring":
                    c = rng.choice([6, 8, 9, 10, 12]) if l < 2 else rng.choice([4, 5, 6])
                    g = {"shape": "ring", "aci": round(360 / c, 3), "r": round(max(w * c / (2 * math.pi) * 1.35, w), 2)}
                elif kind == "grid":
                    a = rng.randint(2, 4) if l < 2 else 2
                    g = {"shape": "grid", "w": a, "d": rng.randint(2, 3), "h": 1 if l >= 2 or FAMILIES[fam][0] == "sphere" else rng.randint(1, 2)}
                elif kind == "cone":
                    g = {"shape": "cone", "aci": rng.choice([30, 36, 40]), "r": round(w * 3.2, 2), "h": 3}
                elif kind == "tri":
                    g = {"shape": "tri", "w": rng.randint(2, 3), "h": 1}
                elif kind == "hollow":
                    a = rng.randint(4, 5)
                    g = {"shape": "hollow", "w": a, "d": a, "h": 2 if FAMILIES[fam][0] != "sphere" else 1}
                else:
                    g = {"shape": "scatter", "count": rng.randint(5, 9) if l < 2 else rng.randint(2, 4)}
                g.update({"family": fam, "level": l})
                groups.append(g)
        if n % 4 == 0:  # a few levels get a stepped pyramid of small boxes or flat cakes
            fam = rng.choice(["seker", "hediye"])
            groups.append({"shape": "pyramid", "w": 3, "d": 3, "h": 3, "family": fam, "level": 0 if fam == "seker" else 2})
        levels.append({"n": n, "theme": themes[(n - 1) % len(themes)], "area": {"shape": shape, "w": W, "d": D},
                       "difficulty": round(d, 3), "groups": groups, "cardShare": round(0.45 + 0.4 * d, 3),
                       "thresholdShare": round(0.3 + 0.3 * d, 3),
                       "powerups": {"grow": 3 if d < 0.5 else 2, "freeze": 2 if d < 0.7 else 1, "compass": 2, "magnet": 2 if d < 0.6 else 1}})
    return {"seed": seed, "levels": levels}


def counts_of(level):
    out = {}
    for g in level["groups"]:
        key = (g["family"], g["level"])
        out[key] = out.get(key, 0) + layout_count(g)
    return out


def derive(level, rng):
    """Cards, thresholds and time from the objects present and the level's shares, unless the
    table gives them."""
    counts = counts_of(level)
    top = max(l for (_, l) in counts)
    if "thresholds" not in level:
        th = []
        for l in range(top + 2):
            pts = sum(n * min(lv + 1, 4) for (f, lv), n in counts.items() if lv <= min(l, top))
            t = int(pts * level["thresholdShare"] * (1 + 0.15 * l))
            t = min(t, pts - 1)
            if th and t <= th[-1]:
                t = th[-1] + 1
            th.append(t)
        level["thresholds"] = th
    if "cards" not in level:
        by_family = {}
        for (f, l), n in counts.items():
            by_family.setdefault(f, [0, 0])
            by_family[f][0] += n
            by_family[f][1] = max(by_family[f][1], l)
        fams = sorted(by_family, key=lambda f: (by_family[f][1], f))
        want = [fams[-1]] + rng.sample(fams[:-1], min(len(fams) - 1, 2 if level.get("difficulty", 0) < 0.5 else 3))
        level["cards"] = [{"family": f, "count": max(1, int(by_family[f][0] * level["cardShare"]))} for f in want]
    if "time" not in level:
        asked = sum(c["count"] for c in level["cards"])
        level["time"] = int(round((40 + 2.2 * asked + 12 * top) * (1.25 - 0.35 * level.get("difficulty", 0)) / 5) * 5)
    return counts


# ---------------------------------------------------------------- main

def dump_scene(doc):
    """One top-level object per line: small files that still diff by object."""
    lines = ['{"name": %s, "settings": %s, "objects": [' % (json.dumps(doc["name"]), json.dumps(doc["settings"]))]
    objs = [json.dumps(o, ensure_ascii=False, separators=(",", ":")) for o in doc["objects"]]
    lines.append(",\n".join(objs))
    lines.append("]}")
    return "\n".join(lines) + "\n"


def main(argv):
    if "--new-table" in argv:
        with open(TABLE, "w") as f:
            json.dump(new_table(2026), f, indent=1)
            f.write("\n")
        print("wrote", TABLE)
    with open(TABLE) as f:
        table = json.load(f)
    with open(os.path.join(GAME, "scenes", "level01.json")) as f:
        base = json.load(f)
    wire_common(base["objects"], {})
    files, templates, materials = {}, {}, {}
    failed = False
    for level in table["levels"]:
        n = level["n"]
        rng = random.Random(table["seed"] * 1000 + n)
        doc = copy.deepcopy(base)
        doc["name"] = "Level%02d" % n
        objs = doc["objects"]
        theme = THEMES[level["theme"]]
        mats = theme_materials(level["theme"], theme, materials)
        if level.get("keep"):
            wire_common(objs, level)
            rects = [(-11, -15, 11, 7), (-7, 7, 7, 15)]  # the first level's platform
            add_scenery(objs, rects, theme, rng, {**mats, "cevre": "level01_cevre"})
            errors = first_level_check(objs, level)
        else:
            # Own streams for each step, so a table that already has its cards and a wider area
            # regenerates the same scene.
            derive(level, random.Random(table["seed"] * 1000 + n + 500))
            wire_common(objs, level)
            a = level["area"]
            while True:
                # A table whose groups do not fit gets a wider area (recorded in the table).
                rects = area_rects(a["shape"], a["w"], a["d"])
                x0, z0, x1, z1 = rects[0]
                start = ((x0 + x1) / 2, z0 + 3.5)
                try:
                    placed_groups = place_groups(level, rects, start, random.Random("%d/%d/%d" % (table["seed"], n, a["w"])), templates)
                    break
                except RuntimeError as e:
                    if a["w"] > 60:
                        raise
                    a["w"] += 2
                    a["d"] += 2
            build_area(objs, rects, mats)
            add_scenery(objs, rects, theme, rng, mats)
            hole = find(objs, "Hole")
            hole["position"] = [start[0], 0.0, start[1]]
            cam = find(objs, "Main Camera")
            cam["position"] = [start[0], 16.0, start[1] - 12.0]
            comp(cam, "Camera")["fields"]["backgroundColor"] = theme["sky"]
            ddt = comp(hole, "DelikTextTakip")["fields"]
            ddt["delikLevelPuanEsikler"] = level["thresholds"]
            ddt["aktifPuanEsik"] = level["thresholds"][0]
            find(objs, "Malzemeler")["children"] = placed_groups
            build_cards(objs, level["cards"])
            errors = check(level, counts_of(level), level["thresholds"], level["cards"])
        for e in errors:
            print("level %d: %s" % (n, e), file=sys.stderr)
            failed = True
        files["scenes/level%02d.json" % n] = dump_scene(doc)
    if failed:
        print("nothing written: fix the table", file=sys.stderr)
        return 1
    if "--check" in argv:
        print("all %d levels pass" % len(files))
        return 0
    for path, text in files.items():
        with open(os.path.join(GAME, path), "w") as f:
            f.write(text)
    refit_first_level_templates()
    for name, doc in templates.items():
        with open(os.path.join(GAME, "templates", name + ".json"), "w") as f:
            json.dump(doc, f, indent=1)
            f.write("\n")
    for name, doc in materials.items():
        with open(os.path.join(GAME, "materials", name + ".json"), "w") as f:
            json.dump(doc, f, indent=1)
            f.write("\n")
    # Scenes of other parts of the game keep their place after the levels.
    with open(os.path.join(GAME, "scenes.json")) as f:
        others = [p for p in json.load(f) if p not in ("scenes/start.json", "scenes/menu.json") and p not in files]
    scenes = ["scenes/start.json", "scenes/menu.json"] + sorted(files) + others
    with open(os.path.join(GAME, "scenes.json"), "w") as f:
        f.write(json.dumps(scenes) + "\n")
    with open(TABLE, "w") as f:
        json.dump(table, f, indent=1)
        f.write("\n")
    print("wrote %d levels, %d templates, %d materials" % (len(files), len(templates), len(materials)))
    return 0


def first_level_check(objs, level):
    """The first level's own objects through the same rules, read from its scene."""
    counts = {}
    tmpl = {}
    for g in find(objs, "Malzemeler")["children"]:
        for o in walk(g):
            if "instance" in o:
                counts[o["instance"]] = counts.get(o["instance"], 0) + 1
        for c in g.get("components", []):
            if c["type"] == "DaireselDizici":
                f = c["fields"]
                counts[f["pref"]["template"]] = counts.get(f["pref"]["template"], 0) + layout_count(
                    {"shape": "ring", "aci": f.get("aciAraligi", 20)})
    errors = []
    keyed = {}
    for name, n in counts.items():
        with open(os.path.join(GAME, "templates", name + ".json")) as f:
            t = json.load(f)["objects"][0]
        p = comp(t, "PrefDegiskenler")["fields"]
        key = (p["yutulanObjeTexture"], p["yenilecegiDelikLevel"])
        keyed[key] = keyed.get(key, 0) + n
        if max(t["scale"][0], t["scale"][2]) > opening(p["yenilecegiDelikLevel"]):
            errors.append("%s wider than the opening of level %d" % (name, p["yenilecegiDelikLevel"]))
    th = comp(find(objs, "Hole"), "DelikTextTakip")["fields"]["delikLevelPuanEsikler"]
    cards = [{"family": comp(k["children"][0], "RawImage")["fields"]["texture"],
              "count": int(comp(k["children"][1], "Text")["fields"]["text"])} for k in find(objs, "Kartlar")["children"]]
    # The first level's objects score their puanIndex like the generated ones (level + 1).
    return errors + [e for e in check(level, keyed, th, cards) if "wider" not in e]


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
