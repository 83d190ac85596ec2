// A sign that follows the finger: every frame while the primary pointer is held, its anchored
// position becomes the pointer's point in its parent rectangle. Still while nothing touches.
#pragma once
#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"

class SignMover : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "SignMover";
    const char* TypeName() const override { return kTypeName; }

    void OnStart() override;
    void OnUpdate() override;

    engine::Ref<engine::RectTransform> rectTransform;
};
