// A button's own sound at a random pitch in [0.5, 1.5].
#pragma once
#include "engine/core/Component.h"

class ButtonSound : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ButtonSound";
    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& b) override { b("ButonSesCal", &ButtonSound::ButonSesCal); }
    void ButonSesCal();
};
