// Compass arrow. Objects pulled under the hole's container have left malzemelerObj, so they are
// no longer found; the arrow keeps its last direction once its target is gone.
#include "Codes/level/PusulaBak.h"

#include "Codes/level/PrefDegiskenler.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"

using namespace engine;

void PusulaBak::Fields(FieldVisitor& v) {
    v("malzemelerObj", malzemelerObj);
    v("targetObj", targetObj);
}

void PusulaBak::HedefBul() {
    if (!malzemelerObj) return;
    auto* kendi = GetComponent<PrefDegiskenler>();
    // An arrow without a picture would match every group without one; it points nowhere new.
    if (!kendi || !kendi->yutulanObjeTexture) return;
    for (SceneObject* grup : malzemelerObj->children()) {
        if (grup->children().empty()) continue;
        SceneObject* ilk = grup->children().front();
        auto* pd = ilk->GetComponent<PrefDegiskenler>();
        if (pd && pd->yutulanObjeTexture == kendi->yutulanObjeTexture) {
            targetObj = ilk;
            return;
        }
    }
}

void PusulaBak::OnUpdate() {
    if (!targetObj) return;
    Vec3 hedef = targetObj->transform().position();
    Vec3 konum = transform().position();
    hedef.y = konum.y;
    if ((hedef - konum).SqrLength() < 1e-10f) return;  // straight above or below: no heading
    transform().LookAt(hedef, Vec3::Up());
}
