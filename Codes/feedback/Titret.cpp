// UI wobble.
#include "Codes/feedback/Titret.h"

#include "engine/core/Random.h"
#include "engine/core/World.h"

using namespace engine;

void Titret::Bindings(BindingVisitor& v) {
    v("TitretmeAc", &Titret::TitretmeAc);
    v("TitretmeKapat", &Titret::TitretmeKapat);
}

void Titret::OnUpdate() {
    if (!isTurnOn) return;
    // The angle is set and not added, so the wobble does not drift, and local x and y rotation are
    // overwritten with 0.
    transform().setLocalEulerAngles({0, 0, world().random().Range(-10.0f, 10.0f)});
}
