// The hole's rim: any object entering it moves from the resting layer to the falling layer and
// gets its physics switched on, so it can drop through the opening; leaving puts it back on the
// resting layer (physics stays on). The layer matrix of the scene decides what each layer hits.
#pragma once
#include "engine/core/Component.h"

class HoleHandler : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "HoleHandler";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerLeave(engine::Collider& other) override;

    int NormalSphereLayer = 0;
    int FallingSphereLayer = 0;
};
