// Get-coins panel opening report.
#include "Codes/panels/GetCoinsPanel.h"

#include "Codes/feedback/OyunYoneticisi.h"
#include "Codes/services/app/AppManager.h"
#include "engine/core/World.h"
#include "wire/Events.h"

using namespace engine;

void GetCoinsPanel::OnEnable() {
    SceneObject* sceneObj = world().FindWithTag("sceneObj");
    SceneObject* appObj = world().FindWithTag("appObj");
    // A missing object or component leaves an empty reference, and both references are renewed at
    // each enable. The report and the sound are tested separately below, so one still happens when
    // the other's target is absent.
    OY = Ref<OyunYoneticisi>(sceneObj ? sceneObj->GetComponent<OyunYoneticisi>() : nullptr);
    appM = Ref<AppManager>(appObj ? appObj->GetComponent<AppManager>() : nullptr);
    if (appM) appM->SunucuyaVeriGonder(wire::EventText(wire::Event::GetCoinsPanelOpened));
    else log().Warning("GetCoinsPanel: no AppManager on an object tagged appObj");
    if (OY) OY->EffectPlay2(9);
    else log().Warning("GetCoinsPanel: no OyunYoneticisi on an object tagged sceneObj");
}
