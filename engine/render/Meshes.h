// CPU geometry of the primitive shapes: positions, normals and texture coordinates, indexed
// triangles with clockwise front faces seen from outside (our space is left-handed). Also the
// ring used for hole rims. Built on demand; the renderer uploads each once.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/render/MeshRenderer.h"

namespace engine {

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
    Color color = Color::White();  // multiplies the material's colour (models' vertex colours)
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    // Local box and the radius of the sphere around the origin that holds the shape.
    MeshBounds bounds;
    float radius = 0;
};

MeshData BuildMesh(MeshKind kind);
// A flat ring in the XZ plane facing up, inner and outer radius.
MeshData BuildRing(float inner, float outer, int segments);
// The inside wall of a tube: radius 1, from y = 0 down to y = -1, normals pointing inwards.
MeshData BuildWell(int segments);

}  // namespace engine
