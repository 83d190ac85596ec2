// Primitive shape generation. Triangles are wound so that the front face is the side the
// vertex normals point to; the renderer culls back faces with clockwise fronts.
#include "engine/render/Meshes.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Gathers vertices and triangles for one shape. Callers add vertices, pass their indices to Tri or
// Quad, and end with Finish. Because Tri settles the winding from the vertex normals, callers may
// list corners in either direction, but each normal must already point to the visible side.
class Builder {
public:
    MeshData data;
    // The returned index is how Tri and Quad refer to this vertex. Vertices are never merged, so
    // corners at the same position can keep different normals or texture coordinates.
    uint32_t Vertex(Vec3 p, Vec3 n, Vec2 uv) {
        data.vertices.push_back({p, n, uv});
        return static_cast<uint32_t>(data.vertices.size() - 1);
    }
    // Orders the corners so the algebraic normal agrees with the vertex normals.
    void Tri(uint32_t a, uint32_t b, uint32_t c) {
        const auto& va = data.vertices[a];
        const auto& vb = data.vertices[b];
        const auto& vc = data.vertices[c];
        // In this left-handed space the cross product points at a viewer who sees a, b, c
        // clockwise. If it opposes the summed vertex normals, swapping b and c turns the front
        // round; a zero-area triangle gives 0 and stays as passed.
        Vec3 n = Cross(vb.position - va.position, vc.position - va.position);
        if (Dot(n, va.normal + vb.normal + vc.normal) < 0) std::swap(b, c);
        data.indices.insert(data.indices.end(), {a, b, c});
    }
    // The corners must follow the outline, since the quad is split along the diagonal from a to c.
    // Out of order, the two triangles would overlap.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
    // Call it last: it moves the data out of the builder. The radius is measured from the origin,
    // not the box's centre, and a builder with no vertices keeps its default bounds and a radius
    // of 0.
    MeshData Finish() {
        if (!data.vertices.empty()) {
            Vec3 lo = data.vertices[0].position, hi = lo;
            float r = 0;
            for (auto& v : data.vertices) {
                lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
                hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
                r = std::max(r, v.position.Length());
            }
            data.bounds = {lo, hi};
            data.radius = r;
        }
        return std::move(data);
    }
};

MeshData Box() {
    Builder b;
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Each face gets four vertices of its own, 24 in all, because a corner shared by three faces
    // could not carry three flat normals.
    for (Vec3 n : normals) {
        // Two axes spanning the face.
        Vec3 u = std::fabs(n.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        // For n = (1, 0, 0), u is (0, 1, 0) and v comes out as (0, 0, 1), so with c = (0.5, 0, 0)
        // the first corner is (0.5, -0.5, -0.5).
        Vec3 v = Cross(n, u);
        Vec3 c = n * 0.5f;
        uint32_t i0 = b.Vertex(c - u * 0.5f - v * 0.5f, n, {0, 0});
        uint32_t i1 = b.Vertex(c + u * 0.5f - v * 0.5f, n, {1, 0});
        uint32_t i2 = b.Vertex(c + u * 0.5f + v * 0.5f, n, {1, 1});
        uint32_t i3 = b.Vertex(c - u * 0.5f + v * 0.5f, n, {0, 1});
        b.Quad(i0, i1, i2, i3);
    }
    return b.Finish();
}

// Latitude-longitude sphere of radius 0.5; for a capsule the hemispheres are pulled apart.
MeshData Sphere(float stretch) {
    Builder b;
    const int seg = 20, rings = 12;
    std::vector<std::vector<uint32_t>> rows;
    auto addRow = [&](float lat, float yShift, float v) {
        std::vector<uint32_t> row;
        // The last column repeats the first one's position with u = 1 instead of 0; without it the
        // final strip would run the whole texture backwards.
        for (int i = 0; i <= seg; ++i) {
            float lon = 2 * kPi * i / seg;
            Vec3 n{std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)};
            row.push_back(b.Vertex(n * 0.5f + Vec3{0, yShift, 0}, n, {float(i) / seg, v}));
        }
        rows.push_back(row);
    };
    // Total height. The v coordinate follows height rather than latitude, so a capsule's straight
    // wall gets its proper share of the texture.
    float total = 1 + stretch;
    for (int r = 0; r <= rings; ++r) {
        float lat = -kPi / 2 + kPi * r / rings;
        float shift = lat < 0 ? -stretch / 2 : stretch / 2;
        // With stretch 1 the total is 2, and the two rows lie at y = -0.5 and 0.5 with v = 0.25
        // and 0.75. The band between them is the straight wall.
        if (stretch > 0 && r == rings / 2) {
            // Equator twice: the end of the lower cap and the start of the upper one.
            addRow(0, -stretch / 2, 0.5f / total);
            addRow(0, stretch / 2, (0.5f + stretch) / total);
            continue;
        }
        float y = 0.5f * std::sin(lat) + shift;
        addRow(lat, shift, (y + total / 2) / total);
    }
    for (size_t r = 0; r + 1 < rows.size(); ++r)
        for (int i = 0; i < seg; ++i) {
            uint32_t a = rows[r][i], c = rows[r][i + 1], d = rows[r + 1][i + 1], e = rows[r + 1][i];
            // At a pole all the vertices of a row coincide, so half of each quad would have no
            // area. The first and last bands therefore emit one triangle per segment.
            if (r == 0) b.Tri(a, d, e);
            else if (r + 2 == rows.size()) b.Tri(a, c, e);
            else b.Quad(a, c, d, e);
        }
    return b.Finish();
}

