#!/usr/bin/env python3
"""Renders the target-card pictures (game/textures/<kind>.png, 64 x 64 RGBA) from the models with
the game's own headless renderer, so a card shows exactly the model the level holds: one small
scene per model (camera, light, the model), drawn at 256 x 256 with a transparent background and
averaged down 4 x 4. --gallery FILE [object|scenery] draws the models side by side instead, for looking at them.
Needs a built sinkhole (build/app/sinkhole, or SINKHOLE_BIN). Standard library only.
Usage: python3 tools/genmodels/cards.py [--gallery FILE] [KIND...]
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
GAME = os.path.join(ROOT, "game")
BIN = os.environ.get("SINKHOLE_BIN", os.path.join(ROOT, "build", "app", "sinkhole"))
CARD, DRAW = 64, 256


def read_png(path):
    """RGBA8, non-interlaced PNGs as the renderer writes them: rows of (r, g, b, a)."""
    data = open(path, "rb").read()
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        n, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if tag == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            if depth != 8 or ctype != 6:
                raise ValueError("%s: not RGBA8" % path)
        elif tag == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    rows, prev, stride = [], bytearray(w * 4), w * 4
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, rows


def write_png(path, w, h, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    def chunk(tag, d):
        return struct.pack(">I", len(d)) + tag + d + struct.pack(">I", zlib.crc32(tag + d) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def downsample(w, h, rows, k):
    """Averages k x k blocks; colour weighted by alpha so the clear background does not darken edges."""
    out = []
    for y in range(h // k):
        line = bytearray()
        for x in range(w // k):
            acc = [0, 0, 0, 0]
            for dy in range(k):
                r = rows[y * k + dy]
                for dx in range(k):
                    i = (x * k + dx) * 4
                    a = r[i + 3]
                    acc[0] += r[i] * a
                    acc[1] += r[i + 1] * a
                    acc[2] += r[i + 2] * a
                    acc[3] += a
            a = acc[3]
            line += bytes([acc[0] // a, acc[1] // a, acc[2] // a, a // (k * k)] if a else [0, 0, 0, 0])
        out.append(line)
    return w // k, h // k, out


def model_object(name, pos, scale, yaw):
    return {"name": name, "position": pos, "rotation": [0, yaw, 0], "scale": [scale] * 3,
            "components": [{"type": "MeshRenderer", "fields": {"mesh": "sphere", "model": name, "castShadows": False}}]}


def scene(objects, cam_pos, pitch, fov, background):
    return {"name": "ModelCard", "settings": {}, "objects": [
        {"name": "Camera", "tag": "MainCamera", "position": cam_pos, "rotation": [pitch, 0, 0],
         "components": [{"type": "Camera", "fields": {"fieldOfView": fov, "nearClipPlane": 0.1, "farClipPlane": 100,
                                                      "backgroundColor": background}}]},
        {"name": "Gunes", "rotation": [50, -30, 0], "components": [{"type": "Light", "fields": {
            "intensity": 1.25, "contactShadows": False}}]}] + objects}


def render(doc, w, h, out_png):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "card.json")
        with open(path, "w") as f:
            json.dump(doc, f)
        subprocess.run([BIN, "--headless", "--game", GAME, "--scene-file", path, "--frames", "2",
                        "--screen", "%dx%d" % (w, h), "--screenshot", out_png, "--log", os.path.join(tmp, "log.txt"),
                        "--data-dir", tmp], check=True, stdout=subprocess.DEVNULL)


def card(name, entry):
    sx, sy, sz = entry["size"]
    # The camera looks down at the model from the front, as the level's camera does, from far
    # enough that the model's bounding sphere fills the picture.
    r = 0.5 * (sx * sx + sy * sy + sz * sz) ** 0.5
    dist = r * 1.75
    import math
    pitch = 30
    cam = [0, dist * math.sin(math.radians(pitch)), -dist * math.cos(math.radians(pitch))]
    doc = scene([model_object(name, [0, 0, 0], 1, 0)], cam, pitch, 60, [0, 0, 0, 0])
    with tempfile.TemporaryDirectory() as tmp:
        big = os.path.join(tmp, "big.png")
        render(doc, DRAW, DRAW, big)
        w, h, rows = downsample(*read_png(big), DRAW // CARD)
    write_png(os.path.join(GAME, "textures", name + ".png"), w, h, rows)


def gallery(catalogue, out_png, kind):
    objs = []
    names = sorted(n for n in catalogue if catalogue[n]["kind"] == kind)
    per_row = 4
    for k, name in enumerate(names):
        e = catalogue[name]
        x, z = (k % per_row - per_row / 2 + 0.5) * 2.6, (k // per_row) * 2.6
        s = 1.6 / max(e["size"]) if kind == "object" else 2.0 / max(e["size"])
        y = e["size"][1] * s / 2 if kind == "object" else 0
        objs.append(model_object(name, [x, y, z], s, 0))
    doc = scene(objs, [0, 8, -8], 40, 60, "#8fc3e8")
    doc["objects"].append({"name": "Floor", "position": [0, 0, 4], "scale": [4, 1, 2],
                           "components": [{"type": "MeshRenderer", "fields": {"mesh": "plane"}}]})
    render(doc, 1400, 1000, out_png)


def main(argv):
    with open(os.path.join(GAME, "models", "models.json")) as f:
        catalogue = json.load(f)
    if argv[:1] == ["--gallery"]:
        gallery(catalogue, argv[1], argv[2] if len(argv) > 2 else "object")
        return 0
    kinds = argv or [n for n, e in catalogue.items() if e["kind"] == "object"]
    for name in kinds:
        card(name, catalogue[name])
        print("card", name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
