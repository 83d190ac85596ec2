// Panel switching. Every panel goes off before the asked one comes on, so a panel that was
// already in front is switched off and on again and runs its activation call-backs anew.
#include "Codes/panels/PanelManager.h"

#include <string>

#include "Codes/feedback/OyunYoneticisi.h"
#include "engine/core/World.h"

using namespace engine;

void PanelManager::Bindings(BindingVisitor& v) {
    v("PanelOneGetir", &PanelManager::PanelOneGetir);
    v("PanelAc", &PanelManager::PanelAc);
    v("PanelOneGetirWithDelay", &PanelManager::PanelOneGetirWithDelay);
}

void PanelManager::OnStart() {
    if (auto* oy = GetComponent<OyunYoneticisi>()) OY = oy;
}

bool PanelManager::Gecerli(int index, const char* who) {
    if (index >= 0 && index < static_cast<int>(panellerObj.size()) && panellerObj[static_cast<size_t>(index)])
        return true;
    log().Warning(std::string("PanelManager.") + who + ": panellerObj[" + std::to_string(index) + "] yok");
    return false;
}

void PanelManager::PanelOneGetir(int index) {
    if (!Gecerli(index, "PanelOneGetir")) return;
    for (auto& p : panellerObj)
        if (p) p->SetActive(false);
    panellerObj[static_cast<size_t>(index)]->SetActive(true);
}

void PanelManager::PanelAc(int index) {
    if (!Gecerli(index, "PanelAc")) return;
    panellerObj[static_cast<size_t>(index)]->SetActive(true);
}

void PanelManager::PanelOneGetirWithDelay(int index) {
    ScheduleCall([this, index] { PanelOneGetir(index); }, 1.0);
}
