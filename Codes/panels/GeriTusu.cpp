// The back key. "Geri" buttons are found by name among the active buttons, so any scene's own
// back button serves without wiring.
#include "Codes/panels/GeriTusu.h"

#include "Codes/panels/DuraklatmaPaneli.h"
#include "Codes/panels/SonucPaneli.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/Controls.h"

using namespace engine;

void GeriTusu::Fields(FieldVisitor& v) { v("seviyede", seviyede); }

void GeriTusu::OnUpdate() {
    Input& input = world().GetSystem<Input>();
    const bool back = input.KeyDown("Escape");
    if (!back && !(seviyede && input.FocusLost())) return;
    SceneObject* pause = duraklatma_.get();
    // An advert on screen (or the window away) holds the game: the key is its business.
    if (world().time().pauseHeld() && !(pause && pause->activeSelf())) return;
    if (!seviyede) {
        GeriBas();
        return;
    }
    if (pause && pause->activeSelf()) {
        if (back) pause->SetActive(false);
        return;
    }
    if (SonucPaneliAcik()) return;  // the level has ended already
    DuraklatmaPaneliniAc();
}

bool GeriTusu::SonucPaneliAcik() const {
    for (SonucPaneli* p : world().FindComponents<SonucPaneli>())
        if (p->isActiveAndEnabled() && !dynamic_cast<DuraklatmaPaneli*>(p)) return true;
    return false;
}

DuraklatmaPaneli* GeriTusu::DuraklatmaPaneliniAc() {
    if (!duraklatma_) {
        SceneObject* body = world().FindWithTag("bodyPanel");
        SceneObject* tmpl = world().LoadTemplate(DuraklatmaPaneli::kTemplate);
        if (!body || !tmpl) {
            log().Warning("GeriTusu: no bodyPanel or no PausePanel template; the level is not paused");
            return nullptr;
        }
        duraklatma_ = world().Instantiate(*tmpl, &body->transform());
        if (!duraklatma_) return nullptr;
    }
    duraklatma_->SetActive(true);
    return duraklatma_->GetComponent<DuraklatmaPaneli>();
}

bool GeriTusu::GeriBas() {
    Button* last = nullptr;
    for (Button* b : world().FindComponents<Button>())
        if (b->isActiveAndEnabled() && b->interactable && b->object().name().rfind("Geri", 0) == 0) last = b;
    if (!last) return false;
    last->Click();
    return true;
}
