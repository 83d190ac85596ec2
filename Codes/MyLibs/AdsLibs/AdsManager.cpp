// The per-scene facade: finds the application object by tag on the first frame and forwards
// telemetry events to its AppManager. Without an application object the event is dropped with
// a log line (a level opened on its own, in a tool or a test).
#include "Codes/MyLibs/AdsLibs/AdsManager.h"

#include "engine/core/World.h"

ENGINE_REGISTER_COMPONENT(AdsManager);

bool AdsManager::UygulamaNesnesiniBul() {
    appObj = engine::Ref<engine::SceneObject>(world().FindWithTag("appObj"));
    appM = engine::Ref<AppManager>(appObj ? appObj->GetComponent<AppManager>() : nullptr);
    if (!appM) log().Warning("AdsManager: no AppManager on an object tagged appObj");
    return static_cast<bool>(appM);
}

void AdsManager::OnStart() {
    UygulamaNesnesiniBul();
}

void AdsManager::SunucuyaTıklamaVerisiGonder(const std::string& info) {
    // A call before this facade's first frame, or after the manager went away, looks again.
    if (!appM && !UygulamaNesnesiniBul()) return;
    appM->kullaniciVeri.olay = info;
    appM->SunucuyaVeriGonder("");
    appM->kullaniciVeri.olay.clear();
}
