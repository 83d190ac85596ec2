"""Small procedural mesh kit for the game's models: lathes, tubes, boxes, extrusions and blobs
built as triangle soups (each triangle its own three vertices, so colours stay sharp per face),
and a glTF 2.0 binary writer. Right-handed, +Y up, fronts face +Z, counter-clockwise fronts, as
glTF wants. Standard library only; the same calls give the same bytes.
"""
import json
import math
import struct
import zlib


def add(a, b): return (a[0] + b[0], a[1] + b[1], a[2] + b[2])
def sub(a, b): return (a[0] - b[0], a[1] - b[1], a[2] - b[2])
def mul(a, s): return (a[0] * s, a[1] * s, a[2] * s)
def dot(a, b): return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
def cross(a, b): return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    l = math.sqrt(dot(a, a))
    return (a[0] / l, a[1] / l, a[2] / l) if l > 1e-12 else (0.0, 1.0, 0.0)


def hash01(*k):
    """Deterministic pseudo-random number in [0, 1) from integers."""
    h = 2166136261
    for v in k:
        h = ((h ^ (int(v) & 0xFFFFFFFF)) * 16777619) & 0xFFFFFFFF
    h ^= h >> 13
    h = (h * 0x5bd1e995) & 0xFFFFFFFF
    return (h ^ (h >> 15)) / 4294967296.0


class Mesh:
    """Triangles: (positions, normals, uvs, colour)."""

    def __init__(self):
        self.tris = []

    def tri(self, ps, col, ns=None, uvs=None, outward=None):
        a, b, c = ps
        n = cross(sub(b, a), sub(c, a))
        if dot(n, n) < 1e-16:
            return
        if outward is not None and dot(n, outward) < 0:
            ps = (a, c, b)
            ns = (ns[0], ns[2], ns[1]) if ns else None
            uvs = (uvs[0], uvs[2], uvs[1]) if uvs else None
            n = mul(n, -1)
        fn = norm(n)
        # Untextured triangles sample the texture's top-left corner, which textures keep white.
        self.tris.append((ps, ns or (fn, fn, fn), uvs or ((0.03, 0.03),) * 3, col))

    def quad(self, a, b, c, d, col, outward):
        self.tri((a, b, c), col, outward=outward)
        self.tri((a, c, d), col, outward=outward)

    def extend(self, other):
        self.tris += other.tris
        return self

    def map(self, fp, fn):
        out = Mesh()
        out.tris = [(tuple(fp(p) for p in ps), tuple(norm(fn(n)) for n in ns), uvs, col) for ps, ns, uvs, col in self.tris]
        return out

    def translate(self, t):
        return self.map(lambda p: add(p, t), lambda n: n)

    def scale(self, s):
        sx, sy, sz = s if isinstance(s, tuple) else (s, s, s)
        return self.map(lambda p: (p[0] * sx, p[1] * sy, p[2] * sz), lambda n: (n[0] / sx, n[1] / sy, n[2] / sz))

    def rotate(self, axis, deg):
        a = math.radians(deg)
        c, s = math.cos(a), math.sin(a)
        def r(p):
            x, y, z = p
            if axis == "x": return (x, y * c - z * s, y * s + z * c)
            if axis == "y": return (x * c + z * s, y, -x * s + z * c)
            return (x * c - y * s, x * s + y * c, z)
        return self.map(r, r)

    def bounds(self):
        ps = [p for t in self.tris for p in t[0]]
        lo = tuple(min(p[i] for p in ps) for i in range(3))
        hi = tuple(max(p[i] for p in ps) for i in range(3))
        return lo, hi


