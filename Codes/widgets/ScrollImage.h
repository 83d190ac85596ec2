// Endless texture scroll on a quad: every frame the main texture offset of the quad's own
// material becomes (game time x 0.5, 0), half a texture width per second.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/render/MeshRenderer.h"

class ScrollImage : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ScrollImage";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("quad", quad); }

    void OnStart() override;
    void OnUpdate() override;

    static constexpr float scrollSpeed = 0.5f;
    engine::Ref<engine::SceneObject> quad;
    engine::Ref<engine::MeshRenderer> quadRenderer;
};
