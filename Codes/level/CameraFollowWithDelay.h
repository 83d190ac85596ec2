// Keeps the camera at the offset it had from its target on the first frame, with critically
// damped smoothing after all per-frame updates. Moves the position only, never the rotation.
// Without a target it logs once and stays switched off; a target removed later freezes it.
#pragma once
#include "engine/core/Component.h"

class CameraFollowWithDelay : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "CameraFollowWithDelay";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    void OnStart() override;
    void OnLateUpdate() override;

    engine::Ref<engine::Transform> target;
    float smoothTime = 0.2f;

    engine::Vec3 GetOffset() const { return offset; }
    engine::Vec3 GetVelocity() const { return velocity; }

private:
    engine::Vec3 offset{};
    engine::Vec3 velocity{};
};