def grid(P, colour, smooth, outward, wrap=True, uv=None):
    """Surface through rows of points P[i][j]; colour(i, j) per face; outward(i, j) a direction
    the face (i, j) must face; smooth normals are averaged over the grid's faces."""
    m = Mesh()
    rows, cols = len(P), len(P[0])
    jn = cols if wrap else cols - 1
    faces = []
    for i in range(rows - 1):
        for j in range(jn):
            j1 = (j + 1) % cols
            faces.append((i, j, [(i, j), (i, j1), (i + 1, j1), (i + 1, j)]))
    acc = {}
    oriented = []
    for i, j, q in faces:
        o = outward(i, j)
        for tri in ((0, 1, 2), (0, 2, 3)):
            a, b, c = (q[k] for k in tri)
            pa, pb, pc = P[a[0]][a[1]], P[b[0]][b[1]], P[c[0]][c[1]]
            n = cross(sub(pb, pa), sub(pc, pa))
            if dot(n, n) < 1e-16:
                continue
            if dot(n, o) < 0:
                b, c = c, b
                n = mul(n, -1)
            oriented.append((i, j, (a, b, c)))
            for v in (a, b, c):
                key = (v[0], v[1] % cols)
                acc[key] = add(acc.get(key, (0, 0, 0)), n)
    for i, j, (a, b, c) in oriented:
        ps = tuple(P[v[0]][v[1]] for v in (a, b, c))
        ns = tuple(norm(acc[(v[0], v[1] % cols)]) for v in (a, b, c)) if smooth else None
        uvs = tuple(uv(v[0], v[1]) for v in (a, b, c)) if uv else None
        m.tri(ps, colour(i, j), ns, uvs)
    return m


def lathe(profile, seg, colour, smooth=True, rmod=None, uv=False):
    """Revolves (r, y) points, bottom to top, about Y. rmod(j, theta) scales the radius (ribs)."""
    P = []
    for r, y in profile:
        row = []
        for j in range(seg):
            t = 2 * math.pi * j / seg
            k = rmod(j, t) if rmod else 1.0
            row.append((r * k * math.cos(t), y, r * k * math.sin(t)))
        P.append(row)

    def outward(i, j):
        (r0, y0), (r1, y1) = profile[i], profile[i + 1]
        t = 2 * math.pi * (j + 0.5) / seg
        dy, dr = y1 - y0, r1 - r0
        return (dy * math.cos(t), -dr, dy * math.sin(t))

    ys = [y for _, y in profile]
    span = (max(ys) - min(ys)) or 1
    # Textured lathes keep off the texture's top rows (white, for the untextured triangles).
    f = (lambda i, j: (j / seg, 0.15 + 0.85 * (profile[i][1] - min(ys)) / span)) if uv else None
    return grid(P, colour, smooth, outward, uv=f)


def sphere(c, r, seg=12, rings=8, colour=None, squash=(1, 1, 1), smooth=True):
    prof = [(r * math.sin(math.pi * k / rings), -r * math.cos(math.pi * k / rings)) for k in range(rings + 1)]
    col = colour if callable(colour) else (lambda i, j: colour)
    return lathe(prof, seg, col, smooth).scale(squash).translate(c)


def cylinder(c, r, h, seg=12, colour=(1, 1, 1), top=None, smooth=True, r_top=None):
    rt = r if r_top is None else r_top
    prof = [(0, 0), (r, 0), (r, 0), (rt, h), (rt, h), (0, h)]
    cap = top or colour
    # Duplicate rims give the caps their own flat normals.
    m = lathe(prof[0:2], seg, lambda i, j: colour, False)
    m.extend(lathe(prof[2:4], seg, lambda i, j: colour, smooth))
    m.extend(lathe(prof[4:6], seg, lambda i, j: cap, False))
    return m.translate(c)


def box(c, size, colour, faces=None):
    """Axis-aligned box; faces maps "+x", "-y"... to a colour of its own."""
    m = Mesh()
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
    for axis in range(3):
        for s in (-1, 1):
            n = [0, 0, 0]
            n[axis] = s
            u = [0, 0, 0]
            v = [0, 0, 0]
            u[(axis + 1) % 3] = 1
            v[(axis + 2) % 3] = 1
            h = (hx, hy, hz)
            ctr = tuple(c[k] + n[k] * h[k] for k in range(3))
            du = tuple(u[k] * h[k] for k in range(3))
            dv = tuple(v[k] * h[k] for k in range(3))
            a = sub(sub(ctr, du), dv)
            b = sub(add(ctr, du), dv)
            cc = add(add(ctr, du), dv)
            d = add(sub(ctr, du), dv)
            key = ("+" if s > 0 else "-") + "xyz"[axis]
            m.quad(a, b, cc, d, (faces or {}).get(key, colour), tuple(n))
    return m


