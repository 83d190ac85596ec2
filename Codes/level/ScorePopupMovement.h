// Score popup motion: rises at moveSpeed screen pixels per second and removes its object once
// it is lifetime seconds old. Attached by code, so the defaults hold.
#pragma once
#include "engine/core/Component.h"

class ScorePopupMovement : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ScorePopupMovement";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    void OnUpdate() override;

    float moveSpeed = 100;
    float lifetime = 1;

    float GetTimer() const { return timer; }

private:
    float timer = 0;
};
