#!/usr/bin/env python3
"""Writes the forty level scenes (game/scenes/levelNN.json), their object templates and theme
materials from the designer's level table (tools/levelgen/levels.json) and a seed, and lists them
in game/scenes.json at build indexes 2-41. Deterministic: the same table gives the same files.
Level 1 keeps the layout already in game/scenes/level01.json; every level gets the shared
in-level wiring (panels, tags, advert facade, rewarded markers) and scenery around its play area.
A level that breaks a winnability rule is reported and nothing is written.
Standard library only. Usage: python3 tools/levelgen/genlevels.py [--check] [--new-table] [--retime]
(--retime: each level's time from the autopilot results that ./run levels recorded in the table)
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
        q = max(6, W // 4)
        return [(-hw, -q, hw, q), (-q, q, q, hd), (-q, -hd, q, -q)]
    if shape == "ikiz":
        c = 3
        return [(-hw, -hd, hw, -c), (-2, -c, 2, c), (-hw, c, hw, hd)]
    if shape == "U":  # the bar is deep enough for the first view to be floor, not the enclosed ground
        q, b = W // 4, max(9, D // 3)
        return [(-hw, -hd, hw, -hd + b), (-hw, -hd + b, -hw + q, hd), (hw - q, -hd + b, hw, hd)]
    if shape == "yol":  # a winding path: up the left, across, up the right
        q = max(8, W // 3)
        return [(-hw, -hd, -hw + q, -q // 2), (-hw, -q // 2, hw, q // 2), (hw - q, q // 2, hw, hd)]
    if shape == "halka":  # a walk round a pond
        q = max(7, W // 3)
        return [(-hw, -hd, hw, -hd + q), (-hw, -hd + q, -hw + q, hd - q), (hw - q, -hd + q, hw, hd - q),
                (-hw, hd - q, hw, hd)]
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
    # Escape and a lost window focus pause the level behind its pause panel.
    if not any(c["type"] == "GeriTusu" for c in scene_obj["components"]):
        scene_obj["components"].append({"type": "GeriTusu", "fields": {"seviyede": True}})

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
    # Light with a dark shadow: the clock reads on the darkest and the lightest theme alike.
    clock_text = comp(find(objs, "GeriSayimTxt"), "Text")["fields"]
    clock_text["color"] = "#ffffff"
    clock_text["shadowColor"] = "#000000c0"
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

# Pieces low enough to stand between the camera and the play area without hiding it.
LOW = {"flowers", "bush", "rock", "blanket", "fence"}


def scenery_piece(name, pos, yaw, scale):
    """A scenery model standing on pos; decor outside the curb needs no colliders."""
    if "scenery" in globals():
        return globals()["scenery"](name, pos, yaw, scale)
    return {"name": name.capitalize(), "position": [round(v, 3) for v in pos], "rotation": [0, round(yaw, 1), 0],
            "scale": [round(scale, 3)] * 3, "components": [{"type": "MeshRenderer", "fields": {"mesh": "box", "model": name}}]}


def add_scenery(objs, rects, theme, rng, materials):
    """Wide ground under the platform and the theme's scenery along the play area's edges: a row
    beside the curb and a looser one further out. The camera looks north from behind the hole,
    so the south side gets only low pieces."""
    seviye = find(objs, "Seviye")
    seviye["children"] = [c for c in seviye["children"] if c["name"] not in ("Cevre", "Dekor")]
    seviye["children"].append(mesh("Cevre", (0, -1.02, 0), (40, 1, 40), "plane", materials["cevre"], shadows=False))
    z_south = min(r[1] for r in rects)
    decor = {"name": "Dekor", "children": []}
    placed = []

    def put(kind, x, z, yaw, scale):
        decor["children"].append(scenery_piece(kind, (x, -1.0, z), yaw, scale))
        decor["children"][-1]["name"] = "%s%d" % (kind.capitalize(), len(decor["children"]))
        placed.append((x, z))

    def free(x, z, gap):
        return all(math.hypot(x - px, z - pz) >= gap for px, pz in placed)

    # Beside the curb, every few metres of each edge.
    for axis, fixed, a, b, side in outline(rects):
        south = axis == "h" and side < 0
        t = a + rng.uniform(0.5, 2.0)
        while t < b:
            off = rng.uniform(1.4, 2.6)
            x, z = (t, fixed + side * off) if axis == "h" else (fixed + side * off, t)
            kinds = [k for k in theme["edge"] if k in LOW] if south or z < z_south + 2 else theme["edge"]
            kind = rng.choice(kinds or ["rock"])
            if dist_to_area(rects, x, z) >= 1.2 and free(x, z, 2.4):
                yaw = (0 if axis == "h" else 90) if kind in ("fence", "bench", "stall") else rng.uniform(0, 360)
                if kind in ("bench", "stall") and axis == "h":
                    yaw = 180 if side > 0 else 0  # fronts face the play area
                put(kind, x, z, yaw, rng.uniform(0.85, 1.15))
            t += rng.uniform(2.8, 4.2)
    xs = [r[0] for r in rects] + [r[2] for r in rects]
    zs = [r[1] for r in rects] + [r[3] for r in rects]
    # The ground enclosed by the play area (inside a U, round a pond) gets its own grove.
    for _ in range(300):
        x, z = rng.uniform(min(xs), max(xs)), rng.uniform(min(zs), max(zs))
        if inside(rects, x, z) or dist_to_area(rects, x, z) < 1.6 or z < z_south + 6 or not free(x, z, 2.8):
            continue
        left = any(a[1] <= z <= a[3] and a[2] < x for a in rects)
        right = any(a[1] <= z <= a[3] and a[0] > x for a in rects)
        below = any(a[0] <= x <= a[2] and a[3] < z for a in rects)
        if not (left and right and below):
            continue  # not enclosed by the play area
        put(rng.choice(theme["far"]), x, z, rng.uniform(0, 360), rng.uniform(0.8, 1.1))
    # Further out, behind the first row.
    for _ in range(400):
        if len(decor["children"]) >= 64:  # software GL draws every piece
            break
        x = rng.uniform(min(xs) - 14, max(xs) + 14)
        z = rng.uniform(min(zs) - 6, max(zs) + 16)
        d = dist_to_area(rects, x, z)
        if d < 4.5 or d > 14 or z < z_south - 1 or not free(x, z, 3.2):
            continue
        put(rng.choice(theme["far"]), x, z, rng.uniform(0, 360), rng.uniform(0.9, 1.4))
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


def find_room(rects, R, placed, rng, what):
    """A spot for a group of radius R inside the area, clear of the groups placed so far."""
    for _ in range(3000):
        x = rng.uniform(min(r[0] for r in rects), max(r[2] for r in rects))
        z = rng.uniform(min(r[1] for r in rects), max(r[3] for r in rects))
        if not all(inside(rects, x + (R + 0.5) * math.cos(a * math.pi / 4), z + (R + 0.5) * math.sin(a * math.pi / 4))
                   for a in range(8)) or not inside(rects, x, z, 0.5):
            continue
        if any(math.hypot(x - px, z - pz) < R + pr + 0.4 for px, pz, pr in placed):
            continue
        return x, z
    raise RuntimeError(what + " finds no room")


def add_pond(objs, rects):
    """Water in the middle of a ring-shaped play area, a little below the floor."""
    x0, z0, x1, z1 = rects[1][2], rects[0][3], rects[2][0], rects[3][1]
    find(objs, "Seviye")["children"].append(mesh("Gol", ((x0 + x1) / 2, -0.35, (z0 + z1) / 2),
                                                 ((x1 - x0) / 10, 1, (z1 - z0) / 10), "plane", "gol_su", shadows=False))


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
        # The table's own place for a group, or a free spot drawn at random.
        x, z = g["at"] if "at" in g else find_room(rects, R, placed, rng, "level %d: group %d (%s %s)" % (
            level["n"], gi, g["family"], g["shape"]))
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
    for key in ("zemin_a", "zemin_b", "kenar", "cevre"):
        mname = "tema_%s_%s" % (name, key)
        doc = {"color": theme[key]}
        if key.startswith("zemin") and theme["grass"]:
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

def shade(c, f):
    return [round(min(1.0, v * f), 3) for v in c[:3]] + [1]


def make_theme(floor, curb, ground, sky, edge, far, kinds, grass=False):
    """A theme: floor, curb and surrounding ground colours, sky, scenery beside the curb and further
    out, and the object kinds it offers by size (small at hole level 0, medium at 1, big above).
    Grass floors wear the lawn texture; sand, snow, paving and boards are plain."""
    return {"zemin_a": floor + [1], "zemin_b": shade(floor, 0.94), "kenar": curb + [1], "cevre": ground + [1],
            "sky": sky, "edge": edge, "far": far, "kinds": kinds, "grass": grass}


THEMES = {
    "bahce": make_theme([0.98, 0.96, 0.9], [0.93, 0.9, 0.82], [0.3, 0.52, 0.3], "#8fc3e8", ["tree", "bush", "rock"],
                   ["tree", "bush"], (["kiraz", "uzum", "seker"], ["elma", "portakal"], ["karpuz", "pasta"]), grass=True),
    "meyve": make_theme([0.86, 0.93, 0.72], [0.55, 0.4, 0.25], [0.35, 0.58, 0.28], "#9fd3f0",
                   ["tree", "fence", "bush", "fence"], ["tree", "tree", "bush"],
                   (["kiraz", "cilek"], ["elma", "armut"], ["karpuz", "balkabagi"]), grass=True),
    "piknik": make_theme([0.8, 0.92, 0.62], [0.95, 0.95, 0.9], [0.3, 0.6, 0.3], "#a6d8f5",
                    ["blanket", "flowers", "tree", "bench"], ["tree", "bush", "flowers"],
                    (["uzum", "kiraz"], ["simit", "elma"], ["karpuz", "pasta"]), grass=True),
    "pazar": make_theme([0.93, 0.86, 0.74], [0.7, 0.3, 0.25], [0.62, 0.58, 0.52], "#f0d9a8",
                   ["stall", "parasol", "lamp"], ["stall", "tree", "parasol"],
                   (["cilek", "limon"], ["portakal", "muz", "armut"], ["karpuz", "balkabagi"])),
    "sahil": make_theme([0.98, 0.92, 0.74], [0.2, 0.6, 0.85], [0.25, 0.6, 0.85], "#a8dcf5",
                   ["parasol", "rock", "blanket"], ["parasol", "rock"],
                   (["cilek", "seker"], ["dondurma", "limon"], ["karpuz", "dondurma"])),
    "kar": make_theme([0.9, 0.95, 1.0], [0.55, 0.7, 0.85], [0.93, 0.96, 1.0], "#cfe3f5",
                 ["snowman", "pine", "rock"], ["pine", "pine", "snowman"],
                 (["seker", "uzum"], ["hediye", "kupkek"], ["pasta", "hediye"])),
    "dogum": make_theme([1.0, 0.88, 0.93], [0.6, 0.35, 0.75], [0.72, 0.85, 0.6], "#f5d0e8",
                   ["flowers", "lamp", "parasol", "bench"], ["tree", "flowers"],
                   (["seker", "cilek"], ["kupkek", "hediye"], ["pasta", "hediye"])),
    "orman": make_theme([0.78, 0.88, 0.68], [0.45, 0.32, 0.2], [0.18, 0.38, 0.2], "#9fd0b0",
                   ["pine", "rock", "bush", "tree"], ["pine", "tree", "pine"],
                   (["cilek", "uzum"], ["armut", "elma"], ["balkabagi", "karpuz"]), grass=True),
    "hasat": make_theme([0.95, 0.85, 0.62], [0.6, 0.35, 0.15], [0.7, 0.55, 0.3], "#f3c98b",
                   ["fence", "stall", "bush", "fence"], ["tree", "stall"],
                   (["uzum", "kiraz"], ["elma", "armut"], ["balkabagi", "karpuz"])),
    "park": make_theme([0.88, 0.88, 0.86], [0.4, 0.55, 0.35], [0.35, 0.6, 0.32], "#b5dcf0",
                  ["bench", "lamp", "flowers", "bush"], ["tree", "bush", "lamp"],
                  (["kiraz", "seker"], ["simit", "dondurma"], ["pasta", "karpuz"]), grass=True),
    "pastane": make_theme([0.96, 0.9, 0.82], [0.55, 0.32, 0.22], [0.6, 0.72, 0.55], "#f6dcc0",
                     ["parasol", "bench", "flowers", "lamp"], ["tree", "parasol"],
                     (["seker", "kiraz"], ["simit", "kupkek"], ["pasta", "kupkek"])),
    "gece": make_theme([0.55, 0.55, 0.8], [0.95, 0.8, 0.3], [0.15, 0.15, 0.3], "#2a2d5a",
                  ["lamp", "stall", "lamp", "bush"], ["lamp", "tree"],
                  (["uzum", "limon"], ["portakal", "simit"], ["karpuz", "pasta"])),
    "kis": make_theme([0.86, 0.92, 0.98], [0.75, 0.25, 0.25], [0.9, 0.94, 1.0], "#bcd6ee",
                 ["snowman", "stall", "pine", "lamp"], ["pine", "snowman"],
                 (["seker", "kiraz"], ["hediye", "simit", "kupkek"], ["pasta", "hediye"])),
}

# Each level's idea: (theme, play-area shape, what the designer had in mind).
IDEAS = [
    ("meyve", "kare", "an orchard: cherries under the first trees"), ("piknik", "arti", "a picnic on a lawn cross"),
    ("pazar", "ikiz", "two market aisles and the gap between them"), ("sahil", "L", "a beach walk round the corner"),
    ("park", "yol", "a park path that winds up the hill"), ("dogum", "kare", "a birthday table"),
    ("orman", "yol", "a forest trail"), ("hasat", "T", "the harvest yard and its lane"),
    ("kar", "kare", "a snow field"), ("pastane", "arti", "a bakery's crossroads"),
    ("gece", "ikiz", "a night market"), ("meyve", "U", "an orchard round the barn"),
    ("sahil", "halka", "a walk round the lagoon"), ("kis", "T", "a winter fair and its lane"),
    ("piknik", "L", "a picnic by the river bend"), ("orman", "U", "a clearing round the old oak"),
    ("pazar", "T", "the market square and the street behind"), ("dogum", "halka", "a garden party round the fountain"),
    ("park", "kare", "the park lawn"), ("hasat", "yol", "the lane to the pumpkin field"),
    ("kar", "arti", "four snowy paths"), ("gece", "L", "lanterns round the corner"),
    ("pastane", "U", "the bakery's courtyard"), ("sahil", "ikiz", "two beaches and the pier"),
    ("meyve", "halka", "an orchard round the pond"), ("kis", "yol", "a sledge track"),
    ("orman", "kare", "the mushroom glade"), ("pazar", "U", "the covered market"),
    ("piknik", "halka", "a picnic round the lake"), ("dogum", "T", "the long party table"),
    ("hasat", "arti", "the crossroads of the fields"), ("kar", "U", "the ice rink's edge"),
    ("park", "ikiz", "two playgrounds"), ("gece", "yol", "the lantern walk"),
    ("pastane", "halka", "round the cake shop"), ("sahil", "T", "the boardwalk"),
    ("kis", "kare", "the winter market"), ("orman", "arti", "where the forest paths meet"),
    ("pazar", "yol", "the long market street"),
]

POWERUP_KEYS = ("grow", "freeze", "compass", "magnet")


def target_share(n):
    """Share of the level's time the autopilot should have left: from about 70 % to about 25 %,
    each stretch of five levels getting harder and the next one opening with an easier level."""
    base = 0.70 - 0.45 * (n - 2) / 38
    return round(max(0.15, base + [0.08, 0.03, -0.01, -0.05, -0.08][(n - 2) % 5]), 3)


def kinds_of(th, size):
    """The theme's kinds of one size that the catalogue has."""
    have = [k for k in th["kinds"][size] if k in FAMILIES]
    return have or [k for k in (["kiraz", "uzum", "seker"], ["elma", "portakal", "hediye"],
                                ["karpuz", "pasta", "balkabagi"])[size] if k in FAMILIES]


