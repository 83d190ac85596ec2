// The player's hole: slides over the floor (world X-Z) under the floating joystick, one axis at a
// time only while that side's edge marker is inside the play-area boxes, turns the arrow and the
// slime mascot to the stick's heading, and re-parents swallowable objects touching its trigger.
#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/ui/FloatingJoystick.h"

class Hole : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Hole";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    void OnUpdate() override;
    void OnTriggerEnter(engine::Collider& other) override;

    // True when the marker's world position lies in the world bounds of one of the play-area
    // colliders (tried in order, first hit wins); false for an empty list or a missing marker.
    bool IsInsideAnyGreenCube(const engine::Ref<engine::Transform>& cubeTransform) const;

    engine::Ref<engine::FloatingJoystick> joystick;
    float moveSpeed = 5;
    engine::Ref<engine::Transform> topCube;
    engine::Ref<engine::Transform> rightCube;
    engine::Ref<engine::Transform> leftCube;
    engine::Ref<engine::Transform> downCube;
    std::vector<engine::Ref<engine::Collider>> greenCubeColliders;
    engine::Ref<engine::Transform> delikTransform;
    engine::Ref<engine::SceneObject> okObj;
    engine::Ref<engine::SceneObject> slimeMaskotObj;

private:
    bool joystickMissingLogged = false;
};
