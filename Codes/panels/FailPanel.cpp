// Fail sequence and buttons. The two advert requests are the only calls into the advert
// dispatch; everything else goes to the level's own parts.
#include "Codes/panels/FailPanel.h"

#include "Codes/feedback/OyunYoneticisi.h"
#include "Codes/level/CountdownTimer.h"
#include "Codes/level/SceneChanger.h"
#include "Codes/services/ads/AdsManager.h"
#include "Codes/services/app/AppManager.h"
#include "engine/core/World.h"
#include "wire/Events.h"

using namespace engine;

void FailPanel::Fields(FieldVisitor& v) {
    SonucPaneli::Fields(v);
    v("FreeBtnObj", FreeBtnObj);
}

void FailPanel::Bindings(BindingVisitor& v) {
    v("RestartSameScene", &FailPanel::RestartSameScene);
    v("GecisReklamGoster", &FailPanel::GecisReklamGoster);
    v("OdulleKilitAc", &FailPanel::OdulleKilitAc);
    v("KalanSureEkle", &FailPanel::KalanSureEkle);
}

void FailPanel::OnEnable() {
    // Looked up at every opening: the panel is a copy made at run time, not wired by the scene.
    sceneObj = Ref<SceneObject>(world().FindWithTag("sceneObj"));
    EffectPlaywithPitch(0, 1.0f);
    if (FreeBtnObj && !FreeBtnObj->children().empty()) FreeBtnObj->children()[0]->SetActive(true);
    Schedule(&FailPanel::InvokeSunucuyaMesajGonder, 0.2);
}

void FailPanel::InvokeSunucuyaMesajGonder() { Gonder(wire::EventText(wire::Event::FailPanelOpened)); }

void FailPanel::RestartSameScene() {
    if (SceneChanger* changer = SahneDegistirici()) changer->Restart();
}

void FailPanel::KalanSureEkle() {
    SceneObject* s = SahneObjesi();
    OyunYoneticisi* oyun = s ? s->GetComponent<OyunYoneticisi>() : nullptr;
    SceneObject* sayac = oyun ? oyun->geriSayimTxtObj.get() : nullptr;
    CountdownTimer* timer = sayac ? sayac->GetComponent<CountdownTimer>() : nullptr;
    if (!timer) {
        log().Warning("FailPanel: no CountdownTimer behind OyunYoneticisi.geriSayimTxtObj");
        return;
    }
    timer->KalanSureEkle();
}

void FailPanel::GecisReklamGoster() {
    AdsManager* ads = Reklamlar();
    if (!ads) return;
    AppManager* app = ads->appM.get();
    if (!app) {
        log().Warning("FailPanel: the advert facade has no AppManager; no interstitial asked");
        return;
    }
    app->GecisReklamGoster();
}

void FailPanel::OdulleKilitAc(Ref<SceneObject> go) {
    AdsManager* ads = Reklamlar();
    if (!ads || !go) return;
    ads->OdulluIleKilitAc(go);
}