def cell_group(level, kind, rng, at):
    """The objects of one cell of the floor, by hole level: small things in layouts or handfuls,
    medium ones in threes, the big ones alone or in pairs."""
    w = object_size(kind, level)
    if level == 0:
        pick = rng.choice(["ring", "grid", "scatter", "scatter", "cone", "ring"])
        if pick == "ring":
            c = rng.choice([6, 8, 9])
            g = {"shape": "ring", "aci": round(360 / c, 3), "r": round(max(w * c / (2 * math.pi) * 1.4, w), 2)}
        elif pick == "grid":
            g = {"shape": "grid", "w": 3, "d": rng.choice([2, 3]), "h": 1}
        elif pick == "cone":
            g = {"shape": "cone", "aci": 40, "r": round(w * 2.6, 2), "h": 2}
        else:
            g = {"shape": "scatter", "count": rng.randint(5, 7)}
    elif level == 1:
        g = {"shape": "scatter", "count": rng.choice([2, 3])} if rng.random() < 0.6 else \
            {"shape": "ring", "aci": 120, "r": round(w * 0.85, 2)}
    else:
        g = {"shape": "scatter", "count": 2 if level == 2 and rng.random() < 0.5 else 1}
    g.update({"family": kind, "level": level, "at": [round(at[0], 2), round(at[1], 2)]})
    return g


