// Rim layer switch. Only the collider's own object changes layer; an object without a rigid
// body still changes layer (there is simply no physics to switch on).
#include "Codes/level/HoleHandler.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"

using namespace engine;

void HoleHandler::Fields(FieldVisitor& v) {
    v("NormalSphereLayer", NormalSphereLayer);
    v("FallingSphereLayer", FallingSphereLayer);
}

void HoleHandler::OnTriggerEnter(Collider& other) {
    SceneObject& o = other.object();
    if (o.layer() != NormalSphereLayer) return;
    o.setLayer(FallingSphereLayer);
    if (RigidBody* rb = o.GetComponent<RigidBody>()) rb->setIsKinematic(false);
}

void HoleHandler::OnTriggerLeave(Collider& other) {
    SceneObject& o = other.object();
    if (o.layer() == FallingSphereLayer) o.setLayer(NormalSphereLayer);
}
