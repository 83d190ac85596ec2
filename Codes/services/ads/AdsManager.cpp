// The per-scene facade. On its first frame it finds the application object by tag and points
// the application manager at this scene's body panel, banner band and main canvas, so the
// band, the wait cover and the not-ready message act on the current scene. A rewarded unlock
// remembers the asking button and is paid only once, to that button.
#include "Codes/services/ads/AdsManager.h"

#include "Codes/effects/Degiskenler.h"
#include "Codes/services/ads/AdmobManager.h"
#include "Codes/services/house/VornaxAdManager.h"
#include "engine/ads/Adverts.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/Settings.h"

namespace {

engine::Ref<engine::SceneObject> Tagged(engine::World& w, const char* tag) {
    return engine::Ref<engine::SceneObject>(w.FindWithTag(tag));
}

}  // namespace

void AdsManager::Bindings(engine::BindingVisitor& b) {
    b("GecisReklamGoster", &AdsManager::GecisReklamGoster);
    b("OdulluReklamGoster", &AdsManager::OdulluReklamGoster);
    b("BannerReklamGizle", &AdsManager::BannerReklamGizle);
    b("BantAyarla", &AdsManager::BantAyarla);
    b("OdulluIleKilitAc", &AdsManager::OdulluIleKilitAc);
    b("OdulluGecisIzlendi", &AdsManager::OdulluGecisIzlendi);
    b("SunucuyaTıklamaVerisiGonder", &AdsManager::SunucuyaTıklamaVerisiGonder);
    b("VornaxAdsBannerUrlAc", &AdsManager::VornaxAdsBannerUrlAc);
    b("VornaxAdsGecisUrlAc", &AdsManager::VornaxAdsGecisUrlAc);
    b("VornaxAdsVideoGecisUrlAc", &AdsManager::VornaxAdsVideoGecisUrlAc);
    b("InvokeVornaxAdsGecisUrlAc", &AdsManager::InvokeVornaxAdsGecisUrlAc);
    b("InvokeVornaxAdsVideoGecisUrlAc", &AdsManager::InvokeVornaxAdsVideoGecisUrlAc);
    b("VornaxGecisReklamKapat", &AdsManager::VornaxGecisReklamKapat);
    b("VornaxVideoGecisReklamKapat", &AdsManager::VornaxVideoGecisReklamKapat);
    b("ConsentFormunuAc", &AdsManager::ConsentFormunuAc);
    b("RateUs", &AdsManager::RateUs);
}

bool AdsManager::UygulamaNesnesiniBul() {
    appObj = Tagged(world(), "appObj");
    appM = engine::Ref<AppManager>(appObj ? appObj->GetComponent<AppManager>() : nullptr);
    vornaxM = engine::Ref<VornaxAdManager>(appObj ? appObj->GetComponent<VornaxAdManager>() : nullptr);
    if (!appM) log().Warning("AdsManager: no AppManager on an object tagged appObj");
    return static_cast<bool>(appM);
}

VornaxAdManager* AdsManager::Vornax() {
    if (!vornaxM) UygulamaNesnesiniBul();
    if (!vornaxM) log().Warning("AdsManager: no VornaxAdManager on the application object");
    return vornaxM.get();
}

void AdsManager::OnStart() {
    if (magazaUrl.empty()) magazaUrl = world().settings().GetString("storeUrl");
    if (!UygulamaNesnesiniBul()) return;
    appM->bantPanel = Tagged(world(), "bantPanel");
    appM->bodypanel = Tagged(world(), "bodyPanel");
    appM->anacanvas = Tagged(world(), "anaCanvas");
    // A banner that stayed up across the scene load needs its band in this scene too.
    AdmobManager* admob = appObj->GetComponent<AdmobManager>();
    if (admob && admob->isBannerShow && admob->bannerAd && admob->bannerAd->loaded())
        appM->BantAyarla(admob->bannerAd->GetHeightInPixels());
}

void AdsManager::GecisReklamGoster() {
    if (appM || UygulamaNesnesiniBul()) appM->GecisReklamGoster();
}

void AdsManager::OdulluReklamGoster() {
    // A request without a button: whatever watching it earns is no button's unlock.
    tiklananButon.reset();
    if (appM || UygulamaNesnesiniBul()) appM->OdulluReklamGoster();
}

void AdsManager::BannerReklamGizle() {
    if (appM || UygulamaNesnesiniBul()) appM->BannerReklamGizle("");
}

void AdsManager::BantAyarla(float bannerpix) {
    if (appM || UygulamaNesnesiniBul()) appM->BantAyarla(bannerpix);
}