def fill_area(rects, start, d, top, th, rng):
    """Groups on every cell of the floor, so no stretch is empty: the hole's first view is small
    things, the big ones lie further off and never along the near (south) edge, where they would
    stand between the camera and the play."""
    pitch = 4.2
    z0 = min(r[1] for r in rects)
    cells = []
    # An even grid in each part of the floor, so narrow arms get their row of cells too.
    for rx0, rz0, rx1, rz1 in rects:
        nx, nz = max(1, round((rx1 - rx0) / pitch)), max(1, round((rz1 - rz0) / pitch))
        sx, sz = (rx1 - rx0) / nx, (rz1 - rz0) / nz
        for i in range(nx):
            for j in range(nz):
                x, z = rx0 + (i + 0.5) * sx, rz0 + (j + 0.5) * sz
                if math.hypot(x - start[0], z - start[1]) > 2.6:
                    cells.append((x + rng.uniform(-0.3, 0.3), z + rng.uniform(-0.3, 0.3)))
    cells.sort(key=lambda c: math.hypot(c[0] - start[0], c[1] - start[1]) + rng.uniform(0, 4))
    shares = {2: [0.5, 0.3, 0.2], 3: [0.4, 0.27, 0.2, 0.13], 4: [0.36, 0.24, 0.18, 0.13, 0.09]}[top]
    plan = []
    for lv, sh in enumerate(shares):
        plan += [lv] * max(1, int(round(sh * len(cells))))
    plan = sorted(plan[:len(cells)] + [0] * max(0, len(cells) - len(plan)))
    groups = []
    small, medium, big = kinds_of(th, 0), kinds_of(th, 1), kinds_of(th, 2)
    for i, (cell, lv) in enumerate(zip(cells, plan)):
        near = math.hypot(cell[0] - start[0], cell[1] - start[1]) < 7.5
        if near or cell[1] < z0 + 4.5:
            lv = min(lv, 0 if near else 1)
        kinds = small if lv == 0 else medium if lv == 1 else big
        groups.append(cell_group(lv, kinds[i % len(kinds)], rng, cell))
    return groups