// A triangle fan with its own vertices, so the edge against a side wall stays sharp. The texture
// coordinates place the circle inscribed in the unit square.
void Cap(Builder& b, float y, float radius, Vec3 n, int seg) {
    uint32_t centre = b.Vertex({0, y, 0}, n, {0.5f, 0.5f});
    std::vector<uint32_t> ring;
    for (int i = 0; i <= seg; ++i) {
        float a = 2 * kPi * i / seg;
        float x = std::sin(a), z = std::cos(a);
        ring.push_back(b.Vertex({x * radius, y, z * radius}, n, {0.5f + x * 0.5f, 0.5f + z * 0.5f}));
    }
    for (int i = 0; i < seg; ++i) b.Tri(centre, ring[i], ring[i + 1]);
}

MeshData Cylinder() {
    Builder b;
    const int seg = 32;
    std::vector<uint32_t> lo, hi;
    for (int i = 0; i <= seg; ++i) {
        float a = 2 * kPi * i / seg;
        Vec3 n{std::sin(a), 0, std::cos(a)};
        lo.push_back(b.Vertex({n.x * 0.5f, -1, n.z * 0.5f}, n, {float(i) / seg, 0}));
        hi.push_back(b.Vertex({n.x * 0.5f, 1, n.z * 0.5f}, n, {float(i) / seg, 1}));
    }
    // The wall uses 33 columns for 32 segments, the last closing the seam, and its normals are
    // horizontal; the caps below add separate rims facing up and down.
    for (int i = 0; i < seg; ++i) b.Quad(lo[i], lo[i + 1], hi[i + 1], hi[i]);
    Cap(b, 1, 0.5f, {0, 1, 0}, seg);
    Cap(b, -1, 0.5f, {0, -1, 0}, seg);
    return b.Finish();
}

MeshData Plane() {
    Builder b;
    Vec3 n{0, 1, 0};
    uint32_t a = b.Vertex({-5, 0, -5}, n, {0, 0});
    uint32_t c = b.Vertex({5, 0, -5}, n, {1, 0});
    uint32_t d = b.Vertex({5, 0, 5}, n, {1, 1});
    uint32_t e = b.Vertex({-5, 0, 5}, n, {0, 1});
    b.Quad(a, c, d, e);
    return b.Finish();
}

MeshData Disc() {
    Builder b;
    // The diameter is 1, so a caller wanting world radius R scales by 2R, as the hole pass does
    // for its opening.
    Cap(b, 0, 0.5f, {0, 1, 0}, 48);
    return b.Finish();
}

MeshData QuadMesh() {
    Builder b;
    // Seen from the -Z side, +X lies to the right, so u growing with x shows a picture unmirrored.
    Vec3 n{0, 0, -1};
    uint32_t a = b.Vertex({-0.5f, -0.5f, 0}, n, {0, 0});
    uint32_t c = b.Vertex({0.5f, -0.5f, 0}, n, {1, 0});
    uint32_t d = b.Vertex({0.5f, 0.5f, 0}, n, {1, 1});
    uint32_t e = b.Vertex({-0.5f, 0.5f, 0}, n, {0, 1});
    b.Quad(a, c, d, e);
    return b.Finish();
}

}  // namespace

MeshData BuildMesh(MeshKind kind) {
    switch (kind) {
        case MeshKind::Box: return Box();
        case MeshKind::Sphere: return Sphere(0);
        // A stretch of 1 adds a wall 1 tall between two hemispheres of radius 0.5, giving the
        // capsule's height of 2.
        case MeshKind::Capsule: return Sphere(1);
        case MeshKind::Cylinder: return Cylinder();
        case MeshKind::Plane: return Plane();
        case MeshKind::Disc: return Disc();
        case MeshKind::Quad: return QuadMesh();
    }
    // Reached only by a value outside the enum, such as a bad cast from an integer.
    return Box();
}

// Needs at least 3 segments to enclose an area; 0 would divide by zero when the angles are
// computed.
MeshData BuildRing(float inner, float outer, int segments) {
    Builder b;
    Vec3 n{0, 1, 0};
    std::vector<uint32_t> in, out;
    for (int i = 0; i <= segments; ++i) {
        float a = 2 * kPi * i / segments;
        float x = std::sin(a), z = std::cos(a);
        in.push_back(b.Vertex({x * inner, 0, z * inner}, n, {float(i) / segments, 0}));
        out.push_back(b.Vertex({x * outer, 0, z * outer}, n, {float(i) / segments, 1}));
    }
    for (int i = 0; i < segments; ++i) b.Quad(in[i], in[i + 1], out[i + 1], out[i]);
    return b.Finish();
}

// Unit radius and unit drop let a scale of {R, depth, R} set the wall's radius and depth directly.
// The inward normals make Tri turn the front faces towards the axis. Needs at least 3 segments,
// like the ring.
MeshData BuildWell(int segments) {
    Builder b;
    std::vector<uint32_t> top, bottom;
    for (int i = 0; i <= segments; ++i) {
        float a = 2 * kPi * i / segments;
        Vec3 n{-std::sin(a), 0, -std::cos(a)};
        top.push_back(b.Vertex({-n.x, 0, -n.z}, n, {float(i) / segments, 1}));
        bottom.push_back(b.Vertex({-n.x, -1, -n.z}, n, {float(i) / segments, 0}));
    }
    for (int i = 0; i < segments; ++i) b.Quad(top[i], top[i + 1], bottom[i + 1], bottom[i]);
    return b.Finish();
}

}  // namespace engine
