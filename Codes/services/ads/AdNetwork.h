// The seams between the advert networks and the application: what a network offers (load,
// is-loaded and show per format), the typed outcomes it reports back to the dispatch, and what
// it reads of the application (the start-up phase, the scene's panels). A network includes this
// file only, never the application manager or the other network.
#pragma once
#include <cstdint>
#include <string_view>

namespace engine {
class SceneObject;
}

enum class AdFormat : uint8_t { kBanner, kAppOpen, kInterstitial, kRewarded };

enum class AdOutcome : uint8_t {
    kLoaded,        // an advert (a banner: with its height in pixels) is ready
    kLoadFailed,    // the load ended without one
    kShown,         // shown, or about to be (the pacing counters restart)
    kHidden,        // the banner is off screen and gives its band back
    kTakingScreen,  // a full-screen advert is about to cover the banners
    kClosed,        // a full-screen advert closed
    kShowFailed,    // a full-screen advert could not be shown
    kScreenFree,    // the network's full-screen phase (the opening advert) is over: banners may come
    kRewardEarned,  // the rewarded advert on screen earned its reward
    kRewardLost,    // the rewarded advert ended without one
};

class AdNetwork;

// Implemented by the dispatch: the one place that decides what an outcome means for the band,
// the banners of the other network, the pacing counters and the button waiting for a reward.
class AdOutcomes {
public:
    virtual void OnAdOutcome(AdNetwork& from, AdFormat format, AdOutcome outcome, float bannerPixels = 0) = 0;
    // Whether a full-screen advert of any network but `asking` is on screen.
    virtual bool FullScreenOpenElsewhere(const AdNetwork& asking) const = 0;

protected:
    ~AdOutcomes() = default;
};

// Implemented by each advert network's manager.
class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    // The network's key in the advertising configuration's lists ("admob", "vx").
    virtual std::string_view NetworkKey() const = 0;
    // The formats the network serves through the dispatch.
    virtual bool Offers(AdFormat format) const = 0;
    virtual bool IsLoaded(AdFormat format) = 0;
    virtual void Load(AdFormat format) = 0;
    virtual void Show(AdFormat format) = 0;
    virtual void HideBanner() = 0;
    // A full-screen advert of this network is on screen.
    virtual bool FullScreenOpen() const = 0;
    // Tells the player that no advert of this format is ready (networks without a message: nothing).
    virtual void ShowNotReady(AdFormat) {}
};

// What a network reads of the application: implemented by the application manager.
class AdHost {
public:
    virtual AdOutcomes& Outcomes() = 0;
    // The start-up app-open time is over.
    virtual bool StartupTimeOver() const = 0;
    virtual engine::SceneObject* LoadingCover() const = 0;  // the start-up loading cover, or null
    virtual engine::SceneObject* BodyPanel() const = 0;     // the current scene's body panel, or null
    virtual engine::SceneObject* BannerImage() const = 0;   // the house banner image, or null

protected:
    ~AdHost() = default;
};

// Implemented by the per-scene advert facade: the button that asked for a rewarded advert is
// paid (or stops waiting) through it.
class RewardReceiver {
public:
    virtual void OdulluGecisIzlendi() = 0;
    virtual void OdulluIstegiBirak() = 0;

protected:
    ~RewardReceiver() = default;
};
