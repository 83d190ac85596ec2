// The SDK's demo page. Every button goes through the public SDK API only, as a game would, so
// what it shows is what AdmobManager gets.
#include "engine/ads/AdsDemo.h"

#include "engine/ads/AdsSdk.h"
#include "engine/ads/Consent.h"
#include "engine/ads/detail/SdkCore.h"
#include "engine/platform/Settings.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"

namespace engine {

// Builds a page of buttons in code and turns each advert or consent event into a line of text.
// OnCreate lays out the page, then OnStart configures and initialises the SDK. The load methods
// put an advert object into its slot and the show methods act on what that slot holds. Results
// come back through call-backs, each holding a Ref to the page that is tested before use, and they
// end in Note, which logs the line and redraws the list.
void AdsDemo::Fields(FieldVisitor& v) { v("lastLines", lastLines); }

// The buttons built in OnCreate call the methods through member pointers, not through these names,
// so a new action needs an entry in both places to be reachable both ways.
void AdsDemo::Bindings(BindingVisitor& b) {
    b("LoadBanner", &AdsDemo::LoadBanner);
    b("ToggleBanner", &AdsDemo::ToggleBanner);
    b("DestroyBanner", &AdsDemo::DestroyBanner);
    b("LoadAppOpen", &AdsDemo::LoadAppOpen);
    b("ShowAppOpen", &AdsDemo::ShowAppOpen);
    b("LoadInterstitial", &AdsDemo::LoadInterstitial);
    b("ShowInterstitial", &AdsDemo::ShowInterstitial);
    b("LoadRewarded", &AdsDemo::LoadRewarded);
    b("ShowRewarded", &AdsDemo::ShowRewarded);
    b("GatherConsent", &AdsDemo::GatherConsent);
    b("PrivacyOptions", &AdsDemo::PrivacyOptions);
    b("ResetConsent", &AdsDemo::ResetConsent);
}

AdsSdk& AdsDemo::sdk() { return world().GetSystem<AdsSdk>(); }

void AdsDemo::OnCreate() {
    using ads_detail::AddButton;
    using ads_detail::AddText;
    using ads_detail::MakeRect;
    RectTransform& root = MakeRect(world(), "AdsDemoCanvas", &transform());
    Canvas& canvas = root.object().AddComponent<Canvas>();
    canvas.sortingOrder = 10;
    root.object().AddComponent<UIImage>().color = {0.12f, 0.13f, 0.16f, 1};
    const float h = static_cast<float>(world().screenHeight());
    // Text size follows the screen height with a floor of 14: a height of 1920 gives 38.4, and
    // below 700 the floor applies. The title uses 1.4 times this size and the event list 0.8
    // times.
    const float text = std::max(14.0f, h * 0.02f);
    struct Entry {
        const char* name;
        const char* label;
        void (AdsDemo::*op)();
    };
    const Entry entries[] = {
        {"LoadBannerButton", "Load banner", &AdsDemo::LoadBanner},
        {"ToggleBannerButton", "Show / hide banner", &AdsDemo::ToggleBanner},
        {"DestroyBannerButton", "Destroy banner", &AdsDemo::DestroyBanner},
        {"LoadAppOpenButton", "Load app open", &AdsDemo::LoadAppOpen},
        {"ShowAppOpenButton", "Show app open", &AdsDemo::ShowAppOpen},
        {"LoadInterstitialButton", "Load interstitial", &AdsDemo::LoadInterstitial},
        {"ShowInterstitialButton", "Show interstitial", &AdsDemo::ShowInterstitial},
        {"LoadRewardedButton", "Load rewarded", &AdsDemo::LoadRewarded},
        {"ShowRewardedButton", "Show rewarded", &AdsDemo::ShowRewarded},
        {"ConsentButton", "Consent form", &AdsDemo::GatherConsent},
        {"PrivacyButton", "Privacy options", &AdsDemo::PrivacyOptions},
        {"ResetConsentButton", "Forget consent", &AdsDemo::ResetConsent},
    };
    Ref<AdsDemo> self(this);
    // The bound must match the number of entries. Buttons fill two columns row by row: entry 0 has
    // its top at 0.84, and entry 11 (column 1, row 5) spans 0.46 to 0.515 in height, just above
    // the event list, which ends at 0.44. A seventh row would run into the list.
    for (int i = 0; i < 12; ++i) {
        const float col = static_cast<float>(i % 2), row = static_cast<float>(i / 2);
        const float top = 0.84f - row * 0.065f;
        // Copied out of the table because entries is gone once OnCreate returns, while the
        // button's handler lives on.
        auto op = entries[i].op;
        AddButton(world(), root, entries[i].name, entries[i].label, text, {0.05f + col * 0.46f, top - 0.055f},
                  {0.49f + col * 0.46f, top}, {0.2f, 0.4f, 0.75f, 1}, [self, op] {
                      if (AdsDemo* d = self.get()) (d->*op)();
                  });
    }
    AddText(world(), root, "Title", "Ads SDK stand-in", text * 1.4f, {0.05f, 0.85f}, {0.95f, 0.9f}, Color::White())
        .bold = true;
    Text& log =
        AddText(world(), root, "Events", "", text * 0.8f, {0.05f, 0.03f}, {0.95f, 0.44f}, {0.85f, 0.9f, 0.85f, 1});
    log.alignment = TextAlignment::UpperLeft;
    log_ = Ref<Text>(&log);
}

void AdsDemo::OnStart() {
    AdsSdk& s = sdk();
    // Note changes the event list and the page's text without a lock, so SDK events have to arrive
    // on the main thread. This and the request configuration are set before Initialize, so they
    // already hold when its completion runs.
    s.SetRaiseEventsOnMainThread(true);
    s.SetRequestConfiguration({ContentRating::T, {kSimulatorDeviceId}});
    Ref<AdsDemo> self(this);
    // App state changes are passed on through the main-thread queue explicitly. The Ref is tested
    // inside the queued call, because the page may go away between the change and its delivery.
    s.appState().Subscribe([self, &s](AppState state) {
        s.mainThread().Run([self, state] {
            if (AdsDemo* d = self.get()) d->Note(std::string("app state ") + AppStateName(state));
        });
    });
    // An empty status means that initialisation failed. Otherwise there is one line per adapter,
    // in name order since the map is sorted, and "initialised" comes last.
    s.Initialize([self](std::optional<InitializationStatus> status) {
        AdsDemo* d = self.get();
        if (!d) return;
        if (!status) return d->Note("initialisation failed");
        for (const auto& [name, a] : status->adapters) d->Note("adapter " + name + " " + AdapterStateName(a.state));
        d->Note("initialised");
    });
}

// Each call adds one line and drops at most one, so with lastLines at 14 the fifteenth line pushes
// out the first. The log receives every line. Without a text element the line still stays in
// events and appears at the next redraw.
void AdsDemo::Note(const std::string& line) {
    world().log().Info("AdsDemo: " + line);
    events.push_back(line);
    if (static_cast<int>(events.size()) > lastLines) events.erase(events.begin());
    std::string all;
    for (const auto& e : events) all += e + "\n";
    if (Text* t = log_.get()) t->text = all;
}

// Read anew at each load, so a changed setting takes effect with the next advert.
std::string AdsDemo::Unit(const char* setting, const char* fallback) {
    return world().settings().GetString(setting, fallback);
}

// Called once for each advert that arrives, so an advert's events are noted once. Every handler
// carries its own copy of the name, as the parameter is only a reference.
void AdsDemo::Watch(FullScreenAd& ad, const std::string& name) {
    Ref<AdsDemo> self(this);
    auto note = [self, name](const std::string& what) {
        if (AdsDemo* d = self.get()) d->Note(name + " " + what);
    };
    // The figure is in micros: "paid 2500 USD" stands for 0.0025 dollars.
    ad.onPaid += [note](const AdValue& v) { note("paid " + std::to_string(v.micros) + " " + v.currency); };
    ad.onImpressionRecorded += [note] { note("impression"); };
    ad.onClicked += [note] { note("clicked"); };
    ad.onFullScreenOpened += [note] { note("opened"); };
    ad.onFullScreenClosed += [note] { note("closed"); };
    ad.onFullScreenFailed += [note](const AdError& e) { note("failed to show: " + e.ToString()); };
}

void AdsDemo::LoadBanner() {
    if (banner_) banner_->Destroy();
    banner_ = BannerView::Create(sdk(), Unit("admobBannerId", "demo/banner"), sdk().AnchoredAdaptiveBannerSize(),
                                 AdPosition::Top);
    Ref<AdsDemo> self(this);
    auto note = [self](const std::string& what) {
        if (AdsDemo* d = self.get()) d->Note("banner " + what);
    };
    // The handler is stored inside the banner itself, so it takes a plain pointer; a shared_ptr
    // here would make the banner keep itself alive.
    BannerView* b = banner_.get();
    banner_->onLoaded +=
        [note, b] { note("loaded, " + std::to_string(static_cast<int>(b->GetHeightInPixels())) + " px"); };
    banner_->onLoadFailed += [note](const AdError& e) { note("failed: " + e.ToString()); };
    banner_->onPaid += [note](const AdValue& v) { note("paid " + std::to_string(v.micros) + " " + v.currency); };
    banner_->onImpressionRecorded += [note] { note("impression"); };
    banner_->onClicked += [note] { note("clicked"); };
    banner_->onFullScreenOpened += [note] { note("opened"); };
    banner_->onFullScreenClosed += [note] { note("closed"); };
    Note("banner loading");
    // Loading starts only after the handlers are attached and "banner loading" is noted, so no
    // result is missed or listed ahead of that line.
    banner_->Load();
}

void AdsDemo::ToggleBanner() {
    if (!banner_) return Note("no banner");
    if (banner_->visible()) banner_->Hide();
    else banner_->Show();
    // Asks the banner again after the change, so the line reports its actual state.
    Note(banner_->visible() ? "banner shown" : "banner hidden");
}

void AdsDemo::DestroyBanner() {
    if (banner_) banner_->Destroy();
    banner_.reset();
    Note("banner destroyed");
}

// Loads one full-screen format into its slot, replacing (and destroying) the one held.
template <class T> void AdsDemo::LoadInto(std::shared_ptr<T> AdsDemo::*slot, const char* setting, const char* fallback,
                                          const std::string& name) {
    Note(name + " loading");
    // The destroyed advert stays in the slot until a new one arrives, and also if the load fails.
    // A filled slot therefore doesn't mean a showable advert, which is why the show methods ask
    // CanShow too.
    if (this->*slot) (this->*slot)->Destroy();
    Ref<AdsDemo> self(this);
    // The completion must bring either an advert or an error, since the error is read unchecked
    // when the advert is null.
    T::Load(sdk(), Unit(setting, fallback), {}, [self, slot, name](std::shared_ptr<T> ad, std::optional<AdError> e) {
        AdsDemo* d = self.get();
        if (!d) return;
        if (!ad) return d->Note(name + " failed to load: " + e->ToString());
        d->*slot = ad;
        d->Watch(*ad, name);
        d->Note(name + " loaded: " + ad->responseInfo().ToString());
    });
}

void AdsDemo::LoadAppOpen() { LoadInto(&AdsDemo::appOpen_, "admobAppOpenId", "demo/appOpen", "app open"); }

void AdsDemo::ShowAppOpen() {
    if (!appOpen_ || !appOpen_->CanShow()) return Note("app open not ready");
    appOpen_->Show();
}

void AdsDemo::LoadInterstitial() {
    LoadInto(&AdsDemo::interstitial_, "admobInterstitialId", "demo/interstitial", "interstitial");
}

void AdsDemo::ShowInterstitial() {
    if (!interstitial_ || !interstitial_->CanShow()) return Note("interstitial not ready");
    interstitial_->Show();
}

void AdsDemo::LoadRewarded() { LoadInto(&AdsDemo::rewarded_, "admobRewardedId", "demo/rewarded", "rewarded"); }

void AdsDemo::ShowRewarded() {
    if (!rewarded_ || !rewarded_->CanShow()) return Note("rewarded not ready");
    Ref<AdsDemo> self(this);
    // The reward has its own call-back, apart from the events Watch notes. The cast drops any
    // fraction, so 1.5 is shown as 1.
    rewarded_->Show([self](const AdReward& r) {
        if (AdsDemo* d = self.get()) d->Note("reward " + r.type + " " + std::to_string(static_cast<int>(r.amount)));
    });
}

// Runs in two steps: the form is asked for only inside the completion of a successful update, so
// the status noted before it is the refreshed one. A failed update ends the sequence without a
// form.
void AdsDemo::GatherConsent() {
    Ref<AdsDemo> self(this);
    Consent& consent = sdk().consent();
    consent.RequestInfoUpdate({}, [self, &consent](std::optional<std::string> error) {
        AdsDemo* d = self.get();
        if (!d) return;
        if (error) return d->Note("consent update failed: " + *error);
        d->Note(std::string("consent status ") + ConsentStatusName(consent.status()));
        consent.LoadAndShowFormIfRequired([self, &consent](std::optional<std::string> e) {
            if (AdsDemo* dd = self.get())
                dd->Note(e ? "consent form: " + *e
                           : std::string("consent ") + ConsentStatusName(consent.status()) +
                                 (consent.CanRequestAds() ? ", adverts allowed" : ", adverts blocked"));
        });
    });
}

void AdsDemo::PrivacyOptions() {
    Ref<AdsDemo> self(this);
    Consent& consent = sdk().consent();
    // An error replaces the whole message; the allowed or blocked ending belongs to the success
    // text alone and is read after the form has finished.
    consent.ShowPrivacyOptionsForm([self, &consent](std::optional<std::string> e) {
        if (AdsDemo* d = self.get())
            d->Note(e ? "privacy options: " + *e
                      : std::string("privacy options saved, ") +
                            (consent.CanRequestAds() ? "adverts allowed" : "adverts blocked"));
    });
}

// Leaves the advert slots as they are; only the consent state is reset.
void AdsDemo::ResetConsent() {
    sdk().consent().Reset();
    Note("consent forgotten");
}

}  // namespace engine
