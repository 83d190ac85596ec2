// The SDK wrapper. Every SDK event writes one developer log line with the SDK's details and
// sends one fixed telemetry text without them. Events and load completions are delivered on the
// main thread (frame step 2) because start-up asks the SDK to; handlers hold a checked handle to
// this manager, so an event after the manager went is dropped.
#include "Codes/services/ads/AdmobManager.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "engine/ads/AdsSdk.h"
#include "engine/ads/Adverts.h"
#include "engine/ads/Consent.h"
#include "engine/core/World.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/Graphic.h"
#include "wire/Events.h"

namespace {

// AppOpenLoad adds this to the clock when an app-open advert arrives, and IsAdAvailable compares
// strictly: an advert loaded at 10:00 may be shown up to just before 14:00 and not at 14:00
// itself.
constexpr auto kAppOpenValidity = std::chrono::hours(4);
constexpr double kLoadingCoverDelay = 1.0;  // seconds from the start-up advert's end to the cover going
constexpr double kReklamAcikMiDelay = 1.0;  // an interstitial counts as open this long after it closed
constexpr const char* kMessageName = "MessageImg";

// "{0}" of a double as the shortest text that reads back the same (10 -> "10", 2.5 -> "2.5").
std::string Number(double v) {
    // The shortest round-trip form of a double takes at most 24 characters, so 64 leave room.
    // to_chars writes no terminating zero, which is why the text is built from the range up to
    // r.ptr.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The amount is printed in micros as it comes, not divided into currency units: "Banner view" with
// 12000 micros in USD gives "Banner view paid 12000 USD.".
std::string Paid(const char* what, const engine::AdValue& v) {
    return std::string(what) + " paid " + std::to_string(v.micros) + " " + v.currency + ".";
}

// The IAB TCF purpose-consent string the consent form stored, or none.
std::optional<std::string> TcfPurposeConsents(engine::Prefs& prefs) {
    // The key check tells a string that was never stored from one stored empty. Both callers then
    // fold "none" into an empty text, which Telemetri sends as an event without detail.
    if (!prefs.HasKey(engine::kTcfPurposeConsents)) return std::nullopt;
    return prefs.GetString(engine::kTcfPurposeConsents);
}

}  // namespace

// The texts of the four events every format reports the same way: the log lines name the
// advert, the telemetry texts are fixed per format.
struct OlayMetinleri {
    // The struct is copied into the event handlers but the pointer is not deep-copied, so it must
    // point to text that outlives the advert. The callers pass string literals.
    const char* ad;
    wire::Event paid;
    wire::Event impression;
    wire::Event clicked;
    wire::Event opened;
};

// The texts of a full-screen format's load: its lines and its two telemetry texts.
struct YuklemeMetinleri {
    // Copied into the load callback, which runs after the calling method has returned; as above,
    // these pointers must refer to text with static lifetime.
    const char* ad;
    const char* loading;
    const char* failedLog;
    wire::Event failedOlay;
    const char* loadedLog;
    wire::Event loadedOlay;
};

// ---------------------------------------------------------------- fields

void AdmobManager::Fields(engine::FieldVisitor& v) {
    // Three states as 0 unset, 1 initialising, 2 initialised.
    int gma = GMAInitialized ? (*GMAInitialized ? 2 : 1) : 0;
    // The optional cannot be visited directly, so it travels as an int and is converted back
    // afterwards, which lets a value written by the visitor take effect. On the way back 0 becomes
    // unset, 2 becomes true and anything else becomes false.
    v("GMAInitialized", gma);
    GMAInitialized = gma == 0 ? std::nullopt : std::optional<bool>(gma == 2);
    v("reklamAcikMi", reklamAcikMi);
    v("_consentController", _consentController);
    v("fadeDuration", fadeDuration);
    v("messageImgPrefab", messageImgPrefab);
    v("messageContainer", messageContainer);
    v("isShowingMessage", isShowingMessage);
    v("appM", appM);
    v("isBannerShow", isBannerShow);
    v("ilkAcilisBittiMi", ilkAcilisBittiMi);
    v("_privacyButton", _privacyButton);
    v("TestDeviceIds", TestDeviceIds);
}

void AdmobManager::Bindings(engine::BindingVisitor& b) {
    b("OpenPrivacyOptions", &AdmobManager::OpenPrivacyOptions);
    // ShowPrivacyOptionsForm is overloaded; the cast picks the version without parameters, as the
    // bare name would be ambiguous here.
    b("ShowPrivacyOptionsForm", static_cast<void (AdmobManager::*)()>(&AdmobManager::ShowPrivacyOptionsForm));
    b("UpdatePrivacyButton", &AdmobManager::UpdatePrivacyButton);
    b("LoadBannerAd", &AdmobManager::LoadBannerAd);
    b("ShowBanner", &AdmobManager::ShowBanner);
    b("HideBanner", &AdmobManager::HideBanner);
    b("DestroyBannerView", &AdmobManager::DestroyBannerView);
    b("LoadAppOpenAd", &AdmobManager::LoadAppOpenAd);
    b("ShowAppOpenAd", &AdmobManager::ShowAppOpenAd);
    b("LoadInterstitialAd", &AdmobManager::LoadInterstitialAd);
    b("ShowInterstitial", &AdmobManager::ShowInterstitial);
    b("DestroyIntertitialAd", &AdmobManager::DestroyIntertitialAd);
    b("LoadRewardedAd", &AdmobManager::LoadRewardedAd);
    b("ShowRewardedAd", &AdmobManager::ShowRewardedAd);
    b("ShowAdNotReadyMessage", &AdmobManager::ShowAdNotReadyMessage);
}

// ---------------------------------------------------------------- helpers

engine::AdsSdk& AdmobManager::Sdk() const { return world().GetSystem<engine::AdsSdk>(); }

// Finds the host beside this manager and fills appM the first time it succeeds. The result may be
// null, so callers check it before use.
AdHost* AdmobManager::Host() {
    AdHost* host = GetComponent<AdHost>();
    if (host && !appM) appM = engine::Ref<engine::Behaviour>(dynamic_cast<engine::Behaviour*>(host));
    return host;
}

// The one route by which advert outcomes reach the host's dispatch. bannerPixels carries a height
// for banner outcomes that take up space; the other callers leave it at its default.
void AdmobManager::Bildir(AdFormat format, AdOutcome outcome, float bannerPixels) {
    if (AdHost* host = Host()) host->Outcomes().OnAdOutcome(*this, format, outcome, bannerPixels);
    else log().Warning("AdmobManager: no AppManager beside it; the dispatch does not hear of this advert");
}

// An empty detail selects the event's plain form and a non-empty one the form with detail, both
// for sending and for the name in the warning. Without a Telemetry component the event is logged
// and dropped, not queued.
void AdmobManager::Telemetri(wire::Event olay, std::string_view detail) {
    const std::string name = detail.empty() ? wire::EventText(olay) : wire::EventText(olay, detail);
    if (Telemetry* telemetry = GetComponent<Telemetry>()) {
        if (detail.empty()) telemetry->Send(olay);
        else telemetry->Send(olay, detail);
    } else {
        log().Warning("AdmobManager: no AppManager beside it; event not sent: " + name);
    }
}

// Asks the SDK first, then the host about full-screen adverts outside this manager. It looks up
// the host itself because Host() may write appM and this method is const. Without a host the SDK's
// answer alone decides.
bool AdmobManager::TamEkranReklamAcik() const {
    if (Sdk().fullScreenShowing()) return true;
    AdHost* host = GetComponent<AdHost>();
    return host && host->Outcomes().FullScreenOpenElsewhere(*this);
}

// ---------------------------------------------------------------- the dispatch's seam

bool AdmobManager::IsLoaded(AdFormat format) {
    switch (format) {
        case AdFormat::kBanner: return IsLoadedBanner();
        case AdFormat::kAppOpen: return IsAdAvailable();
        case AdFormat::kInterstitial: return IsLoadedInterstitial();
        case AdFormat::kRewarded: return IsLoadedRewarded();
    }
    // Reached for a value outside the four enumerators, for instance one cast from an int; such a
    // format counts as not loaded.
    return false;
}

// There is no default case, so a format added to the enum needs its own line here, in IsLoaded and
// in Show; until then a request for it does nothing.
void AdmobManager::Load(AdFormat format) {
    switch (format) {
        case AdFormat::kBanner: return LoadBannerAd();
        case AdFormat::kAppOpen: return LoadAppOpenAd();
        case AdFormat::kInterstitial: return LoadInterstitialAd();
        case AdFormat::kRewarded: return LoadRewardedAd();
    }
}

// A show request is not a promise: each target checks readiness itself, and the full-screen ones
// also refuse while another full-screen advert is open.
void AdmobManager::Show(AdFormat format) {
    switch (format) {
        case AdFormat::kBanner: return ShowBanner();
        case AdFormat::kAppOpen: return ShowAppOpenAd();
        case AdFormat::kInterstitial: return ShowInterstitial();
        case AdFormat::kRewarded: return ShowRewardedAd();
    }
}

// ---------------------------------------------------------------- events every format shares

void AdmobManager::Rapor(const std::string& line, wire::Event olay) {
    log().Info(line);
    Telemetri(olay);
}

// Attaches the four shared handlers to one advert. gecerli is asked at event time, not now, so the
// banner can silence a replaced view while the full-screen formats pass a test that is always
// true. acilinca makes the opened event set reklamAcikMi. The handlers are stored in the advert,
// so gecerli must not hold a strong pointer to it, or the advert would keep itself alive.
template <class Ad>
void AdmobManager::OrtakOlaylar(Ad& ad, const OlayMetinleri& m, std::function<bool()> gecerli, bool acilinca) {
    engine::Ref<AdmobManager> self(this);
    const std::string name = m.ad;
    ad.onPaid += [self, m, gecerli](const engine::AdValue& v) {
        if (self && gecerli()) self->Rapor(Paid(m.ad, v), m.paid);
    };
    ad.onImpressionRecorded += [self, m, name, gecerli] {
        if (self && gecerli()) self->Rapor(name + " recorded an impression.", m.impression);
    };
    ad.onClicked += [self, m, name, gecerli] {
        if (self && gecerli()) self->Rapor(name + " was clicked.", m.clicked);
    };
    ad.onFullScreenOpened += [self, m, name, gecerli, acilinca] {
        if (!self || !gecerli()) return;
        self->Rapor(name + " full screen content opened.", m.opened);
        if (acilinca) self->reklamAcikMi = true;
    };
}

// A load of a full-screen format. The advert held for the format is destroyed first, unless it is
// on screen: the dispatch asks for a load right after a show (the advert on screen no longer
// counts as ready), and destroying it would take it off screen without a close, a reward or a
// reload; its close or failure loads the next one. Of two loads in flight the later answer
// replaces the earlier advert, so at most one object per format is alive.
template <class Ad> void AdmobManager::FormatYukle(std::shared_ptr<Ad> AdmobManager::*field, const std::string& unit,
                                                   const YuklemeMetinleri& m,
                                                   std::function<void(AdmobManager&, bool)> sonra) {
    // A reference to the manager's own member, chosen by the member pointer, so the reset below
    // empties appOpenAd, interstitialAd or rewardedAd itself and not a copy.
    std::shared_ptr<Ad>& held = this->*field;
    if (held && held->showing()) {
        log().Info(std::string(m.ad) + " is on screen; the next one loads when it closes.");
        return;
    }
    if (held) {
        held->Destroy();
        held.reset();
    }
    log().Info(m.loading);
    engine::Ref<AdmobManager> self(this);
    // The answer may come after this method has returned, so the callback copies what it needs and
    // takes the member pointer rather than the reference above, which would dangle once the
    // manager is gone.
    Ad::Load(Sdk(), unit, engine::AdRequest{},
             [self, field, m, sonra](std::shared_ptr<Ad> ad, std::optional<engine::AdError> error) {
                 if (!self) {
                     // With the manager gone nobody would hold or release this advert, so it is
                     // destroyed here.
                     if (ad) ad->Destroy();
                     return;
                 }
                 // Success needs an advert and no error. If both arrive the load counts as failed
                 // and the advert is destroyed, so that it does not linger unowned.
                 if (!ad || error) {
                     self->Rapor(m.failedLog + (error ? error->ToString() : std::string("no advert")), m.failedOlay);
                     if (ad) ad->Destroy();
                     // sonra may be empty, as it is for the interstitial and the rewarded advert.
                     // There is no retry here: after a failure the format stays empty until
                     // something asks for a load again.
                     if (sonra) sonra(*self, false);
                     return;
                 }
                 self->Rapor(m.loadedLog + ad->responseInfo().ToString(), m.loadedOlay);
                 // The member is read again because it may have changed while the request was
                 // under way, for example when two loads overlapped and the other one answered
                 // first.
                 std::shared_ptr<Ad>& current = self.get()->*field;
                 if (current && current != ad) {
                     if (current->showing()) {
                         self->log().Info(std::string(m.ad) + " loaded while another is on screen; dropped.");
                         ad->Destroy();
                         // sonra is skipped on this path. For the app-open advert this keeps
                         // _expireTime as it was and prevents a second show on top of the advert
                         // on screen.
                         return;
                     }
                     current->Destroy();
                 }
                 // The order matters: the advert must be in its member and have its handlers
                 // before sonra runs, because the app-open continuation may show it at once
                 // through that member, and its close or failure must then be heard.
                 current = ad;
                 self->RegisterEventHandlers(ad);
                 // The true result tells sonra that the advert is now held; the app-open format
                 // uses it to set the expiry time.
                 if (sonra) sonra(*self, true);
             });
}

// ---------------------------------------------------------------- start-up and consent

void AdmobManager::OnStart() {
    // Guards against a second start, which would add another click listener to the privacy button
    // and gather consent again.
    if (startedUp) return;
    startedUp = true;
    // Called for its side effect: it fills appM if the host is already there.
    Host();
    // The identifiers must be in place before consent is gathered, since its answer can lead
    // straight to the first loads, which read them.
    units = AdmobAdUnits(world().settings(), log());
    TestDeviceIds = AdmobAdUnits::TestDeviceIds(world().settings(), engine::kSimulatorDeviceId);

    engine::AdsSdk& sdk = Sdk();
    sdk.SetPauseAppDuringFullScreen(true);
    sdk.SetRaiseEventsOnMainThread(true);
    engine::RequestConfiguration config;
    config.maxContentRating = engine::ContentRating::T;
    config.testDeviceIds = TestDeviceIds;
    // The pause, main-thread and request settings are made before consent is gathered, and so
    // before Initialize and the first request. The handlers in this class touch scene objects and
    // rely on the main-thread setting.
    sdk.SetRequestConfiguration(config);

    if (_privacyButton) {
        engine::Ref<AdmobManager> self(this);
        // The listener belongs to the button, which may outlive this manager; the checked handle
        // turns a late click into nothing.
        _privacyButton->onClick.AddListener([self] {
            if (self) self->OpenPrivacyOptions();
        });
    }
    InitializeGoogleMobileAdsConsent();
}

void AdmobManager::OnDestroy() {
    // The adverts belong to this manager; none may outlive it on screen or in the SDK.
    if (bannerAd) bannerAd->Destroy();
    if (appOpenAd) appOpenAd->Destroy();
    if (interstitialAd) interstitialAd->Destroy();
    if (rewardedAd) rewardedAd->Destroy();
}

// Falls back to the static check on the world when no controller is set or its object has gone, so
// the question can be asked after the start scene was left.
bool AdmobManager::CanRequestAds() {
    return _consentController ? _consentController->CanRequestAds() : ConsentController::CanRequestAds(world());
}

void AdmobManager::InitializeGoogleMobileAdsConsent() {
    log().Info("Google Mobile Ads gathering consent.");
    if (!_consentController) {
        // No controller in the scene: one on this object does the same work.
        _consentController = engine::Ref<ConsentController>(GetComponent<ConsentController>());
        // A controller already on this object is preferred; one is added only when none is found,
        // so repeated calls do not pile up components.
        if (!_consentController)
            _consentController = engine::Ref<ConsentController>(&object().AddComponent<ConsentController>());
        log().Warning("AdmobManager: no consent controller set; using one on the application object");
    }
    engine::Ref<AdmobManager> self(this);
    _consentController->GatherConsent([self](std::optional<std::string> error) {
        if (!self) return;
        if (error) {
            self->log().Info("Failed to gather consent with error: " + *error);
            self->Telemetri(wire::Event::ConsentFailed);
        } else {
            self->log().Info(std::string("Google Mobile Ads consent updated: ") +
                             engine::ConsentStatusName(self->Sdk().consent().status()));
            self->Telemetri(wire::Event::ConsentUpdated);
        }
        // Asked after an error as well as after success: a failed gathering still starts the SDK
        // if adverts may be requested. Otherwise no advert will come, and the loading cover goes
        // at once instead of after the usual delay.
        if (self->CanRequestAds()) {
            self->InitializeGoogleMobileAds();
        } else {
            self->AcilisLoadingCanvasKapat();
        }
    });
}

void AdmobManager::InitializeGoogleMobileAds() {
    if (GMAInitialized.has_value()) return;
    // Set before the asynchronous call, so a second call during initialisation finds a value and
    // returns. The value goes from unset to false to true, and back to unset on failure, which
    // allows another attempt.
    GMAInitialized = false;
    log().Info("Google Mobile Ads Initializing.");
    // Sent before Initialize, so the event records the consent string as it stood when the SDK was
    // started.
    Telemetri(wire::Event::ConsentAtInitialize, TcfPurposeConsents(Sdk().defaultPreferences()).value_or(""));
    engine::Ref<AdmobManager> self(this);
    Sdk().Initialize([self](std::optional<engine::InitializationStatus> status) {
        if (!self) return;
        if (!status) {
            self->log().Info("Google Mobile Ads initialization failed.");
            self->Telemetri(wire::Event::SdkInitFailed);
            self->Schedule(&AdmobManager::AcilisLoadingCanvasKapat, kLoadingCoverDelay);
            // Marks the opening as over without loading a banner, since the SDK is not up. From
            // then on AcilisBittiBannerAdimi reports kScreenFree instead of loading the first
            // banner.
            self->ilkAcilisBittiMi = true;
            self->GMAInitialized.reset();
            return;
        }
        for (const auto& [name, adapter] : status->adapters)
            self->log().Info("Adapter " + name + " is " + engine::AdapterStateName(adapter.state));
        self->log().Info("Google Mobile Ads initialization complete.");
        self->Telemetri(wire::Event::SdkInitComplete);
        // Set before the loads, because AcilisLoadingCanvasKapat ends the opening on a time-out
        // only once this is true.
        self->GMAInitialized = true;
        // Only the app-open advert is shown on arrival. The other two are loaded ahead and held
        // until asked for; the first banner waits for the opening to end.
        self->LoadandShowAppOpenAd();
        self->LoadInterstitialAd();
        self->LoadRewardedAd();
    });
}

void AdmobManager::OpenPrivacyOptions() {
    engine::Ref<AdmobManager> self(this);
    // The controller went with the start scene: the form itself belongs to the SDK.
    ConsentController::ShowPrivacyOptionsForm(world(), [self](std::optional<std::string> error) {
        if (!self) return;
        // An error ends here, leaving the held adverts as they are. On success a load of each of
        // the four formats is requested again, so that the new requests follow the user's visit to
        // the form.
        if (error) {
            self->log().Info("Failed to show consent privacy form with error: " + *error);
            return;
        }
        self->log().Info("Privacy form opened successfully.");
        self->Telemetri(wire::Event::ConsentInfoUpdate,
                        TcfPurposeConsents(self->Sdk().defaultPreferences()).value_or(""));
        self->interstitialAd.reset();
        self->LoadAppOpenAd();
        self->LoadBannerAd();
        self->LoadInterstitialAd();
        self->LoadRewardedAd();
    });
}

// The version reachable by name through Bindings. The button is refreshed after an error too, as
// the requirement is read from the SDK and not from this answer.
void AdmobManager::ShowPrivacyOptionsForm() {
    log().Info("Showing privacy options form.");
    engine::Ref<AdmobManager> self(this);
    Sdk().consent().ShowPrivacyOptionsForm([self](std::optional<std::string> error) {
        if (!self) return;
        if (error) self->log().Info("Error showing privacy options form with error: " + *error);
        self->UpdatePrivacyButton();
    });
}

// Unlike the version without parameters, this one shows a form only if the SDK finds it required.
// The button is refreshed before onComplete runs, so the caller sees its new state; onComplete may
// be empty.
void AdmobManager::ShowPrivacyOptionsForm(std::function<void(std::optional<std::string>)> onComplete) {
    log().Info("Showing privacy options form.");
    engine::Ref<AdmobManager> self(this);
    Sdk().consent().LoadAndShowFormIfRequired([self, onComplete](std::optional<std::string> error) {
        if (!self) return;
        self->UpdatePrivacyButton();
        if (onComplete) onComplete(error);
        self->UpdateErrorPopup(error);
    });
}

// The button's state is a snapshot: it changes only when this method runs, so it has to be called
// again after the consent state may have changed.
void AdmobManager::UpdatePrivacyButton() {
    if (!_privacyButton) return;
    _privacyButton->interactable =
        Sdk().consent().privacyOptionsRequirement() == engine::PrivacyOptionsRequirement::Required;
}

void AdmobManager::UpdateErrorPopup(std::optional<std::string>) {}

// ---------------------------------------------------------------- banner

void AdmobManager::LoadBannerAd() {
    Telemetri(wire::Event::AdmobBannerInitialize);
    if (bannerAd) {
        // Destroying the old view also reports kHidden, so the host hears that the old banner is
        // gone before the new one reports its height.
        DestroyBannerView();
        bannerAd.reset();
    }
    log().Info("Creating banner view");
    engine::AdsSdk& sdk = Sdk();
    engine::AdSize size = sdk.AnchoredAdaptiveBannerSize(engine::AdsSdk::kFullWidth);
    bannerAd = engine::BannerView::Create(sdk, units.GetBannerId(), size, engine::AdPosition::Top);
    engine::AdRequest request;
    // The handlers go on before Load, so that no load result can arrive unheard.
    ListenToAdEvents();
    log().Info("Loading banner ad.");
    bannerAd->Load(request);
}

// The telemetry event counts requests and is sent even when nothing changes. The view is shown
// only if a banner exists and is not already marked as shown. One that is still loading reports no
// height here; its onLoaded handler does that.
void AdmobManager::ShowBanner() {
    Telemetri(wire::Event::AdmobBannerShow);
    if (!isBannerShow && bannerAd) {
        log().Info("Showing banner view.");
        bannerAd->Show();
        isBannerShow = true;
        // The band was given back when the banner hid; it is needed again.
        if (bannerAd->loaded()) Bildir(AdFormat::kBanner, AdOutcome::kShown, bannerAd->GetHeightInPixels());
    }
}

// Acts only on a banner marked as shown, so a repeated call does not report kHidden twice. The
// view is kept, loaded or not, and ShowBanner can bring it back without a new request.
void AdmobManager::HideBanner() {
    Telemetri(wire::Event::AdmobBannerHide);
    if (isBannerShow && bannerAd) {
        log().Info("Hiding banner view.");
        bannerAd->Hide();
        isBannerShow = false;
        Bildir(AdFormat::kBanner, AdOutcome::kHidden);
    }
}

// Without a banner this returns before the telemetry and the report, so the host is not told of a
// banner it never had.
void AdmobManager::DestroyBannerView() {
    if (!bannerAd) return;
    Telemetri(wire::Event::AdmobBannerDestroyed);
    log().Info("Destroying banner view.");
    bannerAd->Destroy();
    bannerAd.reset();
    Bildir(AdFormat::kBanner, AdOutcome::kHidden);
}

void AdmobManager::ListenToAdEvents() {
    if (!bannerAd) return;
    engine::Ref<AdmobManager> self(this);
    // The handlers are stored in the banner itself, so a shared pointer here would form a cycle
    // and keep it alive. The test below checks for expiry first, because an expired pointer locks
    // to null and would equal an empty bannerAd, letting a dead banner pass as the current one.
    std::weak_ptr<engine::BannerView> weak = bannerAd;
    // Only the current banner speaks for the slot; a replaced one is already destroyed.
    auto current = [self, weak] { return self && !weak.expired() && self->bannerAd == weak.lock(); };
    bannerAd->onLoaded += [self, current] {
        if (!current()) return;
        self->log().Info("Banner view loaded an ad with response : " + self->bannerAd->responseInfo().ToString());
        self->Telemetri(wire::Event::AdmobBannerLoaded);
        // A loaded banner counts as shown without a call to ShowBanner, so HideBanner works on it
        // straight away.
        self->isBannerShow = true;
        self->Bildir(AdFormat::kBanner, AdOutcome::kLoaded, self->bannerAd->GetHeightInPixels());
    };
    bannerAd->onLoadFailed += [self, current](const engine::AdError& e) {
        if (!current()) return;
        self->log().Info("Banner view failed to load an ad with error : " + e.ToString());
        self->Telemetri(wire::Event::AdmobBannerLoadFailed);
        // This reports kHidden, and kLoadFailed follows below, so the host hears two outcomes for
        // one failed load, in that order.
        self->DestroyBannerView();
        self->bannerAd.reset();
        self->Bildir(AdFormat::kBanner, AdOutcome::kLoadFailed);
    };
    // The last argument is false: a page opened from the banner does not set reklamAcikMi, and the
    // closed handler below accordingly does not clear it.
    OrtakOlaylar(*bannerAd,
                 {"Banner view", wire::Event::AdmobBannerPaid, wire::Event::AdmobBannerImpression,
                  wire::Event::AdmobBannerClicked, wire::Event::AdmobBannerOpened},
                 current, false);
    bannerAd->onFullScreenClosed += [self, current] {
        if (!current()) return;
        self->log().Info("Banner view full screen content closed.");
        self->Telemetri(wire::Event::AdmobBannerClosed);
    };
}

// ---------------------------------------------------------------- app-open advert

void AdmobManager::LoadAppOpenAd() { AppOpenLoad(false); }

// Used once the SDK is up; later loads go through LoadAppOpenAd and only hold the advert.
void AdmobManager::LoadandShowAppOpenAd() { AppOpenLoad(true); }

// The continuation runs after the advert is stored. With showWhenLoaded there are three outcomes:
// a failed load ends the opening and schedules the cover's removal, an advert in time is shown,
// and a late one is held.
void AdmobManager::AppOpenLoad(bool showWhenLoaded) {
    FormatYukle(&AdmobManager::appOpenAd, units.GetAppOpenId(),
                {"App open ad", "Loading the app open ad.",
                 "app open ad failed to load an ad with error : ", wire::Event::AdmobAppOpenLoadFailed,
                 "App open ad loaded with response : ", wire::Event::AdmobAppOpenLoaded},
                [showWhenLoaded](AdmobManager& self, bool loaded) {
                    // Set before ShowAppOpenAd below, which refuses an advert whose expiry time is
                    // not ahead of the clock. A failed load leaves the old time, which does no
                    // harm because no advert is then held.
                    if (loaded) self._expireTime = self.world().clock().Now() + kAppOpenValidity;
                    if (!showWhenLoaded) return;
                    if (!loaded) {
                        self.AcilisBittiBannerAdimi();
                        self.Schedule(&AdmobManager::AcilisLoadingCanvasKapat, kLoadingCoverDelay);
                        return;
                    }
                    AdHost* host = self.Host();
                    // Without a host there is no time limit to ask about, so the advert is treated
                    // as being in time.
                    if (!host || !host->StartupTimeOver()) {
                        self.ShowAppOpenAd();
                    } else if (!self.ilkAcilisBittiMi) {
                        // Too late to be shown: the advert waits for a foreground return, and the
                        // opening ends here if the time-out came before the SDK was up.
                        self.AcilisBittiBannerAdimi();
                    }
                });
}

// Three conditions must hold: an advert is held, the SDK can still show it, and its validity has
// not run out. An expired advert stays in its member until the next load replaces it.
bool AdmobManager::IsAdAvailable() const {
    return appOpenAd && appOpenAd->CanShow() && world().clock().Now() < _expireTime;
}

// The step after an app-open advert, or after its absence. The first call ends the opening by
// loading the first banner; later calls, such as after an advert shown on a foreground return,
// tell the host that the screen is free.
void AdmobManager::AcilisBittiBannerAdimi() {
    if (ilkAcilisBittiMi) {
        Bildir(AdFormat::kAppOpen, AdOutcome::kScreenFree);
    } else {
        LoadBannerAd();
    }
    ilkAcilisBittiMi = true;
}

void AdmobManager::ShowAppOpenAd() {
    if (IsAdAvailable() && !TamEkranReklamAcik()) {
        log().Info("Showing app open ad.");
        // Set before Show, so that the close or failure handler is the one to have the last word
        // and clear it again.
        reklamAcikMi = true;
        appOpenAd->Show();
        Bildir(AdFormat::kAppOpen, AdOutcome::kShown);
        Telemetri(wire::Event::AdmobAppOpenShow);
        return;
    }
    // Reached both when no valid advert is held and when another full-screen advert is open; the
    // log line and the event do not tell the two apart.
    log().Info("App open ad is not ready yet.");
    Telemetri(wire::Event::AdmobAppOpenNotReady);
    AcilisBittiBannerAdimi();
    LoadBannerAd();
}

// Runs when consent forbids adverts, and by schedule after the start-up advert has ended or
// failed. It may close the opening, then puts the cover away. The opening is closed here only with
// the SDK up; if the time-out comes earlier, the late branch in AppOpenLoad does it once the load
// answers.
void AdmobManager::AcilisLoadingCanvasKapat() {
    AdHost* host = Host();
    // The time-out ends the opening when the start-up advert has not come: without this a late
    // or lost answer would leave the run without a banner and without foreground adverts.
    if (host && host->StartupTimeOver() && !ilkAcilisBittiMi && GMAInitialized == std::optional<bool>(true) &&
        !reklamAcikMi)
        AcilisBittiBannerAdimi();
    // Looked up at each call instead of being kept, as the cover may have gone with its scene;
    // null is handled below.
    engine::SceneObject* cover = host ? host->LoadingCover() : nullptr;
    // A cover already put away counts as gone: each later call only reports it.
    if (!cover || !cover->activeSelf()) {
        Telemetri(wire::Event::LoadingCoverAlreadyGone);
        return;
    }
    cover->SetActive(false);
    Telemetri(wire::Event::LoadingCoverClosed);
}

void AdmobManager::RegisterEventHandlers(const std::shared_ptr<engine::AppOpenAd>& ad) {
    engine::Ref<AdmobManager> self(this);
    OrtakOlaylar(
        *ad,
        {"App open ad", wire::Event::AdmobAppOpenPaid, wire::Event::AdmobAppOpenImpression,
         wire::Event::AdmobAppOpenClicked, wire::Event::AdmobAppOpenOpened},
        [] { return true; }, false);
    // reklamAcikMi is cleared before the host is told, so a host that reacts to kClosed does not
    // find this manager still marked as showing. On the first opening the next step loads the
    // banner; later the host hears kClosed and then kScreenFree. The final load holds the next
    // advert without showing it.
    ad->onFullScreenClosed += [self] {
        if (!self) return;
        self->log().Info("App open ad full screen content closed.");
        self->Telemetri(wire::Event::AdmobAppOpenClosed);
        self->reklamAcikMi = false;
        self->Schedule(&AdmobManager::AcilisLoadingCanvasKapat, kLoadingCoverDelay);
        self->Bildir(AdFormat::kAppOpen, AdOutcome::kClosed);
        self->AcilisBittiBannerAdimi();
        self->LoadAppOpenAd();
    };
    ad->onFullScreenFailed += [self](const engine::AdError& e) {
        if (!self) return;
        self->log().Info("App open ad failed to open full screen content  with error : " + e.ToString());
        self->Telemetri(wire::Event::AdmobAppOpenShowFailed);
        // Nothing is on screen: leaving the flag set would block every later advert and
        // foreground return of the run.
        self->reklamAcikMi = false;
        // The cover is scheduled away on failure as well as on close, or a start-up advert that
        // could not open would leave it standing.
        self->Schedule(&AdmobManager::AcilisLoadingCanvasKapat, kLoadingCoverDelay);
        self->AcilisBittiBannerAdimi();
        self->LoadAppOpenAd();
    };
}

// ---------------------------------------------------------------- interstitial

void AdmobManager::LoadInterstitialAd() {
    FormatYukle(&AdmobManager::interstitialAd, units.GetInterstitialId(),
                {"Interstitial ad", "Loading the interstitial ad.",
                 "interstitial ad failed to load an ad with error : ", wire::Event::AdmobInterstitialLoadFailed,
                 "Interstitial ad loaded with response : ", wire::Event::AdmobInterstitialLoaded},
                {});
}

bool AdmobManager::IsLoadedInterstitial() const { return interstitialAd && interstitialAd->CanShow(); }

void AdmobManager::ShowInterstitial() {
    if (IsLoadedInterstitial()) {
        if (TamEkranReklamAcik()) {
            // One full-screen advert at a time: the ready interstitial waits for the next request.
            log().Info("Interstitial ad not shown: another full screen ad is open.");
            // No load is started here, since the held advert is still good; the not-ready path
            // below does start one.
            return;
        }
        log().Info("Showing interstitial ad.");
        Telemetri(wire::Event::AdmobInterstitialRequest);
        // Set ahead of the SDK's opened event, so the time between the request and the opening is
        // covered too.
        reklamAcikMi = true;
        interstitialAd->Show();
        return;
    }
    log().Info("Interstitial ad is not ready yet.");
    Telemetri(wire::Event::AdmobInterstitialNotReady);
    LoadInterstitialAd();
}

// Leaves reklamAcikMi alone and loads nothing; the next ShowInterstitial finds no advert and
// starts a load.
void AdmobManager::DestroyIntertitialAd() {
    if (!interstitialAd) return;
    interstitialAd->Destroy();
    interstitialAd.reset();
}

// Runs kReklamAcikMiDelay after an interstitial closed. Closed at 20 s, the flag drops at 21 s,
// unless the SDK reports a full-screen advert at that moment; then the flag is left for that
// advert's own handlers to clear.
void AdmobManager::ReklamAcikMiKapat() {
    // An advert opened within the second after the interstitial closed is still on screen.
    if (Sdk().fullScreenShowing()) return;
    reklamAcikMi = false;
}

void AdmobManager::RegisterEventHandlers(const std::shared_ptr<engine::InterstitialAd>& ad) {
    engine::Ref<AdmobManager> self(this);
    OrtakOlaylar(
        *ad,
        {"Interstitial ad", wire::Event::AdmobInterstitialPaid, wire::Event::AdmobInterstitialImpression,
         wire::Event::AdmobInterstitialClicked, wire::Event::AdmobInterstitialOpened},
        [] { return true; }, true);
    ad->onFullScreenClosed += [self] {
        if (!self) return;
        self->log().Info("Interstitial ad full screen content closed.");
        self->Telemetri(wire::Event::AdmobInterstitialClosed);
        // The flag is dropped by schedule here, while the app-open and rewarded handlers clear it
        // at once. Code that reads it right after an interstitial closed therefore still sees
        // true.
        self->Schedule(&AdmobManager::ReklamAcikMiKapat, kReklamAcikMiDelay);
        // The gap to the next full-screen advert counts from the end of this one.
        self->Bildir(AdFormat::kInterstitial, AdOutcome::kClosed);
        // The banner is loaded only if there is none, so a banner on screen is not torn down and
        // rebuilt after each interstitial.
        if (!self->bannerAd) self->LoadBannerAd();
        self->LoadInterstitialAd();
    };
    ad->onFullScreenFailed += [self](const engine::AdError& e) {
        if (!self) return;
        self->log().Info("Interstitial ad failed to open full screen content with error : " + e.ToString());
        self->Telemetri(wire::Event::AdmobInterstitialShowFailed);
        // Cleared at once rather than after the delay used on close.
        self->reklamAcikMi = false;  // nothing is on screen
        if (!self->bannerAd) self->LoadBannerAd();
        self->LoadInterstitialAd();
    };
}

// ---------------------------------------------------------------- rewarded

void AdmobManager::LoadRewardedAd() {
    FormatYukle(&AdmobManager::rewardedAd, units.GetRewardedId(),
                {"Rewarded ad", "Loading the rewarded ad.",
                 "Rewarded ad failed to load an ad with error : ", wire::Event::AdmobRewardedLoadFailed,
                 "Rewarded ad loaded with response : ", wire::Event::AdmobRewardedLoaded},
                {});
}

bool AdmobManager::IsLoadedRewarded() const { return rewardedAd && rewardedAd->CanShow(); }

void AdmobManager::ShowRewardedAd() {
    if (IsLoadedRewarded()) {
        if (TamEkranReklamAcik()) {
            log().Info("Rewarded ad not shown: another full screen ad is open.");
            // The user asked for a reward that this request will not bring; the host is told so
            // that whatever waits for it is let go. The loaded advert is kept.
            OdulBekleyeniBirak();
            return;
        }
        Telemetri(wire::Event::AdmobRewardedRequest);
        reklamAcikMi = true;
        // Cleared before Show because both the reward callback and the close handler read it; a
        // value left from an earlier show would block the payment or hide a lost reward.
        odulVerildi = false;
        engine::Ref<AdmobManager> self(this);
        rewardedAd->Show([self](const engine::AdReward& reward) {
            if (!self) return;
            self->log().Info("Rewarded ad rewarded the user. Type: " + reward.type +
                             ", amount: " + Number(reward.amount) + ".");
            // The reward is paid here, when the SDK says it was earned, and once per show.
            if (self->odulVerildi) return;
            // Set before the host is told, so a repeated callback is logged but pays nothing more,
            // even if it comes while the host is still handling the first.
            self->odulVerildi = true;
            self->Bildir(AdFormat::kRewarded, AdOutcome::kRewardEarned);
        });
        return;
    }
    Telemetri(wire::Event::AdmobRewardedNotReady);
    LoadRewardedAd();
}

void AdmobManager::OdulBekleyeniBirak() { Bildir(AdFormat::kRewarded, AdOutcome::kRewardLost); }

void AdmobManager::RegisterEventHandlers(const std::shared_ptr<engine::RewardedAd>& ad) {
    engine::Ref<AdmobManager> self(this);
    OrtakOlaylar(
        *ad,
        {"Rewarded ad", wire::Event::AdmobRewardedPaid, wire::Event::AdmobRewardedImpression,
         wire::Event::AdmobRewardedClicked, wire::Event::AdmobRewardedOpened},
        [] { return true; }, true);
    // The host hears kClosed first and then, if no reward was earned, kRewardLost. The test relies
    // on the reward callback having run before this event.
    ad->onFullScreenClosed += [self] {
        if (!self) return;
        self->log().Info("Rewarded ad full screen content closed.");
        self->Telemetri(wire::Event::AdmobRewardedClosed);
        self->reklamAcikMi = false;
        self->Bildir(AdFormat::kRewarded, AdOutcome::kClosed);
        // Closed before the reward: the asking button stays locked and stops waiting.
        if (!self->odulVerildi) self->OdulBekleyeniBirak();
        self->odulVerildi = false;
        self->LoadRewardedAd();
    };
    ad->onFullScreenFailed += [self](const engine::AdError& e) {
        if (!self) return;
        self->log().Info("Rewarded ad failed to open full screen content with error : " + e.ToString());
        self->Telemetri(wire::Event::AdmobRewardedShowFailed);
        self->reklamAcikMi = false;  // nothing is on screen
        // Without this the host would go on waiting, as a failed show brings neither a reward nor
        // a close. No kClosed is reported, because nothing was on screen.
        self->OdulBekleyeniBirak();
        self->LoadRewardedAd();
    };
}

// ---------------------------------------------------------------- not-ready message

void AdmobManager::ShowAdNotReadyMessage() {
    // One message at a time: requests made while one is fading are ignored, not queued. Every way
    // out after the flag is set must clear it again.
    if (isShowingMessage) return;
    AdHost* host = Host();
    engine::SceneObject* container = host ? host->BodyPanel() : nullptr;
    // A template set on this manager wins; otherwise one is loaded by name. Either must be named
    // MessageImg, because HideMessage looks for the copy by that name.
    engine::SceneObject* prefab = messageImgPrefab ? messageImgPrefab.get() : world().LoadTemplate(kMessageName);
    if (!container || !prefab) {
        log().Warning(std::string("zzz AShowAdNotReadyMessage(): no ") +
                      (container ? "message template" : "body panel") + " to show the message on");
        return;
    }
    isShowingMessage = true;
    log().Info("zzz AShowAdNotReadyMessage() ");
    Telemetri(wire::Event::AdNotReadyMessage);

    auto* frame = engine::AsRectTransform(&prefab->transform());
    float h = frame ? frame->rect().height : 0.0f;
    float halfW = static_cast<float>(world().screenWidth() / 2);
    float halfH = static_cast<float>(world().screenHeight() / 2);
    // The copy starts at mid-width, half its height below the middle: on a 1080 by 1920 screen a
    // message 200 high is placed at (540, 860). The first step of FadeOutAndMove then sets the
    // position anew.
    engine::Ref<engine::SceneObject> copy =
        world().Instantiate(*prefab, engine::Vec3{halfW, halfH - h / 2, 0}, engine::Quat{}, nullptr);
    if (!copy) {
        isShowingMessage = false;
        return;
    }
    // The suffix is set by hand because HideMessage searches the panel's children for exactly
    // "MessageImg(Clone)".
    copy->setName(prefab->name() + "(Clone)");
    messageContainer = engine::Ref<engine::SceneObject>(container);
    // The new child lands last, after the cover. With 5 children the message is at index 4 and the
    // cover at 3; moving the message to 5 - 2 = 3 pushes the cover back to 4. With a single child
    // there is nothing to reorder.
    copy->transform().SetParent(&container->transform(), false);
    // The body panel's last child is the scene's wait cover (AppManager.LoadingPanelAc): the
    // message goes just before it so the cover keeps its place.
    if (container->children().size() > 1)
        copy->transform().SetSiblingIndex(static_cast<int>(container->children().size()) - 2);
    // Starts the fade at once; the message has no resting time before it moves.
    HideMessage();
}

void AdmobManager::HideMessage() {
    AdHost* host = Host();
    messageContainer = engine::Ref<engine::SceneObject>(host ? host->BodyPanel() : nullptr);
    engine::SceneObject* message = nullptr;
    if (messageContainer)
        for (engine::SceneObject* child : messageContainer->children())
            if (!child->destroyRequested() && child->name() == std::string(kMessageName) + "(Clone)") {
                // The first match not yet marked for destruction is taken, so a message that has
                // just finished fading is not picked up again when a new one follows at once.
                message = child;
                break;
            }
    // No message and a message without a rect transform both give null here and share the way out
    // below.
    auto* frame = message ? engine::AsRectTransform(&message->transform()) : nullptr;
    if (!frame) {
        // Nothing to animate: without this the flag would block every later message.
        log().Warning("zzz HideMessage(): no MessageImg(Clone) under the body panel");
        isShowingMessage = false;
        return;
    }
    // The routine gets a checked handle, not the raw pointer, because it runs over many frames and
    // the object may go in between.
    StartRoutine(FadeOutAndMove(engine::Ref<engine::RectTransform>(frame)));
}

engine::Routine AdmobManager::FadeOutAndMove(engine::Ref<engine::RectTransform> messageImg) {
    // Time already shown, in seconds. With fadeDuration 2 and frames of 0.5 s, k runs 0, 0.25,
    // 0.5, 0.75, and the fifth pass destroys the message.
    float t = 0;
    while (true) {
        // The message goes with its scene; the flag must not outlive it.
        if (!messageImg) {
            isShowingMessage = false;
            co_return;
        }
        // Read on each pass, so a change takes effect during a running fade. A duration of zero or
        // less ends the message on the first pass, before it is moved or faded.
        float d = fadeDuration;
        if (t >= d) {
            world().Destroy(&messageImg->object());
            isShowingMessage = false;
            co_return;
        }
        float k = d > 0 ? std::clamp(t / d, 0.0f, 1.0f) : 1.0f;
        if (auto* image = messageImg->object().GetComponent<engine::UIImage>()) image->color.a = 1 - k;
        // Its words fade with it, or they would hang in the air over a vanished box.
        for (auto* text : messageImg->object().GetComponentsInChildren<engine::Text>(true)) text->color.a = 1 - k;
        float w = static_cast<float>(world().screenWidth() / 2);
        float halfH = static_cast<float>(world().screenHeight() / 2);
        float h = messageImg->rect().height;
        // k moves the centre from just under the lower edge to mid-screen. With a half height of
        // 960 and a message 200 high, y is -100 at k = 0, 430 at k = 0.5, and nears 960 at the
        // end.
        messageImg->setPosition(engine::Vec3{w, -h / 2 + (halfH + h / 2) * k, 0});
        co_await engine::NextFrame{};
        // Added after the wait, so the first pass draws the message at full opacity and at its
        // starting place.
        t += time().deltaTime();
    }
}

// Searches the active scene depth first and returns the first exact name match, or null. Roots are
// compared here because ObjeBul2 looks only below the object it is given.
engine::SceneObject* AdmobManager::ObjeBul(const std::string& objeAd) const {
    for (engine::SceneObject* root : world().activeScene().roots) {
        if (!root || root->destroyRequested()) continue;
        if (root->name() == objeAd) return root;
        if (engine::SceneObject* found = ObjeBul2(objeAd, root)) return found;
    }
    return nullptr;
}

// Each child is followed by its whole subtree before the next sibling, so a deep match under an
// earlier child wins over a direct child further on. Unlike the roots in ObjeBul, children marked
// for destruction are not skipped.
engine::SceneObject* AdmobManager::ObjeBul2(const std::string& objeAd, engine::SceneObject* go) {
    if (!go) return nullptr;
    for (engine::SceneObject* child : go->children()) {
        if (child->name() == objeAd) return child;
        if (engine::SceneObject* found = ObjeBul2(objeAd, child)) return found;
    }
    return nullptr;
}
