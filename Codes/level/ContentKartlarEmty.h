// The target-card container: when its last card is gone, the win panel is activated.
// Checks once a frame; a card removed this frame still counts until the frame ends.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class ContentKartlarEmty : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ContentKartlarEmty";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("winPanelObj", winPanelObj); }

    void OnUpdate() override;

    engine::Ref<engine::SceneObject> winPanelObj;
};
