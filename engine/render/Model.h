// Models: glTF 2.0 binary files (game/models/<name>.glb) read into CPU meshes, one part per
// triangle primitive with its base colour, vertex colours and base-colour texture, node
// transforms applied. No skins, morphs, animations, sparse accessors or files beside the .glb;
// a file that has any of those, or breaks the limits below, is refused with its reason.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Meshes.h"
#include "engine/render/Texture.h"

namespace engine {

// What one file may hold; beyond these a model is refused rather than half loaded.
struct ModelLimits {
    size_t maxFileBytes = 16u << 20;
    size_t maxVertices = 1u << 18;  // over all parts
    size_t maxIndices = 3u << 19;
    int maxParts = 64;
    int maxTextureSide = 2048;
    int maxNodeDepth = 16;
};

class Model : public Asset {
public:
    static constexpr const char* kAssetType = "Model";
    const char* AssetType() const override { return kAssetType; }

    struct Part {
        MeshData mesh;
        Color color = Color::White();      // the glTF material's base colour factor
        std::shared_ptr<Texture> texture;  // its base-colour texture, when it has one
    };

    const std::vector<Part>& parts() const { return parts_; }
    // Local box over all parts, and the radius around the origin that holds them.
    const MeshBounds& bounds() const { return bounds_; }
    float radius() const { return radius_; }
    size_t triangleCount() const;

    // game/models/<name>.glb, once per World and name. An absent or refused file gives a model
    // with no parts whose error() says why, logged once: renderers naming it keep their name
    // and draw their primitive.
    static std::shared_ptr<Model> Load(World& world, const std::string& name);
    bool usable() const { return !parts_.empty(); }
    const std::string& error() const { return error_; }

    // The reader itself: a model from .glb bytes, or null with *error saying why.
    static std::shared_ptr<Model> Parse(std::string_view bytes, std::string* error,
                                        const ModelLimits& limits = ModelLimits{});

private:
    friend class ModelReader;
    friend class RenderScene;
    std::vector<Part> parts_;
    MeshBounds bounds_;
    float radius_ = 0;
    std::string error_;
};

}  // namespace engine
