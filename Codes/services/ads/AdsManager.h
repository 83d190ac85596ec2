// The per-scene advert facade on the object tagged "sceneObj": scenes and buttons reach the
// application manager's dispatch through it; it also runs the rewarded unlock of a button,
// forwards house-advert clicks and closes, opens the store page and the privacy options.
// Without an application object (a level opened on its own) every request is logged and dropped.
#pragma once
#include <string>

#include "Codes/services/ads/AdNetwork.h"
#include "Codes/services/app/AppManager.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Controls.h"
#include "wire/Events.h"

class VornaxAdManager;

class AdsManager : public engine::Behaviour, public RewardReceiver {
public:
    static constexpr const char* kTypeName = "AdsManager";
    const char* TypeName() const override { return kTypeName; }

    engine::Ref<AppManager> appM;  // the application manager of the object tagged "appObj"
    std::string magazaUrl;         // the store page; the "storeUrl" setting when the scene gives none

    void Fields(engine::FieldVisitor& v) override {
        v("appM", appM);
        v("magazaUrl", magazaUrl);
    }
    void Bindings(engine::BindingVisitor& b) override;
    void OnStart() override;

    void GecisReklamGoster();
    void OdulluReklamGoster();
    void BannerReklamGizle();
    void BantAyarla(float bannerpix);
    // Rewarded unlock of the button object go: with an active advert marker as its last child
    // it asks for a rewarded advert, otherwise it unlocks at once.
    void OdulluIleKilitAc(engine::Ref<engine::SceneObject> go);
    // The rewarded advert asked for by tiklananButon earned its reward.
    void OdulluGecisIzlendi() override;
    // The rewarded advert ended without a reward (closed early, failed to show): the asking
    // button stops waiting, so a later advert cannot unlock it.
    void OdulluIstegiBirak() override;
    // Sends the telemetry event info: olay := info, send with the empty name, olay := "".
    void SunucuyaTıklamaVerisiGonder(const std::string& info);
    void VornaxAdsBannerUrlAc();
    void VornaxAdsGecisUrlAc();
    void VornaxAdsVideoGecisUrlAc();
    void InvokeVornaxAdsGecisUrlAc(float sure);
    void InvokeVornaxAdsVideoGecisUrlAc(float sure);
    void VornaxGecisReklamKapat();
    void VornaxVideoGecisReklamKapat();
    void ConsentFormunuAc();
    void RateUs();
    // The first root of the active scene named objeAd, or null.
    engine::SceneObject* ObjeBul4(const std::string& objeAd) const;

    // The button waiting for its rewarded advert (empty once it was rewarded).
    engine::Ref<engine::Button> TiklananButon() const { return tiklananButon; }

private:
    // Finds the application object by its tag; false (logged) when there is none.
    bool UygulamaNesnesiniBul();
    VornaxAdManager* Vornax();
    // A house-advert click: its event, then the prefix with the shown file's name, then the address.
    void VornaxTiklamasi(wire::Event olay, wire::Event onek, std::string (VornaxAdManager::*dosya)() const,
                         void (VornaxAdManager::*ac)());

    engine::Ref<engine::SceneObject> appObj;
    engine::Ref<VornaxAdManager> vornaxM;
    engine::Ref<engine::Button> tiklananButon;
};
