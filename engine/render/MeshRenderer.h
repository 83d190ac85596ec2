// Mesh renderers: one primitive shape (box, sphere, capsule, cylinder, plane, disc, quad) or a
// model file (Model.h) drawn with a material. Shapes follow the usual unit sizes: box 1, sphere
// diameter 1, capsule and cylinder 1 wide and 2 tall, plane 10 x 10 facing up, disc diameter 1
// facing up, quad 1 x 1 facing -Z. A model that cannot be loaded leaves the primitive drawn.
#pragma once
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/render/Material.h"

namespace engine {

class Model;  // Model.h

enum class MeshKind { Box, Sphere, Capsule, Cylinder, Plane, Disc, Quad };
constexpr int kMeshKindCount = 7;
const char* MeshKindName(MeshKind kind);
// "box", "Cube", "sphere", ... (case-insensitive); false for an unknown name.
bool ParseMeshKind(const std::string& name, MeshKind& out);

struct MeshBounds {
    Vec3 min, max;
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
};
// The local box of each shape at its unit size (see above).
MeshBounds LocalBounds(MeshKind kind);

class MeshRenderer : public Component {
public:
    static constexpr const char* kTypeName = "MeshRenderer";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

    MeshKind mesh() const;
    void setMesh(MeshKind kind);
    // The model drawn instead of the primitive; null (also for a model that could not be
    // loaded) draws the primitive. Its parts' colours and textures are multiplied by the
    // material's colour. modelField() is what the scene named, loaded or not.
    const std::shared_ptr<Model>& model() const;
    const std::shared_ptr<Model>& modelField() const { return model_; }
    void setModel(std::shared_ptr<Model> m) { model_ = std::move(m); }
    // The local box of what is drawn: the model's, else the primitive's.
    MeshBounds localBounds() const;

    // The shared material (by name, many renderers); null draws the default grey.
    const std::shared_ptr<Material>& sharedMaterial() const { return shared_; }
    void setSharedMaterial(std::shared_ptr<Material> m) {
        shared_ = std::move(m);
        instance_.reset();
    }
    // This renderer's own material: copied from the shared one on first use, so changing its
    // colour changes this object only.
    Material& material();
    void setMaterial(std::shared_ptr<Material> m) { setSharedMaterial(std::move(m)); }
    // What the renderer draws with.
    const Material* drawnMaterial() const { return instance_ ? instance_.get() : shared_.get(); }

    bool castShadows() const { return castShadows_; }
    void setCastShadows(bool on) { castShadows_ = on; }
    // Whether the part of this object below a hole's floor shows inside the hole.
    bool showInHoles() const { return showInHoles_; }
    void setShowInHoles(bool on) { showInHoles_ = on; }

    // World-space box around what is drawn.
    MeshBounds worldBounds() const;

    int registryIndex = -1;  // the render scene's bookkeeping

private:
    std::string meshName_ = "box";
    mutable std::string parsedName_;
    mutable MeshKind kind_ = MeshKind::Box;
    std::shared_ptr<Model> model_;
    std::shared_ptr<Material> shared_;
    std::shared_ptr<Material> instance_;
    bool castShadows_ = true;
    bool showInHoles_ = true;
};

}  // namespace engine
