#!/usr/bin/env python3
"""Writes the game's models (game/models/<name>.glb) and their catalogue game/models/models.json:
each model's size, triangle count and collider shapes. Objects to swallow are normalised like the
primitive they replace: centred on their box, their footprint inside a circle of diameter 1
(a ball's width, a box's diagonal), so a template's uniform scale is the size that must pass the
hole's round opening, whichever way the object is turned. Scenery stands on its origin, in metres.
Colliders are given in the engine's space (Z mirrored from glTF's), for a scale of 1.
Deterministic. Standard library only. Usage: python3 tools/genmodels/genmodels.py [--check]
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from meshkit import (Mesh, blob, box, cylinder, extrude, glb, hash01, lathe, png_bytes, sphere, tube)  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "game", "models")


def rgb(h):
    return (int(h[1:3], 16) / 255, int(h[3:5], 16) / 255, int(h[5:7], 16) / 255)


def shade(c, k):
    return tuple(max(0.0, min(1.0, v * k)) for v in c)


def sph(c, r):
    return {"type": "SphereCollider", "center": c, "radius": r}


def boxc(c, size):
    return {"type": "BoxCollider", "center": c, "size": size}


def axial(kind, c, r, h, d=1):
    return {"type": kind, "center": c, "radius": r, "height": h, "direction": d}


def leaf(base, length, width, colour, yaw=0, pitch=25):
    """A flat diamond leaf with a fold along its middle."""
    m = Mesh()
    tip, l, r, mid = (0, 0, length), (-width / 2, 0.02, length * 0.45), (width / 2, 0.02, length * 0.45), (0, -0.01, length * 0.5)
    o = (0, 1, 0)
    m.tri(((0, 0, 0), l, mid), colour, outward=o)
    m.tri(((0, 0, 0), mid, r), shade(colour, 0.85), outward=o)
    m.tri((l, tip, mid), colour, outward=o)
    m.tri((mid, tip, r), shade(colour, 0.85), outward=o)
    both = Mesh().extend(m).extend(Mesh().extend(m).map(lambda p: (p[0], p[1] - 0.004, p[2]), lambda n: (-n[0], -n[1], -n[2])))
    # The underside faces down: flip its triangles' order to match.
    under = Mesh()
    under.tris = [((ps[0], ps[2], ps[1]), (ns[0], ns[2], ns[1]), uv, c) for ps, ns, uv, c in both.tris[len(m.tris):]]
    both.tris = both.tris[:len(m.tris)] + under.tris
    return both.rotate("x", -pitch).rotate("y", yaw).translate(base)


def stem(points, r, colour, seg=5):
    return tube(points, lambda k: r, seg, lambda k, j: colour, smooth=True)


# ---------------------------------------------------------------- objects to swallow

RED = rgb("#d81e1e")
GREEN_LEAF = rgb("#3fae3a")
BROWN = rgb("#6b4423")


def elma():
    prof = [(0, 0.06), (0.16, 0.0), (0.34, 0.04), (0.46, 0.18), (0.5, 0.38), (0.48, 0.58), (0.4, 0.76), (0.26, 0.86),
            (0.12, 0.82), (0, 0.74)]
    body = lathe(prof, 18, lambda i, j: shade(RED, 1.0 - 0.04 * (j % 2) + (0.05 if i > 6 else 0)))
    m = body.extend(stem([(0, 0.72, 0), (0.02, 0.86, 0), (0.05, 1.0, 0)], 0.03, BROWN))
    m.extend(leaf((0.05, 0.9, 0), 0.3, 0.16, GREEN_LEAF, yaw=70, pitch=15))
    return m, [sph((0, 0.5, 0), 0.5)]


def kiraz():
    dark = rgb("#b3101c")
    m = Mesh()
    for x, lean in ((-0.25, -1), (0.25, 1)):
        m.extend(sphere((x, 0.25, 0), 0.25, 10, 6, lambda i, j: shade(dark, 1.05 if i > 4 else 1.0), squash=(1, 0.92, 1)))
        m.extend(stem([(x, 0.45, 0), (x * 0.7, 0.7, 0), (x * 0.3, 0.9, 0.0), (0.02, 1.02, 0)], 0.025, rgb("#5a8f2a")))
    m.extend(leaf((0.02, 1.02, 0), 0.28, 0.14, GREEN_LEAF, yaw=100, pitch=10))
    return m, [axial("CapsuleCollider", (0, 0.25, 0), 0.25, 1.0, 0)]


def karpuz():
    dark, light = rgb("#1f6b2a"), rgb("#6dbb4a")
    prof = [(0.45 * math.sin(math.pi * k / 8), -0.5 * math.cos(math.pi * k / 8)) for k in range(9)]
    def col(i, j):
        wave = math.sin(2 * math.pi * (j + 0.5) / 24 * 6)
        return dark if wave > -0.1 else light
    body = lathe(prof, 24, col).rotate("z", 90)
    return body, [sph((0, 0, 0), 0.48)]


def portakal():
    orange = rgb("#f28c12")
    prof = [(0.5 * math.sin(math.pi * k / 9), 0.46 - 0.46 * math.cos(math.pi * k / 9)) for k in range(10)]
    body = lathe(prof, 16, lambda i, j: shade(orange, 1.0 + 0.03 * (i > 6)))
    body.extend(stem([(0, 0.9, 0), (0.01, 0.99, 0)], 0.03, BROWN))
    body.extend(leaf((0.01, 0.96, 0), 0.26, 0.14, GREEN_LEAF, yaw=40, pitch=20))
    return body, [sph((0, 0.48, 0), 0.48)]


def balkabagi():
    orange = rgb("#ec7a12")
    prof = [(0, 0.05), (0.22, 0.0), (0.4, 0.07), (0.5, 0.24), (0.5, 0.48), (0.42, 0.7), (0.24, 0.8), (0.1, 0.76), (0, 0.72)]
    rib = lambda j, t: 0.86 + 0.14 * abs(math.cos(4 * t))
    body = lathe(prof, 24, lambda i, j: shade(orange, 0.8 + 0.2 * abs(math.cos(4 * 2 * math.pi * (j + 0.5) / 24))), rmod=rib)
    body.extend(tube([(0, 0.72, 0), (0.02, 0.86, 0), (0.08, 0.94, 0)], lambda k: 0.06 - 0.012 * k, 6,
                     lambda k, j: rgb("#5e7a22")))
    return body, [sph((0, 0.45, 0), 0.47)]


def pasta():
    sponge, cream, top, berry = rgb("#f3cf86"), rgb("#fff4e8"), rgb("#f48fb1"), rgb("#d81b3c")
    # A wedge pointing back (-Z), its round end facing the camera.
    half = math.radians(26)
    arc = [(math.sin(-half + 2 * half * k / 6), math.cos(-half + 2 * half * k / 6)) for k in range(7)]
    poly = [(0.0, -0.0)] + [(x, z) for x, z in arc]
    poly = [(x, z - 0.5) for x, z in poly]
    m = Mesh()
    layers = [(0.0, 0.16, sponge), (0.16, 0.22, cream), (0.22, 0.38, sponge), (0.38, 0.46, top)]
    for y0, y1, c in layers:
        m.extend(extrude(poly, y0, y1, c, top if y1 >= 0.46 else c))
    m.extend(sphere((0, 0.52, 0.22), 0.07, 10, 6, berry))
    m.extend(stem([(0, 0.58, 0.22), (0.02, 0.66, 0.2)], 0.012, rgb("#4c7a22"), 4))
    lo, hi = m.bounds()
    return m, [boxc(((lo[0] + hi[0]) / 2, 0.23, (lo[2] + hi[2]) / 2), (hi[0] - lo[0], 0.46, hi[2] - lo[2]))]


def hediye():
    paper, ribbon = rgb("#2f7fe0"), rgb("#ffd23f")
    m = box((0, 0.38, 0), (1.0, 0.76, 1.0), paper)
    m.extend(box((0, 0.38, 0), (1.02, 0.77, 0.18), ribbon))
    m.extend(box((0, 0.38, 0), (0.18, 0.77, 1.02), ribbon))
    for s in (-1, 1):
        m.extend(sphere((0, 0, 0), 0.14, 10, 6, ribbon, squash=(1.4, 0.6, 0.8)).rotate("z", 25 * s).translate((0.17 * s, 0.84, 0)))
    m.extend(sphere((0, 0.82, 0), 0.08, 8, 6, shade(ribbon, 0.9)))
    return m, [boxc((0, 0.38, 0), (1.0, 0.76, 1.0))]


def seker():
    face, edge = rgb("#fbfaf6"), rgb("#d6dbe6")
    m = Mesh()
    b, h = 0.5, 0.42  # half size, half size of the flat faces (the rest is bevel)
    # Faces, edge bevels and corner triangles of a chamfered cube.
    for axis in range(3):
        for s in (-1, 1):
            def P(u, v):
                p = [0, 0, 0]
                p[axis] = s * b
                p[(axis + 1) % 3] = u
                p[(axis + 2) % 3] = v
                return tuple(p)
            n = [0, 0, 0]
            n[axis] = s
            m.quad(P(-h, -h), P(h, -h), P(h, h), P(-h, h), shade(face, 1 - 0.02 * axis), tuple(n))
    corners = [(x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
    for axis in range(3):
        for s1 in (-1, 1):
            for s2 in (-1, 1):
                a1, a2 = (axis + 1) % 3, (axis + 2) % 3
                def Q(t, which):
                    p = [0, 0, 0]
                    p[axis] = t
                    p[a1] = s1 * (b if which == 0 else h)
                    p[a2] = s2 * (h if which == 0 else b)
                    return tuple(p)
                o = [0, 0, 0]
                o[a1], o[a2] = s1, s2
                m.quad(Q(-h, 0), Q(h, 0), Q(h, 1), Q(-h, 1), edge, tuple(o))
    for x, y, z in corners:
        m.tri(((x * b, y * h, z * h), (x * h, y * b, z * h), (x * h, y * h, z * b)), edge, outward=(x, y, z))
    m = m.translate((0, 0.5, 0))
    return m, [boxc((0, 0.5, 0), (1, 1, 1))]


def uzum():
    purple = rgb("#6a2c91")
    m = Mesh()
    rows = [(0.78, 1, 0.0), (0.64, 5, 0.22), (0.5, 6, 0.27), (0.36, 5, 0.2), (0.22, 3, 0.12), (0.1, 1, 0.0)]
    k = 0
    for y, n, r in rows:
        for i in range(n):
            a = 2 * math.pi * i / max(n, 1) + y * 3
            c = (r * math.cos(a), y, r * math.sin(a))
            m.extend(sphere(c, 0.13, 6, 4, shade(purple, 0.88 + 0.24 * hash01(7, k))))
            k += 1
    m.extend(stem([(0, 0.86, 0), (0.03, 0.98, 0), (0.1, 1.04, 0)], 0.03, rgb("#6a8a2a")))
    m.extend(leaf((0.06, 1.0, 0), 0.32, 0.2, GREEN_LEAF, yaw=-60, pitch=10))
    return m, [axial("CapsuleCollider", (0, 0.48, 0), 0.365, 0.98)]


def cilek():
    prof = [(0, 0.0), (0.14, 0.08), (0.3, 0.28), (0.42, 0.52), (0.46, 0.7), (0.4, 0.84), (0.24, 0.9), (0, 0.9)]
    body = lathe(prof, 16, lambda i, j: (1, 1, 1), uv=True)
    m = body
    green = rgb("#2f9a34")
    for i in range(6):
        m.extend(leaf((0, 0.95, 0), 0.36, 0.16, green, yaw=60 * i + 15, pitch=-4))
    m.extend(stem([(0, 0.94, 0), (0.01, 1.06, 0)], 0.03, green))
    return m, [axial("CapsuleCollider", (0, 0.5, 0), 0.46, 1.0)]


def strawberry_texture():
    red, seed = (214, 30, 45, 255), (250, 220, 90, 255)
    def px(x, y):
        if y < 3:
            return (255, 255, 255, 255)  # the corner untextured triangles sample
        cx, cy = (x % 8) - 4 + (2 if (y // 8) % 2 else 0), (y % 8) - 4
        return seed if cx * cx + cy * cy <= 1 else red
    return png_bytes(32, 32, px)


def muz():
    yellow, tip = rgb("#f7d538"), rgb("#5b3a1a")
    path = []
    for k in range(13):
        t = k / 12
        a = math.radians(-50 + 100 * t)
        path.append((0.62 * math.sin(a), 0.62 * (1 - math.cos(a)), 0))
    radius = lambda k: 0.02 + 0.11 * math.sin(math.pi * min(1, max(0, (k - 0.3) / 11.4))) ** 0.6
    col = lambda k, j: tip if k in (0, 11) else (shade(yellow, 0.9) if j % 2 else yellow)
    m = tube(path, radius, 5, col, smooth=False)
    m.extend(stem([path[-1], (path[-1][0] + 0.06, path[-1][1] + 0.02, 0)], 0.025, rgb("#8a7a2a"), 4))
    lo, hi = m.bounds()
    y = lo[1] + 0.12
    return m, [axial("CapsuleCollider", (0, y + 0.06, 0), 0.13, 0.95, 0)]


def armut():
    pear = rgb("#b5c93a")
    prof = [(0, 0.0), (0.18, 0.02), (0.36, 0.09), (0.5, 0.26), (0.46, 0.44), (0.32, 0.6), (0.24, 0.76), (0.2, 0.9),
            (0.12, 1.0), (0, 1.02)]
    body = lathe(prof, 16, lambda i, j: shade(pear, 1.0 if i < 5 else 1.06))
    body.extend(stem([(0, 1.0, 0), (0.03, 1.12, 0), (0.07, 1.18, 0)], 0.025, BROWN))
    body.extend(leaf((0.04, 1.12, 0), 0.26, 0.13, GREEN_LEAF, yaw=60, pitch=20))
    return body, [axial("CapsuleCollider", (0, 0.52, 0), 0.5, 1.04)]


def limon():
    lemon = rgb("#f9e02b")
    prof = [(0, -0.5), (0.08, -0.44), (0.26, -0.32), (0.35, -0.14), (0.37, 0.0), (0.35, 0.14), (0.26, 0.32),
            (0.08, 0.44), (0, 0.5)]
    body = lathe(prof, 14, lambda i, j: shade(lemon, 1 - 0.05 * (j % 2))).rotate("z", 90)
    return body, [axial("CapsuleCollider", (0, 0, 0), 0.37, 1.0, 0)]


def simit():
    crust, sesame = rgb("#b86a2b"), rgb("#f3e1b0")
    R, r, seg, rings = 0.38, 0.12, 22, 8
    P = [[((R + r * math.cos(2 * math.pi * i / rings)) * math.cos(2 * math.pi * j / seg), r * math.sin(2 * math.pi * i / rings) * 0.9,
           (R + r * math.cos(2 * math.pi * i / rings)) * math.sin(2 * math.pi * j / seg)) for j in range(seg)] for i in range(rings + 1)]
    from meshkit import grid
    def outward(i, j):
        t = 2 * math.pi * (j + 0.5) / seg
        c = (R * math.cos(t), 0, R * math.sin(t))
        p = P[i][j]
        return (p[0] - c[0], p[1] - c[1], p[2] - c[2])
    def col(i, j):
        top = math.sin(2 * math.pi * (i + 0.5) / rings) > -0.2
        return sesame if top and hash01(3, i, j) > 0.8 else shade(crust, 1.0 + 0.08 * top)
    m = grid(P, col, True, outward)
    return m, [axial("CylinderCollider", (0, 0, 0), 0.5, 0.22)]


def kupkek():
    paper, paper2, frost, berry = rgb("#7cc6f0"), rgb("#e9f6fd"), rgb("#f7a8c8"), rgb("#d81b3c")
    cup = lathe([(0, 0), (0.34, 0), (0.34, 0.0), (0.44, 0.42)], 20, lambda i, j: paper if j % 2 else paper2, smooth=False,
                rmod=lambda j, t: 1 + 0.03 * (j % 2))
    m = cup
    ys = [(0.42, 0.48), (0.54, 0.38), (0.66, 0.26), (0.76, 0.14)]
    for k, (y, rr) in enumerate(ys):
        m.extend(sphere((0, y, 0), rr, 12, 4, shade(frost, 1.0 + 0.04 * k), squash=(1, 0.45, 1)))
    m.extend(sphere((0, 0.86, 0), 0.08, 10, 6, berry))
    return m, [axial("CylinderCollider", (0, 0.43, 0), 0.48, 0.86)]


def dondurma():
    cone, dark, scoop1, scoop2 = rgb("#e0a458"), rgb("#b57a35"), rgb("#f6b3c7"), rgb("#a8e6c1")
    prof = [(0, 0.0), (0.3, 0.7), (0.3, 0.7), (0, 0.7)]
    m = lathe(prof[:2], 12, lambda i, j: cone if j % 2 else dark, smooth=False)
    m.extend(lathe(prof[2:], 12, lambda i, j: dark, smooth=False))
    m.extend(sphere((0, 0.78, 0), 0.3, 12, 6, scoop1))
    m.extend(sphere((0, 1.05, 0), 0.24, 12, 6, scoop2))
    m.extend(sphere((0, 1.3, 0), 0.06, 8, 5, rgb("#d81b3c")))
    return m, [axial("CapsuleCollider", (0, 0.68, 0), 0.3, 1.36)]


OBJECTS = {"elma": elma, "kiraz": kiraz, "karpuz": karpuz, "portakal": portakal, "balkabagi": balkabagi,
           "pasta": pasta, "hediye": hediye, "seker": seker, "uzum": uzum, "cilek": cilek, "muz": muz,
           "armut": armut, "limon": limon, "simit": simit, "kupkek": kupkek, "dondurma": dondurma}
TEXTURES = {"cilek": strawberry_texture}


# ---------------------------------------------------------------- scenery (metres, standing on y = 0)

WOOD, DARKWOOD, LEAVES = rgb("#8a5a33"), rgb("#5c3b20"), rgb("#4d9a3a")


def tree():
    m = cylinder((0, 0, 0), 0.18, 1.6, 7, WOOD, r_top=0.12)
    for k, (c, r) in enumerate((((0, 2.2, 0), 1.0), ((0.5, 1.8, 0.2), 0.7), ((-0.45, 1.9, -0.2), 0.72), ((0, 2.9, 0), 0.62))):
        m.extend(blob(c, r, lambda f, p, k=k: shade(LEAVES, 0.85 + 0.3 * hash01(k, f)), seed=k + 1))
    return m, [axial("CylinderCollider", (0, 0.8, 0), 0.18, 1.6), sph((0, 2.3, 0), 0.95)]


def pine():
    green = rgb("#2e7a45")
    m = cylinder((0, 0, 0), 0.16, 0.8, 6, WOOD)
    for k, (y, r, h) in enumerate(((0.6, 1.1, 1.4), (1.4, 0.85, 1.2), (2.1, 0.6, 1.0))):
        m.extend(lathe([(0, y), (r, y), (r, y), (0, y + h)][1:], 9, lambda i, j, k=k: shade(green, 0.85 + 0.1 * (j % 2) + 0.05 * k),
                       smooth=False))
        m.extend(lathe([(0, y), (r, y)], 9, lambda i, j: shade(green, 0.6), smooth=False))
    return m, [axial("CylinderCollider", (0, 1.3, 0), 0.75, 2.6)]


def fence():
    white = rgb("#f2efe6")
    m = Mesh()
    for x in (-0.95, 0.0, 0.95):
        m.extend(box((x, 0.5, 0), (0.1, 1.0, 0.1), white))
        m.extend(lathe([(0.07, 1.0), (0.0, 1.1)], 4, lambda i, j: white, smooth=False).rotate("y", 45).translate((x, 0, 0)))
    for y in (0.35, 0.75):
        m.extend(box((0, y, 0.07), (2.0, 0.1, 0.04), shade(white, 0.95)))
    return m, [boxc((0, 0.55, 0), (2.0, 1.1, 0.14))]


def bench():
    legs = rgb("#3b3b40")
    m = Mesh()
    for z in (-0.15, 0.0, 0.15):
        m.extend(box((0, 0.45, z), (1.6, 0.05, 0.12), shade(WOOD, 1 + z)))
    for y in (0.65, 0.82):
        m.extend(box((0, y, 0.28), (1.6, 0.12, 0.04), WOOD))
    for x in (-0.7, 0.7):
        m.extend(box((x, 0.22, -0.12), (0.06, 0.45, 0.06), legs))
        m.extend(box((x, 0.45, 0.26), (0.06, 0.9, 0.06), legs))
    return m, [boxc((0, 0.45, 0.05), (1.6, 0.9, 0.5))]


def rock():
    grey = rgb("#8d8f94")
    m = blob((0, 0.32, 0), 0.6, lambda f, p: shade(grey, 0.85 + 0.25 * hash01(9, f)), seed=11, bumps=0.3,
             squash=(1.2, 0.65, 1.0))
    lo, hi = m.bounds()
    m = m.translate((0, -lo[1], 0))
    lo, hi = m.bounds()
    # A box a little inside the lumps.
    return m, [boxc(((lo[0] + hi[0]) / 2, hi[1] * 0.45, (lo[2] + hi[2]) / 2),
                    ((hi[0] - lo[0]) * 0.8, hi[1] * 0.9, (hi[2] - lo[2]) * 0.8))]


def lamp():
    pole, glass = rgb("#2d3340"), rgb("#ffe9a0")
    m = cylinder((0, 0, 0), 0.16, 0.25, 8, pole)
    m.extend(cylinder((0, 0.25, 0), 0.06, 2.6, 8, pole))
    m.extend(cylinder((0, 2.85, 0), 0.12, 0.05, 8, pole, r_top=0.2))
    m.extend(lathe([(0.2, 2.9), (0.24, 3.25)], 6, lambda i, j: glass, smooth=False))
    m.extend(lathe([(0.24, 3.25), (0.3, 3.3), (0.3, 3.3), (0, 3.55)][0:2], 6, lambda i, j: pole, smooth=False))
    m.extend(lathe([(0.3, 3.3), (0, 3.55)], 6, lambda i, j: pole, smooth=False))
    m.extend(lathe([(0, 2.9), (0.2, 2.9)], 6, lambda i, j: glass, smooth=False))
    return m, [axial("CylinderCollider", (0, 1.5, 0), 0.16, 3.0)]


def parasol():
    red, white = rgb("#e63b3b"), rgb("#f8f4ea")
    m = cylinder((0, 0, 0), 0.04, 2.2, 6, rgb("#c9c2b5"))
    m.extend(lathe([(1.2, 1.9), (0, 2.35)], 12, lambda i, j: red if j % 2 else white, smooth=False))
    m.extend(lathe([(0, 1.9), (1.2, 1.9)], 12, lambda i, j: shade(red if j % 2 else white, 0.7), smooth=False))
    return m, [axial("CylinderCollider", (0, 1.1, 0), 0.06, 2.2), axial("CylinderCollider", (0, 2.12, 0), 1.15, 0.44)]


def snowman():
    snow, coal, carrot = rgb("#f7fbff"), rgb("#222222"), rgb("#f07b1d")
    m = sphere((0, 0.45, 0), 0.5, 14, 8, snow)
    m.extend(sphere((0, 1.12, 0), 0.36, 12, 7, snow))
    m.extend(sphere((0, 1.62, 0), 0.26, 12, 7, snow))
    m.extend(lathe([(0.06, 0), (0, 0.28)], 6, lambda i, j: carrot, smooth=False).rotate("x", 90).translate((0, 1.62, 0.22)))
    for x in (-0.09, 0.09):
        m.extend(sphere((x, 1.7, 0.22), 0.035, 6, 4, coal))
    for y in (1.0, 1.15, 1.3):
        m.extend(sphere((0, y, 0.34 - abs(y - 1.15) * 0.3), 0.035, 6, 4, coal))
    m.extend(cylinder((0, 1.82, 0), 0.28, 0.04, 10, coal))
    m.extend(cylinder((0, 1.84, 0), 0.17, 0.3, 10, coal))
    for s in (-1, 1):
        m.extend(stem([(0.3 * s, 1.15, 0), (0.6 * s, 1.35, 0), (0.72 * s, 1.5, 0)], 0.03, DARKWOOD, 4))
    return m, [sph((0, 0.45, 0), 0.5), sph((0, 1.12, 0), 0.36), sph((0, 1.62, 0), 0.26)]


def bush():
    m = Mesh()
    for k, (c, r) in enumerate((((0, 0.45, 0), 0.55), ((0.45, 0.35, 0.1), 0.4), ((-0.42, 0.35, -0.05), 0.42))):
        m.extend(blob(c, r, lambda f, p, k=k: shade(rgb("#3f8f36"), 0.8 + 0.35 * hash01(5, k, f)), seed=20 + k))
    lo, _ = m.bounds()
    return m.translate((0, -lo[1], 0)), [sph((0, 0.55, 0), 0.55)]


def flowers():
    m = Mesh()
    colours = [rgb("#e63b5a"), rgb("#ffd23f"), rgb("#ffffff"), rgb("#b05be0"), rgb("#ff8a3d")]
    for k in range(7):
        a = 2 * math.pi * k / 7 + 0.4
        r = 0.12 + 0.22 * hash01(2, k)
        x, z = r * math.cos(a), r * math.sin(a)
        h = 0.35 + 0.2 * hash01(4, k)
        m.extend(stem([(x, 0, z), (x * 1.1, h * 0.5, z * 1.1), (x * 1.2, h, z * 1.2)], 0.015, rgb("#3f8f36"), 4))
        c = colours[k % len(colours)]
        m.extend(sphere((x * 1.2, h, z * 1.2), 0.09, 7, 3, c, squash=(1, 0.45, 1)))
        m.extend(sphere((x * 1.2, h + 0.025, z * 1.2), 0.03, 5, 3, rgb("#f5b700")))
        m.extend(leaf((x * 1.1, h * 0.4, z * 1.1), 0.14, 0.07, rgb("#4caf50"), yaw=math.degrees(a), pitch=30))
    return m, [axial("CylinderCollider", (0, 0.25, 0), 0.4, 0.5)]


def stall():
    red, white, table = rgb("#d93a3a"), rgb("#f8f4ea"), rgb("#a8713f")
    m = box((0, 0.45, 0), (2.2, 0.9, 1.0), table, faces={"+y": shade(table, 1.15)})
    for x in (-1.05, 1.05):
        for z in (-0.45, 0.45):
            m.extend(box((x, 1.2, z), (0.08, 2.4 if z < 0 else 1.9, 0.08), DARKWOOD))
    # Striped awning sloping to the front (+Z).
    for k in range(8):
        x0 = -1.2 + 2.4 * k / 8
        x1 = -1.2 + 2.4 * (k + 1) / 8
        c = red if k % 2 == 0 else white
        a, b, cc, d = (x0, 2.45, -0.55), (x1, 2.45, -0.55), (x1, 1.95, 0.7), (x0, 1.95, 0.7)
        m.quad(a, b, cc, d, c, (0, 1, 0.4))
        m.quad(a, d, cc, b, shade(c, 0.7), (0, -1, -0.4))
    fruit = [rgb("#d81e1e"), rgb("#f28c12"), rgb("#f9e02b"), rgb("#6dbb4a")]
    for k in range(8):
        x = -0.85 + 1.7 * (k % 4) / 3
        z = -0.2 if k < 4 else 0.2
        m.extend(sphere((x, 0.99, z), 0.1, 8, 5, fruit[(k + k // 4) % 4]))
    return m, [boxc((0, 0.45, 0), (2.2, 0.9, 1.0))]


def blanket():
    red, white = rgb("#d9363e"), rgb("#fbf3e4")
    m = Mesh()
    n, s = 8, 2.0 / 8
    for i in range(n):
        for j in range(n):
            x0, z0 = -1 + i * s, -1 + j * s
            c = red if (i + j) % 2 == 0 else white
            if (i % 2) != (j % 2) and (i + j) % 4 == 1:
                c = shade(red, 0.75)
            m.quad((x0, 0.02, z0), (x0 + s, 0.02, z0), (x0 + s, 0.02, z0 + s), (x0, 0.02, z0 + s), c, (0, 1, 0))
    m.extend(box((0, 0.009, 0), (2.0, 0.018, 2.0), shade(red, 0.8)))
    # A basket on one corner.
    m.extend(cylinder((0.55, 0.02, 0.5), 0.25, 0.28, 10, rgb("#b98245"), top=rgb("#7a5128"), r_top=0.3))
    m.extend(tube([(0.27, 0.3, 0.5), (0.55, 0.58, 0.5), (0.83, 0.3, 0.5)], lambda k: 0.02, 4, lambda k, j: rgb("#7a5128")))
    return m, [boxc((0, 0.01, 0), (2.0, 0.02, 2.0))]


SCENERY = {"tree": tree, "pine": pine, "fence": fence, "bench": bench, "rock": rock, "lamp": lamp, "parasol": parasol,
           "snowman": snowman, "bush": bush, "flowers": flowers, "stall": stall, "blanket": blanket}


# ---------------------------------------------------------------- normalising and writing

def transform_collider(c, t, s):
    out = dict(c)
    x, y, z = c["center"]
    # Into the engine's space: Z mirrored.
    out["center"] = [round((x + t[0]) * s, 4), round((y + t[1]) * s, 4), round(-(z + t[2]) * s, 4)]
    for k in ("radius", "height"):
        if k in out:
            out[k] = round(out[k] * s, 4)
    if "size" in out:
        out["size"] = [round(v * s, 4) for v in out["size"]]
    return out


def build(name, fn, scenery):
    mesh, colliders = fn()
    lo, hi = mesh.bounds()
    if scenery:
        t, s = (-(lo[0] + hi[0]) / 2, -lo[1], -(lo[2] + hi[2]) / 2), 1.0
    else:
        # Sized by the footprint's circle (what must pass a round opening at any turn): a
        # box's diagonal, a banana's length, a ball's width.
        t = tuple(-(lo[k] + hi[k]) / 2 for k in range(3))
        reach = max(math.hypot(p[0] + t[0], p[2] + t[2]) for tri in mesh.tris for p in tri[0])
        s = 0.5 / reach
    mesh = mesh.translate(t).scale(s)
    lo, hi = mesh.bounds()
    tex = TEXTURES.get(name)
    data, tris = glb(mesh, tex() if tex else None, name)
    entry = {"kind": "scenery" if scenery else "object", "triangles": tris,
             "size": [round(hi[k] - lo[k], 4) for k in range(3)],
             "colliders": [transform_collider(c, t, s) for c in colliders]}
    return data, entry


def main(argv):
    os.makedirs(OUT, exist_ok=True)
    catalogue = {}
    outputs = {}
    for group, scenery in ((OBJECTS, False), (SCENERY, True)):
        for name, fn in group.items():
            data, entry = build(name, fn, scenery)
            outputs[name + ".glb"] = data
            catalogue[name] = entry
    text = json.dumps(catalogue, indent=1, sort_keys=True) + "\n"
    if "--check" in argv:
        stale = [n for n, d in outputs.items() if not os.path.exists(os.path.join(OUT, n)) or open(os.path.join(OUT, n), "rb").read() != d]
        path = os.path.join(OUT, "models.json")
        if not os.path.exists(path) or open(path).read() != text:
            stale.append("models.json")
        print("stale: " + " ".join(stale) if stale else "models up to date")
        return 1 if stale else 0
    for n, d in outputs.items():
        with open(os.path.join(OUT, n), "wb") as f:
            f.write(d)
    with open(os.path.join(OUT, "models.json"), "w") as f:
        f.write(text)
    for name, e in catalogue.items():
        print("%-10s %-7s %5d triangles  size %s" % (name, e["kind"], e["triangles"], e["size"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