void AdsManager::OdulluIleKilitAc(engine::Ref<engine::SceneObject> go) {
    if (!go) {
        log().Warning("zzz OdulluIleKilitAc: no button object");
        return;
    }
    const auto& children = go->children();
    engine::SceneObject* marker = children.empty() ? nullptr : children.back();
    if (marker && marker->activeSelf() && marker->CompareTag("odulluImg")) {
        auto* button = go->GetComponent<engine::Button>();
        if (!button) {
            // Without a button the reward could not be paid back to it: ask for no advert.
            log().Warning("zzz OdulluIleKilitAc: " + go->name() + " has no Button");
            return;
        }
        if (!appM && !UygulamaNesnesiniBul()) return;
        tiklananButon = engine::Ref<engine::Button>(button);
        appM->OdulluReklamGoster();
        return;
    }
    if (auto* degiskenler = go->GetComponent<Degiskenler>()) {
        degiskenler->InvokeMyFunction();
    } else {
        log().Warning("zzz OdulluIleKilitAc: " + go->name() + " has no Degiskenler");
    }
}

void AdsManager::OdulluGecisIzlendi() {
    // Taken before the action runs: the action itself calls OdulluIleKilitAc again, and a second
    // report of the same advert must not pay twice.
    engine::Ref<engine::Button> button = tiklananButon;
    tiklananButon.reset();
    if (!button) {
        log().Warning("zzz OdulluGecisIzlendi: no button is waiting for a reward");
        return;
    }
    // The marker that made the button ask is its last child; hiding it lets the action unlock.
    const auto& children = button->object().children();
    if (!children.empty() && children.back()->CompareTag("odulluImg")) children.back()->SetActive(false);
    button->onClick.Invoke(world());
}

void AdsManager::OdulluIstegiBirak() {
    if (tiklananButon) log().Info("zzz OdulluIstegiBirak: " + tiklananButon->object().name() + " stays locked");
    tiklananButon.reset();
}

void AdsManager::SunucuyaTıklamaVerisiGonder(const std::string& info) {
    // A call before this facade's first frame, or after the manager went away, looks again.
    if (!appM && !UygulamaNesnesiniBul()) return;
    appM->kullaniciVeri.olay = info;
    appM->SunucuyaVeriGonder("");
    appM->kullaniciVeri.olay.clear();
}

void AdsManager::VornaxTiklamasi(wire::Event olay, wire::Event onek, std::string (VornaxAdManager::*dosya)() const,
                                 void (VornaxAdManager::*ac)()) {
    VornaxAdManager* v = Vornax();
    if (!v) return;
    // Both events go out before the address is opened, so they count even when it cannot be.
    SunucuyaTıklamaVerisiGonder(wire::EventText(olay));
    SunucuyaTıklamaVerisiGonder(wire::EventText(onek, (v->*dosya)()));
    (v->*ac)();
}

void AdsManager::VornaxAdsBannerUrlAc() {
    VornaxTiklamasi(wire::Event::VornaxBannerClicked, wire::Event::VornaxBannerClickedFile,
                    &VornaxAdManager::ActiveBannerName, &VornaxAdManager::OpenBannerUrl);
}

void AdsManager::VornaxAdsGecisUrlAc() {
    VornaxTiklamasi(wire::Event::VornaxInterstitialClicked, wire::Event::VornaxInterstitialClickedFile,
                    &VornaxAdManager::ActiveGecisName, &VornaxAdManager::OpenGecisUrl);
}

void AdsManager::VornaxAdsVideoGecisUrlAc() {
    // The video's click report uses the image interstitial's prefix.
    VornaxTiklamasi(wire::Event::VornaxVideoClicked, wire::Event::VornaxInterstitialClickedFile,
                    &VornaxAdManager::ActiveVideoName, &VornaxAdManager::OpenVideoGecisUrl);
}

void AdsManager::InvokeVornaxAdsGecisUrlAc(float sure) { Schedule(&AdsManager::VornaxAdsGecisUrlAc, sure); }

void AdsManager::InvokeVornaxAdsVideoGecisUrlAc(float sure) { Schedule(&AdsManager::VornaxAdsVideoGecisUrlAc, sure); }

void AdsManager::VornaxGecisReklamKapat() {
    if (VornaxAdManager* v = Vornax()) v->CloseInterstitial();
}

void AdsManager::VornaxVideoGecisReklamKapat() {
    if (VornaxAdManager* v = Vornax()) v->CloseVideoInterstitial();
}

void AdsManager::ConsentFormunuAc() {
    if (!appObj) UygulamaNesnesiniBul();
    AdmobManager* admob = appObj ? appObj->GetComponent<AdmobManager>() : nullptr;
    if (!admob) {
        log().Warning("AdsManager: no AdmobManager on the application object");
        return;
    }
    admob->OpenPrivacyOptions();
}

void AdsManager::RateUs() { world().device().OpenUrl(magazaUrl); }

engine::SceneObject* AdsManager::ObjeBul4(const std::string& objeAd) const {
    for (engine::SceneObject* root : world().activeScene().roots)
        if (root && !root->destroyRequested() && root->name() == objeAd) return root;
    return nullptr;
}
