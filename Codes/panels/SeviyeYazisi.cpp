// Reached-level label; the level's number comes from the scene it plays.
#include "Codes/panels/SeviyeYazisi.h"

#include "Codes/level/SceneChanger.h"
#include "engine/core/World.h"
#include "engine/platform/Prefs.h"

using namespace engine;

// Turns the saved level value into a scene index through SceneChanger and that index into the
// number shown. A missing label ends the update silently, a missing SceneChanger with a warning,
// and both leave the old text.
void SeviyeYazisi::Fields(FieldVisitor& v) {
    v("seviyeTxt", seviyeTxt);
    v("onEk", onEk);
}

void SeviyeYazisi::Yaz() {
    Text* t = seviyeTxt ? seviyeTxt.get() : GetComponent<Text>();
    if (!t) return;
    SceneObject* sceneObj = world().FindWithTag("sceneObj");
    SceneChanger* sc = sceneObj ? sceneObj->GetComponent<SceneChanger>() : nullptr;
    if (!sc) {
        log().Warning("SeviyeYazisi: no SceneChanger on an object tagged sceneObj");
        return;
    }
    int sahne = sc->LevelSahnesi(world().prefs().GetInt(SceneChanger::kLevelKey));
    // Counts from the first level's scene: that scene itself gives 0 + 1 = 1, the one after it 2.
    t->text = onEk + std::to_string(sahne - SceneChanger::kIlkLevelSahnesi + 1);
}
