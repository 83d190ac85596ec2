// Reached-level label; a negative stored index (a damaged store) still shows a level number.
#include "SeviyeYazisi.h"

#include "engine/core/World.h"
#include "engine/platform/Prefs.h"

using namespace engine;

void SeviyeYazisi::Fields(FieldVisitor& v) {
    v("seviyeTxt", seviyeTxt);
    v("onEk", onEk);
    v("levelSayisi", levelSayisi);
}

void SeviyeYazisi::Yaz() {
    Text* t = seviyeTxt ? seviyeTxt.get() : GetComponent<Text>();
    if (!t) return;
    int n = levelSayisi > 0 ? levelSayisi : 1;
    int m = world().prefs().GetInt("levelIndex") % n;
    if (m < 0) m += n;
    t->text = onEk + std::to_string(m + 1);
}

ENGINE_REGISTER_COMPONENT(SeviyeYazisi);
