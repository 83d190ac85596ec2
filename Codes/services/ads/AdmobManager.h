// The wrapper around the advertising SDK, on the application object beside AppManager: consent
// and SDK start-up, the banner, the app-open advert of the start-up and of foreground returns,
// the interstitial and rewarded adverts with one log line and one telemetry event per SDK event,
// and the rising "advert not ready" message. It only loads, shows, hides and reports outcomes;
// when and whether this network serves a request is the dispatch's (AdNetwork's seam). It reads
// the application through AdHost only.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Codes/services/ads/AdNetwork.h"
#include "Codes/services/ads/AdmobAdUnits.h"
#include "Codes/services/ads/ConsentController.h"
#include "Codes/services/telemetry/Telemetry.h"
#include "engine/ads/AdTypes.h"
#include "engine/core/Clock.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"
#include "wire/Events.h"

namespace engine {
class AdsSdk;
class AppOpenAd;
class BannerView;
class InterstitialAd;
class RewardedAd;
}  // namespace engine

struct OlayMetinleri;
struct YuklemeMetinleri;

class AdmobManager : public engine::Behaviour, public AdNetwork {
public:
    static constexpr const char* kTypeName = "AdmobManager";
    const char* TypeName() const override { return kTypeName; }

    // ---- fields, in the order the dumps show them
    std::shared_ptr<engine::AppOpenAd> appOpenAd;            // waiting to be shown
    std::shared_ptr<engine::BannerView> bannerAd;            // none: no banner exists
    std::shared_ptr<engine::InterstitialAd> interstitialAd;  // waiting to be shown
    std::shared_ptr<engine::RewardedAd> rewardedAd;          // waiting to be shown

private:
    engine::Clock::TimePoint _expireTime{};  // appOpenAd counts as stale from then on

public:
    std::optional<bool> GMAInitialized;  // unset / false: initialising / true: done
    bool reklamAcikMi = false;           // a full-screen advert of this network is on screen

private:
    engine::Ref<ConsentController> _consentController;

public:
    float fadeDuration = 2.0f;                          // length of the not-ready message animation
    engine::Ref<engine::SceneObject> messageImgPrefab;  // template "MessageImg"
    engine::Ref<engine::SceneObject> messageContainer;  // parent of the shown message
    bool isShowingMessage = false;
    engine::Ref<engine::Behaviour> appM;  // the application manager on the same object
    bool isBannerShow = false;
    bool ilkAcilisBittiMi = false;  // the start-up app-open phase is over

private:
    engine::Ref<engine::Button> _privacyButton;

public:
    std::vector<std::string> TestDeviceIds;  // simulator marker, then the test devices

    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& b) override;
    void OnStart() override;
    void OnDestroy() override;

    // ---- start-up and consent
    void InitializeGoogleMobileAdsConsent();
    void InitializeGoogleMobileAds();
    void OpenPrivacyOptions();
    void ShowPrivacyOptionsForm();
    void ShowPrivacyOptionsForm(std::function<void(std::optional<std::string>)> onComplete);
    void UpdatePrivacyButton();
    void UpdateErrorPopup(std::optional<std::string> message);

    // ---- banner
    void LoadBannerAd();
    bool IsLoadedBanner() const { return static_cast<bool>(bannerAd); }
    void ShowBanner();
    void HideBanner() override;
    void DestroyBannerView();
    void ListenToAdEvents();

    // ---- app-open advert
    void LoadAppOpenAd();
    void LoadandShowAppOpenAd();
    bool IsAdAvailable() const;
    void ShowAppOpenAd();
    void AcilisLoadingCanvasKapat();
    void RegisterEventHandlers(const std::shared_ptr<engine::AppOpenAd>& ad);

    // ---- interstitial
    void LoadInterstitialAd();
    bool IsLoadedInterstitial() const;
    void ShowInterstitial();
    void DestroyIntertitialAd();
    void ReklamAcikMiKapat();
    void RegisterEventHandlers(const std::shared_ptr<engine::InterstitialAd>& ad);

    // ---- rewarded
    void LoadRewardedAd();
    bool IsLoadedRewarded() const;
    void ShowRewardedAd();
    void RegisterEventHandlers(const std::shared_ptr<engine::RewardedAd>& ad);

    // ---- the dispatch's seam
    std::string_view NetworkKey() const override { return "admob"; }
    bool Offers(AdFormat) const override { return true; }
    bool IsLoaded(AdFormat format) override;
    void Load(AdFormat format) override;
    void Show(AdFormat format) override;
    bool FullScreenOpen() const override { return reklamAcikMi; }
    void ShowNotReady(AdFormat) override { ShowAdNotReadyMessage(); }

    // ---- not-ready message and lookups
    void ShowAdNotReadyMessage();
    void HideMessage();
    engine::Routine FadeOutAndMove(engine::Ref<engine::RectTransform> messageImg);
    engine::SceneObject* ObjeBul(const std::string& objeAd) const;
    static engine::SceneObject* ObjeBul2(const std::string& objeAd, engine::SceneObject* go);

    const AdmobAdUnits& adUnits() const { return units; }
    // Start-up phase bookkeeping for tests and dumps: the opening advert's expiry.
    engine::Clock::TimePoint expireTime() const { return _expireTime; }

private:
    engine::AdsSdk& Sdk() const;
    AdHost* Host();
    // Tells the dispatch what became of an advert of this network.
    void Bildir(AdFormat format, AdOutcome outcome, float bannerPixels = 0);
    void Telemetri(wire::Event olay, std::string_view detail = {});
    bool CanRequestAds();
    void AppOpenLoad(bool showWhenLoaded);
    void AcilisBittiBannerAdimi();
    // Another full-screen advert (of either network) is on screen.
    bool TamEkranReklamAcik() const;
    void OdulBekleyeniBirak();
    // One log line and one telemetry event.
    void Rapor(const std::string& line, wire::Event olay);
    // Paid, impression, clicked and opened handlers of a banner or full-screen advert; gecerli
    // says whether the advert still speaks for its slot; acilinca marks a full-screen advert open.
    template <class Ad> void FormatYukle(std::shared_ptr<Ad> AdmobManager::*field, const std::string& unit,
                                         const YuklemeMetinleri& m,
                                         std::function<void(AdmobManager&, bool loaded)> sonra);
    template <class Ad> void OrtakOlaylar(Ad& ad, const OlayMetinleri& m, std::function<bool()> gecerli, bool acilinca);

    AdmobAdUnits units;
    bool startedUp = false;
    // The rewarded advert now on screen earned its reward (paid once per show).
    bool odulVerildi = false;
};
