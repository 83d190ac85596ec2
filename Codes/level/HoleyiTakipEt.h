// Follower attached by the magnet to a swallowable object: while the magnet is on it slides the
// object over the floor toward the hole, leaning 26.6 degrees off the straight line so it curls
// in. It never changes the object's height and removes itself when the object leaves the field.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class HoleyiTakipEt : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "HoleyiTakipEt";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    void OnStart() override;
    void OnUpdate() override;
    void OnTriggerLeave(engine::Collider& other) override;

    // The step direction toward the hole for a horizontal offset d (zero inside the dead radius).
    static engine::Vec3 CekimYonu(engine::Vec3 d);

    engine::Ref<engine::SceneObject> holeObj;
    engine::Ref<engine::SceneObject> miknatisObj;

    float GetTakipHizi() const { return takipHizi; }

private:
    float takipHizi = 0;
};
