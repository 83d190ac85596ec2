// Camera follower: offset taken once, then a smooth-damp step toward target + offset each frame.
#include "Codes/level/CameraFollowWithDelay.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/World.h"

using namespace engine;

void CameraFollowWithDelay::Fields(FieldVisitor& v) {
    v("target", target);
    v("smoothTime", smoothTime);
}

void CameraFollowWithDelay::OnStart() {
    if (!target) {
        log().Error("CameraFollowWithDelay: Target atanmadı!");
        setEnabled(false);
        return;
    }
    offset = transform().position() - target->position();
}

void CameraFollowWithDelay::OnLateUpdate() {
    // The target may have gone since the first frame; the camera then stays where it is.
    Transform* t = target.get();
    if (!t) return;
    Vec3 goal = t->position() + offset;
    // No speed limit: the engine's smooth damp with an infinite maximum is the plain formula.
    transform().setPosition(
        SmoothDamp(transform().position(), goal, velocity, smoothTime, time().deltaTime(), INFINITY));
}
