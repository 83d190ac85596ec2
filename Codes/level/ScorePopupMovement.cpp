// Popup rise and self-removal; under a screen-overlay canvas world units are pixels.
#include "Codes/level/ScorePopupMovement.h"

#include "engine/core/Time.h"
#include "engine/core/World.h"

using namespace engine;

void ScorePopupMovement::Fields(FieldVisitor& v) {
    v("moveSpeed", moveSpeed);
    v("lifetime", lifetime);
}

void ScorePopupMovement::OnUpdate() {
    float dt = time().deltaTime();
    transform().Translate(Vec3::Up() * (moveSpeed * dt));
    timer += dt;
    if (timer >= lifetime) world().Destroy(&object());
}