def tube(path, radius, seg, colour, smooth=True, caps=True):
    """A tube along path points; radius(k) per point; colour(k, j) per face."""
    P = []
    frames = []
    up = (0, 1, 0)
    for k, p in enumerate(path):
        t = norm(sub(path[min(k + 1, len(path) - 1)], path[max(k - 1, 0)]))
        ref = up if abs(dot(t, up)) < 0.9 else (1, 0, 0)
        u = norm(cross(t, ref))
        v = cross(t, u)
        frames.append(p)
        r = radius(k)
        P.append([add(p, add(mul(u, r * math.cos(2 * math.pi * j / seg)), mul(v, r * math.sin(2 * math.pi * j / seg))))
                  for j in range(seg)])
    m = grid(P, colour, smooth, lambda i, j: sub(add(P[i][j], P[i + 1][(j + 1) % seg]), add(frames[i], frames[i + 1])))
    if caps:
        for k, s in ((0, -1), (len(path) - 1, 1)):
            o = sub(path[k], path[k + 1]) if k == 0 else sub(path[k], path[k - 1])
            for j in range(seg):
                m.tri((path[k], P[k][j], P[k][(j + 1) % seg]), colour(k, j), outward=o)
    return m


def extrude(poly, y0, y1, side, cap_top, cap_bottom=None):
    """A prism over a convex polygon in the XZ plane, from y0 to y1."""
    m = Mesh()
    cx = sum(p[0] for p in poly) / len(poly)
    cz = sum(p[1] for p in poly) / len(poly)
    n = len(poly)
    for k in range(n):
        a, b = poly[k], poly[(k + 1) % n]
        mid = ((a[0] + b[0]) / 2 - cx, 0, (a[1] + b[1]) / 2 - cz)
        m.quad((a[0], y0, a[1]), (b[0], y0, b[1]), (b[0], y1, b[1]), (a[0], y1, a[1]),
               side(k) if callable(side) else side, mid)
    for k in range(1, n - 1):
        for y, col, o in ((y1, cap_top, (0, 1, 0)), (y0, cap_bottom or side if not callable(side) else cap_top, (0, -1, 0))):
            m.tri(((poly[0][0], y, poly[0][1]), (poly[k][0], y, poly[k][1]), (poly[k + 1][0], y, poly[k + 1][1])), col,
                  outward=o)
    return m


def blob(c, r, colour, seed, bumps=0.18, squash=(1, 1, 1), level=1):
    """A lumpy flat-shaded ball (icosahedron, subdivided) for crowns, bushes and rocks."""
    t = (1 + math.sqrt(5)) / 2
    vs = [norm(v) for v in [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
                            (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]]
    fs = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2), (10, 7, 6),
          (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7),
          (9, 8, 1)]
    for _ in range(level):
        cache = {}
        def mid(a, b):
            k = (min(a, b), max(a, b))
            if k not in cache:
                vs.append(norm(mul(add(vs[a], vs[b]), 0.5)))
                cache[k] = len(vs) - 1
            return cache[k]
        nf = []
        for a, b, cc in fs:
            ab, bc, ca = mid(a, b), mid(b, cc), mid(cc, a)
            nf += [(a, ab, ca), (b, bc, ab), (cc, ca, bc), (ab, bc, ca)]
        fs = nf
    pts = [mul(v, r * (1 + bumps * (hash01(seed, i) - 0.5) * 2)) for i, v in enumerate(vs)]
    pts = [(p[0] * squash[0] + c[0], p[1] * squash[1] + c[1], p[2] * squash[2] + c[2]) for p in pts]
    m = Mesh()
    for k, (a, b, cc) in enumerate(fs):
        centre = mul(add(add(pts[a], pts[b]), pts[cc]), 1 / 3)
        col = colour(k, centre) if callable(colour) else colour
        m.tri((pts[a], pts[b], pts[cc]), col, outward=sub(centre, c))
    return m


# ---------------------------------------------------------------- PNG and glTF output

