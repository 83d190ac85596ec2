// Photo panel activation.
#include "Codes/panels/PhotoPanel.h"

#include "Codes/feedback/OyunYoneticisi.h"
#include "engine/core/World.h"

using namespace engine;

// Each activation looks the OyunYoneticisi up afresh through the sceneObj tag and stops with a
// warning when there is none; otherwise the coins panel goes down before SaveAndScreenShot runs,
// since that hook brings it back.
void PhotoPanel::Bindings(BindingVisitor& v) { v("PhotoPanelNextBtnClick", &PhotoPanel::PhotoPanelNextBtnClick); }

void PhotoPanel::OnEnable() {
    SceneObject* sceneObj = world().FindWithTag("sceneObj");
    OY = Ref<OyunYoneticisi>(sceneObj ? sceneObj->GetComponent<OyunYoneticisi>() : nullptr);
    if (!OY) {
        log().Warning("PhotoPanel: no OyunYoneticisi on an object tagged sceneObj");
        return;
    }
    if (OY->GetCoinsPanelObj) OY->GetCoinsPanelObj->SetActive(false);
    OY->SaveAndScreenShot();
}
