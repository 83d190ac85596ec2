// Runs the operations a scene binds to it each time its object becomes active (a loading panel
// that starts its load when it is brought to the front).
#pragma once
#include "engine/core/Component.h"

class AcilincaCagir : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "AcilincaCagir";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("acilinca", acilinca); }

    void OnEnable() override;

    engine::Event acilinca;
};