def start_of(rects):
    """The hole starts in the first part, far enough in that the first view is mostly floor."""
    x0, z0, x1, z1 = rects[0]
    return ((x0 + x1) / 2, z0 + min(6.5, (z1 - z0) / 2))


def new_table(seed):
    rng = random.Random(seed)
    levels = [{"n": 1, "keep": True, "theme": "bahce", "note": "the first level's own layout"}]
    for n, (th_name, shape, note) in zip(range(2, 41), IDEAS):
        d = (n - 2) / 38
        top = 2 if d < 0.2 else (3 if d < 0.6 else 4)  # the highest hole level the objects need
        W = 22 + 2 * int(4 * d) + 2 * rng.randint(0, 1)
        D = 26 + 2 * int(4 * d) + 2 * rng.randint(0, 1)
        rects = area_rects(shape, W, D)
        start = start_of(rects)
        groups = fill_area(rects, start, d, top, THEMES[th_name], rng)
        levels.append({"n": n, "theme": th_name, "note": note, "area": {"shape": shape, "w": W, "d": D},
                       "difficulty": round(d, 3), "targetShare": target_share(n), "groups": groups,
                       "cardShare": round(0.5 + 0.35 * d, 3), "cards_n": 2 if d < 0.3 else (3 if d < 0.7 else 4),
                       "thresholdShare": round(0.3 + 0.25 * d, 3), "time": 300,
                       "powerups": {"grow": 3 if d < 0.5 else 2, "freeze": 2 if d < 0.7 else 1, "compass": 2,
                                    "magnet": 2 if d < 0.6 else 1}})
    return {"seed": seed, "levels": levels}


