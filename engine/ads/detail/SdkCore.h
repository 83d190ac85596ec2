// Inside of the SDK stand-in shared by its source files (not for callers): the event and
// executor queues, the SDK's own thread, the device profile, the showing advert and the
// overlay objects. Advert states hold it weakly, so adverts may outlive their World.
#pragma once
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/ads/AdsSdk.h"
#include "engine/ads/Adverts.h"
#include "engine/ads/Consent.h"
#include "engine/ads/SdkTexts.h"
#include "engine/render/Texture.h"
#include "engine/ui/RectTransform.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace engine::ads_detail {

// The SDK's own thread: runs posted tasks in order, started on first use; Stop drops the rest.
class Worker {
public:
    ~Worker() { Stop(); }
    void Post(std::function<void()> task);
    void Stop();
    std::thread::id id() const { return thread_.get_id(); }

private:
    void Loop();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

// What the ad server said about a filled advert.
struct Served {
    ResponseInfo response;
    std::shared_ptr<Texture> creative;
    std::string clickUrl;
    double durationSeconds = 0;
    double closeDelaySeconds = 0;
    AdValue value;
    AdReward reward;
    std::optional<AdError> showError;  // the profile makes this advert fail when shown
};

// Bounds of the numbers the ad server may send; an answer outside them is not read.
inline constexpr double kMaxAdvertSeconds = 3600;
inline constexpr double kMaxCloseDelaySeconds = 600;
inline constexpr int kMaxAdErrorCode = 1000;
inline constexpr double kMaxValueMicros = 1e12;
inline constexpr double kMaxRewardAmount = 1e9;

// What GET /ads/load answered, every number range-checked before it is converted: the advert
// (its creative not yet fetched, its address in *creativeUrl), or the error to report (a
// no-fill, or an internal error for an unreadable or implausible answer).
struct LoadAnswer {
    std::optional<Served> served;
    std::optional<AdError> error;
    std::string creativeUrl;
};
LoadAnswer ReadLoadAnswer(const std::string& body);

struct BannerState {
    std::weak_ptr<SdkCore> core;
    std::weak_ptr<BannerView> view;
    std::string adUnitId;
    AdSize size;
    AdPosition position = AdPosition::Top;
    bool loaded = false;
    bool visible = false;
    bool destroyed = false;
    bool impressionDone = false;
    int loadSerial = 0;
    Served served;
    Ref<SceneObject> object;
};

struct FullScreenState {
    std::weak_ptr<SdkCore> core;
    std::weak_ptr<FullScreenAd> ad;
    AdFormat format = AdFormat::Interstitial;
    std::string adUnitId;
    Served served;
    bool shown = false;    // Show accepted once
    bool showing = false;  // on screen now
    bool destroyed = false;
};

struct SdkCore : std::enable_shared_from_this<SdkCore> {
    explicit SdkCore(World& w);
    ~SdkCore();

    World& world;
    AppStateNotifier notifier{*this};
    MainThreadExecutor executor{*this};
    Consent consent{*this};
    Worker worker;
    int worldListener = 0;

    mutable std::mutex mutex;                      // guards the queues, the listeners and the switches below
    std::vector<std::function<void()>> events;     // raised at the next step 2
    std::vector<std::function<void()>> afterNext;  // raised at the step 2 after that
    std::vector<std::function<void()>> executorQueue;
    std::map<int, std::function<void(AppState)>> appListeners;
    int nextListener = 0;
    bool mainThreadEvents = false;
    bool pauseApp = false;
    RequestConfiguration configuration;
    DeviceProfile profile;

    enum class Init { None, Running, Done } init = Init::None;
    InitializationStatus initStatus;
    std::vector<std::function<void(std::optional<InitializationStatus>)>> initWaiters;