def png_bytes(w, h, pixel):
    """pixel(x, y) -> (r, g, b, a) 0..255, y from the top."""
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw += bytes(pixel(x, y))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def glb(mesh, texture_png=None, name="model"):
    """One mesh, one primitive: positions, normals, colours (normalised bytes), optional
    texture coordinates and base-colour texture, 16- or 32-bit indices."""
    pos, nrm, col, uvs, idx = [], [], [], [], []
    seen = {}
    for ps, ns, uv, c in mesh.tris:
        for p, n, t in zip(ps, ns, uv):
            key = (tuple(round(v, 5) for v in p), tuple(round(v, 4) for v in n), tuple(round(v, 4) for v in t),
                   tuple(int(round(max(0, min(1, v)) * 255)) for v in (c + (1,))[:4]))
            if key not in seen:
                seen[key] = len(pos)
                pos.append(key[0])
                nrm.append(key[1])
                uvs.append(key[2])
                col.append(key[3])
            idx.append(seen[key])
    nv = len(pos)
    bin_ = bytearray()
    views, accessors = [], []

    def put(data, target, comp, count, typ, normalized=False, minmax=None):
        while len(bin_) % 4:
            bin_.append(0)
        views.append({"buffer": 0, "byteOffset": len(bin_), "byteLength": len(data), **({"target": target} if target else {})})
        bin_.extend(data)
        a = {"bufferView": len(views) - 1, "componentType": comp, "count": count, "type": typ}
        if normalized:
            a["normalized"] = True
        if minmax:
            a["min"], a["max"] = minmax
        accessors.append(a)
        return len(accessors) - 1

    lo = [min(p[i] for p in pos) for i in range(3)]
    hi = [max(p[i] for p in pos) for i in range(3)]
    attrs = {
        "POSITION": put(b"".join(struct.pack("<3f", *p) for p in pos), 34962, 5126, nv, "VEC3", minmax=(lo, hi)),
        "NORMAL": put(b"".join(struct.pack("<3f", *n) for n in nrm), 34962, 5126, nv, "VEC3"),
        "COLOR_0": put(b"".join(struct.pack("<4B", *c) for c in col), 34962, 5121, nv, "VEC4", normalized=True),
    }
    if texture_png:
        attrs["TEXCOORD_0"] = put(b"".join(struct.pack("<2f", *t) for t in uvs), 34962, 5126, nv, "VEC2")
    if nv < 65536:
        ind = put(struct.pack("<%dH" % len(idx), *idx), 34963, 5123, len(idx), "SCALAR")
    else:
        ind = put(struct.pack("<%dI" % len(idx), *idx), 34963, 5125, len(idx), "SCALAR")
    material = {"name": name, "pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 1], "metallicFactor": 0,
                                                         "roughnessFactor": 1}}
    doc = {"asset": {"version": "2.0", "generator": "sinkhole tools/genmodels"}, "scene": 0,
           "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0, "name": name}],
           "meshes": [{"name": name, "primitives": [{"attributes": attrs, "indices": ind, "material": 0, "mode": 4}]}],
           "materials": [material], "accessors": accessors, "bufferViews": views}
    if texture_png:
        while len(bin_) % 4:
            bin_.append(0)
        views.append({"buffer": 0, "byteOffset": len(bin_), "byteLength": len(texture_png)})
        bin_.extend(texture_png)
        doc["images"] = [{"bufferView": len(views) - 1, "mimeType": "image/png", "name": name}]
        doc["samplers"] = [{"magFilter": 9729, "minFilter": 9729}]
        doc["textures"] = [{"source": 0, "sampler": 0}]
        material["pbrMetallicRoughness"]["baseColorTexture"] = {"index": 0}
    while len(bin_) % 4:
        bin_.append(0)
    doc["buffers"] = [{"byteLength": len(bin_)}]
    js = json.dumps(doc, sort_keys=True, separators=(",", ":")).encode()
    while len(js) % 4:
        js += b" "
    total = 12 + 8 + len(js) + 8 + len(bin_)
    return (struct.pack("<4sII", b"glTF", 2, total) + struct.pack("<I4s", len(js), b"JSON") + js +
            struct.pack("<I4s", len(bin_), b"BIN\x00") + bytes(bin_)), len(idx) // 3