def retime(table):
    """Each level's time from its recorded autopilot run: the clock it used, stretched so that
    the level's target share is left."""
    for level in table["levels"]:
        a = level.get("autopilot", {})
        if level.get("keep") or "targetShare" not in level:
            continue
        if a.get("result") == "lost":  # cut too fine: a little more room
            level["time"] = int(round(level["time"] * 1.15))
            continue
        if a.get("result") != "won":
            continue
        used = level["time"] - a["secondsLeft"]
        level["time"] = max(used + 5, int(round(used / (1 - level["targetShare"]))))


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
        n_cards = level.get("cards_n", 3 if level.get("difficulty", 0) < 0.5 else 4)
        want = [fams[-1]] + rng.sample(fams[:-1], min(len(fams) - 1, n_cards - 1))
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


FRAME_SIDES = 16


def round_frame(hole):
    """Rebuilds the wall round the opening with more sides: an octagon's corners reach 8 % past
    its sides, as far as a box one hole level too big spans corner to corner, so such a box
    tipped in through the corners and was swallowed without counting."""
    frame = find(hole["children"], "Cerceve")
    first = frame["children"][0]
    dist = first["position"][2]
    depth = first["scale"][2]
    outer = dist + depth / 2
    width = 2 * outer * math.tan(math.pi / FRAME_SIDES)
    parts = []
    for i in range(FRAME_SIDES):
        a = 2 * math.pi * i / FRAME_SIDES
        part = copy.deepcopy(first)
        part["name"] = "Cerceve%d" % i
        part["position"] = [round(dist * math.sin(a), 4), first["position"][1], round(dist * math.cos(a), 4)]
        part["rotation"] = [0, round(math.degrees(a), 3), 0]
        part["scale"] = [round(width, 5), first["scale"][1], depth]
        parts.append(part)
    frame["children"] = parts


def main(argv):
    if "--new-table" in argv:
        with open(TABLE, "w") as f:
            json.dump(new_table(2026), f, indent=1)
            f.write("\n")
        print("wrote", TABLE)
    with open(TABLE) as f:
        table = json.load(f)
    if "--retime" in argv:
        retime(table)
    with open(os.path.join(GAME, "scenes", "level01.json")) as f:
        base = json.load(f)
    wire_common(base["objects"], {})
    files, templates, materials = {}, {}, {"gol_su": {"color": [0.25, 0.55, 0.85, 1]}}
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
                start = start_of(rects)
                try:
                    placed_groups = place_groups(level, rects, start, random.Random("%d/%d/%d" % (table["seed"], n, a["w"])), templates)
                    break
                except RuntimeError as e:
                    if a["w"] > 60:
                        raise
                    a["w"] += 2
                    a["d"] += 2
            build_area(objs, rects, mats)
            if a["shape"] == "halka":
                add_pond(objs, rects)
            add_scenery(objs, rects, theme, rng, mats)
            hole = find(objs, "Hole")
            hole["position"] = [start[0], 0.0, start[1]]
            round_frame(hole)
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