    // The full-screen advert on screen.
    std::shared_ptr<FullScreenAd> current;
    std::shared_ptr<FullScreenState> currentState;
    std::function<void(const AdReward&)> currentReward;
    double shownFor = 0;
    bool rewardGiven = false;
    bool holdingPause = false;  // the game's time is held while a full-screen advert is up
    Ref<SceneObject> fullScreenObject, closeButton;
    Ref<Text> countdown;

    // Consent.
    ConsentStatus consentStatus = ConsentStatus::Unknown;
    PrivacyOptionsRequirement privacy = PrivacyOptionsRequirement::Unknown;
    bool consentUpdated = false;
    bool consentRegion = false;
    Ref<SceneObject> consentForm;
    ConsentCompletion formDone;
    std::array<bool, 10> choices{};

    Ref<SceneObject> overlay, bannerCanvas;
    // Banner objects and the states they show; a state gone or destroyed takes its object along.
    std::vector<std::pair<Ref<SceneObject>, std::weak_ptr<BannerState>>> bannerObjects;
    // Objects taken off screen, destroyed at the next step 2 (inside a frame, so never in the
    // middle of the World's own teardown or of a destroy walk).
    std::vector<Ref<SceneObject>> disposals;
    void Dispose(Ref<SceneObject>& object);
    void Sweep();

    // Queues: PostEvent follows main-thread delivery (or the SDK's thread when it is off and
    // the profile asks for it); PostMain is always step 2.
    void PostEvent(std::function<void()> raise);
    void PostMain(std::function<void()> f);
    void PostAfterNext(std::function<void()> f);
    bool EventsOffThread() const;
    void RaiseAppState(AppState state);
    void Deliver();

    // The on-screen words in the device's language.
    const SdkTexts& texts();

    std::string Url(const std::string& pathAndQuery) const;
    // GET /ads/device into `profile`; done(error) with "" on success.
    void FetchDevice(std::function<void(const std::string& error)> done);
    // Load request and creative; done(served or error) on the main thread inside Http::Poll.
    void RequestAdvert(AdFormat format, const std::string& adUnitId, const AdRequest& request,
                       std::function<void(std::optional<Served>, std::optional<AdError>)> done);
    bool ConsentRefused() const;
    std::string DeviceAdvertisingId() const;

    // Overlay objects.
    SceneObject& Overlay();
    SceneObject& BannerCanvas();
    void PlaceBanner(const std::shared_ptr<BannerState>& b);
    void RemoveBanner(BannerState& b);
    void ShowFullScreen(std::shared_ptr<FullScreenState> state, std::function<void(const AdReward&)> onReward);
    void CloseFullScreen();
    void ClickFullScreen();
    void UpdateFullScreen(double dt);
    void RemoveFullScreenObjects();
    std::shared_ptr<FullScreenAd> TakeDownFullScreen();  // off screen, Foreground raised
    void AbandonFullScreen();                            // destroyed while on screen: gone without a closed event
    void OpenClickUrl(const std::string& url);

    // Consent forms (Consent.cpp).
    void LoadConsentFromPrefs();
    void ShowConsentForm(bool privacyOptions, ConsentCompletion done);
    void ShowConsentOptions();
    void AnswerConsent(const std::array<bool, 10>& purposes);
};

void BannerClicked(SdkCore& core, const std::shared_ptr<BannerState>& banner);

// Screen helpers (Overlay.cpp).
RectTransform& MakeRect(World& world, const std::string& name, Transform* parent);
// A centred text stretched between anchors, not catching the pointer.
Text& AddText(World& world, Transform& parent, const std::string& name, const std::string& text, float size, Vec2 min,
              Vec2 max, Color color);
// A coloured button stretched between anchors with a bold label child named "Text".
Button& AddButton(World& world, Transform& parent, const std::string& name, const std::string& label, float size,
                  Vec2 min, Vec2 max, Color back, std::function<void()> onClick);
// A TCF v2 core string for these purpose answers at this time (seconds since the epoch).
std::string EncodeTcString(const std::array<bool, 10>& purposes, long long unixSeconds);

}  // namespace engine::ads_detail
