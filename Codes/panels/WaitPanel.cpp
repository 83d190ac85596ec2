// Wait cover. Scheduled operations run on inactive objects too, so the cover turns itself off.
#include "Codes/panels/WaitPanel.h"

#include "engine/core/World.h"

using namespace engine;

void WaitPanel::Bindings(BindingVisitor& v) {
    v("Geciktir", &WaitPanel::Geciktir);
    v("WaitEnded", &WaitPanel::WaitEnded);
}

void WaitPanel::Geciktir() {
    object().SetActive(true);
    Schedule(&WaitPanel::WaitEnded, kBeklemeSuresi);
}

void WaitPanel::WaitEnded() { object().SetActive(false); }
