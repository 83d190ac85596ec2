// Pause panel: the hold is taken on enable and always given back on disable (also when the
// scene goes), so no path leaves the game frozen.
#include "Codes/panels/DuraklatmaPaneli.h"

#include "Codes/level/SceneChanger.h"
#include "engine/core/World.h"

using namespace engine;

void DuraklatmaPaneli::Bindings(BindingVisitor& v) {
    v("Devam", &DuraklatmaPaneli::Devam);
    v("YenidenBasla", &DuraklatmaPaneli::YenidenBasla);
    v("AnaMenu", &DuraklatmaPaneli::AnaMenu);
}

void DuraklatmaPaneli::OnEnable() {
    if (!pauseHeld_) world().time().HoldPause();
    pauseHeld_ = true;
}

void DuraklatmaPaneli::OnDisable() {
    if (pauseHeld_) world().time().ReleasePause();
    pauseHeld_ = false;
}

void DuraklatmaPaneli::Devam() { object().SetActive(false); }

void DuraklatmaPaneli::YenidenBasla() {
    object().SetActive(false);
    if (SceneChanger* changer = SahneDegistirici()) changer->Restart();
}

void DuraklatmaPaneli::AnaMenu() {
    object().SetActive(false);
    world().LoadScene(kMenuSahnesi);
}
