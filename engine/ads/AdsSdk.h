// The advertising SDK stand-in as a World system (world.GetSystem<AdsSdk>()): initialisation
// with adapter states, request configuration, main-thread delivery, the app-state notifier,
// the main-thread executor, the consent library and the default preference store accessor.
// Its queues are delivered at frame step 2. The ad server is `adServerUrl` in the settings;
// its device profile (consent region, initialisation failure, adapters, off-thread switches)
// is fetched by Initialize and by the consent information update.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/ads/AdTypes.h"
#include "engine/core/World.h"

namespace engine {

class Prefs;
class Consent;
namespace ads_detail {
struct SdkCore;
}

enum class AppState { Background = 0, Foreground = 1 };
const char* AppStateName(AppState state);  // "Background", "Foreground"

// Raises Background (0) and Foreground (1) when the window leaves or returns (the World's
// app-state notification) and when a full-screen advert opens and closes. With the profile's
// off-thread app-state switch on, the listeners are called from the SDK's own thread.
class AppStateNotifier {
public:
    int Subscribe(std::function<void(AppState)> listener);
    void Unsubscribe(int id);
    size_t listenerCount() const;

private:
    friend struct ads_detail::SdkCore;
    explicit AppStateNotifier(ads_detail::SdkCore& core) : core_(core) {}
    ads_detail::SdkCore& core_;
};

// Runs actions on the main thread during a later frame (frame step 2). Safe to call from any
// thread; an action handed over during step 2 itself runs in the next frame.
class MainThreadExecutor {
public:
    void Run(std::function<void()> action);
    size_t pending() const;

private:
    friend struct ads_detail::SdkCore;
    explicit MainThreadExecutor(ads_detail::SdkCore& core) : core_(core) {}
    ads_detail::SdkCore& core_;
};

// The device-side switches of the ad server's profile, as last fetched.
struct DeviceProfile {
    bool fetched = false;
    bool consentRegion = false;
    bool initFailure = false;
    bool offThreadAppState = false;
    bool offThreadEvents = false;
    std::map<std::string, AdapterStatus> adapters;
};

class AdsSdk : public System {
public:
    explicit AdsSdk(World& world);
    ~AdsSdk() override;
    SystemOrder order() const override { return SystemOrder::Ads; }
    void Deliver() override;

    // Once per run: fetches the device profile and calls back (at step 2, or from the SDK's
    // thread) with the adapter map, or with none when the ad server is unreachable, answers an
    // error or its profile says initialisation fails. A later call after success calls back
    // with the same status without a new request; a call while one runs waits for it.
    void Initialize(std::function<void(std::optional<InitializationStatus>)> completion);
    bool initialized() const;

    void SetRequestConfiguration(const RequestConfiguration& configuration);
    RequestConfiguration requestConfiguration() const;
    // Recorded only: a desktop has nothing to pause while a full-screen advert shows.
    void SetPauseAppDuringFullScreen(bool on);
    bool pauseAppDuringFullScreen() const;
    // On: every advert event and load completion is raised on the main thread at step 2. Off
    // with the profile's off-thread events switch on: they are raised from the SDK's thread.
    void SetRaiseEventsOnMainThread(bool on);
    bool raiseEventsOnMainThread() const;

    // The anchored adaptive banner size for a width in pixels (kFullWidth: the screen's).
    static constexpr int kFullWidth = -1;
    AdSize AnchoredAdaptiveBannerSize(int widthPixels = kFullWidth) const;

    AppStateNotifier& appState();
    MainThreadExecutor& mainThread();
    Consent& consent();
    // The application's default preference store, where the consent answer lives.
    Prefs& defaultPreferences();

    const DeviceProfile& deviceProfile() const;
    // The ad server's base URL (the `adServerUrl` setting, the local stand-in by default).
    std::string serverUrl() const;
    // A full-screen advert or a consent form is on screen.
    bool fullScreenShowing() const;
    bool consentFormShowing() const;
    // The overlay canvas object ("AdsOverlay", kept across scene loads), created on first use.
    SceneObject* overlayObject() const;

    World& world() { return world_; }
    ads_detail::SdkCore& core() { return *core_; }

private:
    World& world_;
    std::shared_ptr<ads_detail::SdkCore> core_;
};

}  // namespace engine
