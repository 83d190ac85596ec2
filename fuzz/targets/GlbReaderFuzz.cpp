// Fuzz target: the .glb model reader. Any bytes give a model or a refusal with a reason; a
// model's indices all name one of its part's vertices, its counts keep to the limits and its
// box holds every vertex.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/render/Model.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    engine::ModelLimits limits;
    auto m = engine::Model::Parse(std::string_view(reinterpret_cast<const char*>(data), size), &why, limits);
    if (!m) {
        Check(!why.empty());
        return 0;
    }
    Check(!m->parts().empty() && int(m->parts().size()) <= limits.maxParts);
    size_t vertices = 0;
    for (const auto& part : m->parts()) {
        vertices += part.mesh.vertices.size();
        Check(part.mesh.indices.size() % 3 == 0);
        for (uint32_t i : part.mesh.indices) Check(i < part.mesh.vertices.size());
        for (const auto& v : part.mesh.vertices) {
            const auto& b = m->bounds();
            Check(!(v.position.x < b.min.x || v.position.y < b.min.y || v.position.z < b.min.z ||
                    v.position.x > b.max.x || v.position.y > b.max.y || v.position.z > b.max.z));
        }
        if (part.texture)
            Check(part.texture->width() <= limits.maxTextureSide && part.texture->height() <= limits.maxTextureSide);
    }
    Check(vertices <= limits.maxVertices);
    return 0;
}
