// Moves a screen element (the plasma sphere) with an older joystick's readings, kept inside its
// parent's rectangle. Scene glue for the slime scene; the joystick itself reads nothing.
#pragma once
#include "Codes/slime/VirtualJoystick.h"
#include "engine/core/Component.h"

class KureyiSurukle : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "KureyiSurukle";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override {
        v("joystick", joystick);
        v("hiz", hiz);
    }
    void OnUpdate() override;

    engine::Ref<VirtualJoystick> joystick;
    float hiz = 1500;  // reference units per second at full deflection
};
