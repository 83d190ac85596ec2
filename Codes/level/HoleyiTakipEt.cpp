// Magnet follower. The leave that the physics reports when the magnet's volume is switched off
// is not a leave of the field: the follower stays, standing still until the magnet is on again.
#include "Codes/level/HoleyiTakipEt.h"

#include <cmath>

#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"

using namespace engine;

void HoleyiTakipEt::Fields(FieldVisitor& v) {
    v("holeObj", holeObj);
    v("miknatisObj", miknatisObj);
}

void HoleyiTakipEt::OnStart() {
    holeObj = world().FindWithTag("hole");
    miknatisObj = world().FindWithTag("miknatis");
    takipHizi = world().random().Range(1.0f, 2.0f);
    if (auto* rb = GetComponent<RigidBody>()) rb->setIsKinematic(false);
}

Vec3 HoleyiTakipEt::CekimYonu(Vec3 d) {
    d.y = 0;
    float r = d.Length();
    if (r < 0.1f) return {};
    Vec3 u = (d / r).Normalized();
    Vec3 p = (Vec3{-d.z, 0, d.x} / r).Normalized();
    return (u + p * 0.5f).Normalized();
}

void HoleyiTakipEt::OnUpdate() {
    if (!miknatisObj || !miknatisObj->activeInHierarchy() || !holeObj) return;
    Vec3 konum = transform().position();
    Vec3 delik = holeObj->transform().position();
    Vec3 m = CekimYonu({delik.x - konum.x, 0, delik.z - konum.z});
    transform().setPosition(konum + m * (takipHizi * time().deltaTime()));
}

void HoleyiTakipEt::OnTriggerLeave(Collider& other) {
    SceneObject& alan = other.object();
    if (!alan.CompareTag("miknatis")) return;
    if (!alan.activeInHierarchy() || !other.enabled()) return;  // the field went off, not left
    world().Destroy(this);
}
