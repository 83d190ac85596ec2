// Compass power-up. Each use schedules its own switch-off, so the arrows go 15 s after the first.
#include "Codes/level/PusulaOklar.h"

#include "engine/core/World.h"

#include "Codes/level/ButonSliderGeriSayim.h"

using namespace engine;

void PusulaOklar::Bindings(BindingVisitor& v) {
    v("PusulaOklarAltObjeAc", &PusulaOklar::PusulaOklarAltObjeAc);
    v("PusulaOklarAltObjeKapat", &PusulaOklar::PusulaOklarAltObjeKapat);
}

void PusulaOklar::PusulaOklarAltObjeAc(Ref<SceneObject> go) {
    Text* hakText = nullptr;
    int hak = 0;
    if (!ButonSliderGeriSayim::HakVarMi(go.get(), log(), "PusulaOklarAltObjeAc", hakText, hak)) return;
    auto oklar = object().children();  // activation runs call-backs; walk a copy
    for (SceneObject* ok : oklar) ok->SetActive(true);
    Schedule(&PusulaOklar::PusulaOklarAltObjeKapat, 15);
    hakText->text = std::to_string(hak - 1);
}

void PusulaOklar::PusulaOklarAltObjeKapat() {
    auto oklar = object().children();
    for (SceneObject* ok : oklar) ok->SetActive(false);
}
