// Wobble of a UI element: while switched on, its local rotation is (0, 0, a) with a drawn anew
// in [-10, 10] degrees every frame. Switching off leaves the last angle in place.
#pragma once
#include "engine/core/Component.h"

class Titret : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Titret";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("isTurnOn", isTurnOn); }
    void Bindings(engine::BindingVisitor& v) override;

    void OnUpdate() override;
    void TitretmeAc() { isTurnOn = true; }
    void TitretmeKapat() { isTurnOn = false; }

    bool isTurnOn = false;
};
