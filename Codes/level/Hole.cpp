// Hole movement step and the hole's own trigger volume. Markers are tested before the move, so
// the hole may pass the boundary by one frame's step; the heading follows the raw stick even on
// an axis the bounds blocked.
#include "Codes/level/Hole.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"

using namespace engine;

void Hole::Fields(FieldVisitor& v) {
    v("joystick", joystick);
    v("moveSpeed", moveSpeed);
    v("topCube", topCube);
    v("rightCube", rightCube);
    v("leftCube", leftCube);
    v("downCube", downCube);
    v("greenCubeColliders", greenCubeColliders);
    v("delikTransform", delikTransform);
    v("okObj", okObj);
    v("slimeMaskotObj", slimeMaskotObj);
}

bool Hole::IsInsideAnyGreenCube(const Ref<Transform>& cubeTransform) const {
    Transform* marker = cubeTransform.get();
    if (!marker) return false;
    Vec3 p = marker->position();
    for (const auto& c : greenCubeColliders) {
        Collider* col = c.get();
        if (col && col->bounds().Contains(p)) return true;
    }
    return false;
}

void Hole::OnUpdate() {
    float h = 0, v = 0;
    if (FloatingJoystick* j = joystick.get()) {
        h = j->Horizontal();
        v = j->Vertical();
    } else if (!joystickMissingLogged) {
        // No stick means no steering; say so once instead of failing every frame.
        joystickMissingLogged = true;
        log().Error("Hole: joystick atanmadı");
    }

    float z = 0, x = 0;
    if (v > 0 && IsInsideAnyGreenCube(topCube)) z = v;
    else if (v < 0 && IsInsideAnyGreenCube(downCube)) z = v;
    if (h > 0 && IsInsideAnyGreenCube(rightCube)) x = h;
    else if (h < 0 && IsInsideAnyGreenCube(leftCube)) x = h;
    transform().Translate(Vec3{x, 0, z} * (moveSpeed * time().deltaTime()));

    SceneObject* ok = okObj.get();
    if (h * h + v * v > 0.01f && ok) {
        float yaw = std::atan2(h, v) * kRad2Deg;
        if (yaw < 0) yaw += 360.0f;
        if (yaw >= 360.0f) yaw -= 360.0f;
        Vec3 e = ok->transform().eulerAngles();
        Vec3 rot{e.x, yaw, e.z};
        ok->transform().setEulerAngles(rot);
        if (SceneObject* slime = slimeMaskotObj.get()) slime->transform().setEulerAngles(rot);
    }

    if (ok) {
        auto& input = world().GetSystem<Input>();
        if (input.PointerDown()) ok->SetActive(true);
        else if (input.PointerUp()) ok->SetActive(false);
    }
}

void Hole::OnTriggerEnter(Collider& other) {
    SceneObject& o = other.object();
    Transform* container = delikTransform.get();
    if (o.CompareTag("yutulacakObj") && container) {
        o.transform().SetParent(container, true);
        log().Info("Yutuldu: " + o.name());
    } else {
        log().Info("Yutulmadı: " + o.name());
    }
}
