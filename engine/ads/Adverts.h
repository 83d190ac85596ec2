// The four advert formats of the SDK stand-in: a banner view and three full-screen adverts
// (app-open, interstitial, rewarded) with their static loads and event lists. Loads are HTTP
// requests to the ad server; events are queued where they arise and raised at frame step 2
// (or from the SDK's own thread, see AdsSdk). Limits: one full-screen advert on screen at a
// time; app-open expiry is the caller's business.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/ads/AdTypes.h"

namespace engine {

class AdsSdk;
namespace ads_detail {
struct SdkCore;
struct BannerState;
struct FullScreenState;
}  // namespace ads_detail

// A banner drawn by the SDK on its overlay canvas at the top or bottom of the screen, full
// width of its size. It shows itself when it loads; Show and Hide toggle it afterwards.
// After Destroy it raises nothing more and draws nothing.
class BannerView {
public:
    static std::shared_ptr<BannerView> Create(AdsSdk& sdk, const std::string& adUnitId, AdSize size,
                                              AdPosition position);
    ~BannerView();
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    // Asks the ad server for an advert (a new load replaces the shown one when it arrives).
    void Load(const AdRequest& request = {});
    void Show();
    void Hide();
    void Destroy();

    // 0 until loaded.
    float GetHeightInPixels() const;
    float GetWidthInPixels() const;
    bool loaded() const;
    bool visible() const;  // loaded, shown and not destroyed
    bool destroyed() const;
    const std::string& adUnitId() const;
    AdPosition position() const;
    ResponseInfo responseInfo() const;
    // Name of its object under the "AdsBanners" canvas ("Banner").
    std::string objectName() const;

    AdEvent<> onLoaded;
    AdEvent<const AdError&> onLoadFailed;
    AdEvent<const AdValue&> onPaid;
    AdEvent<> onImpressionRecorded;
    AdEvent<> onClicked;
    AdEvent<> onFullScreenOpened;  // a click opened the advertiser's page
    AdEvent<> onFullScreenClosed;  // and the player came back

    struct Key {  // made only by Create
        explicit Key() = default;
    };
    BannerView(Key, std::shared_ptr<ads_detail::BannerState> state);

private:
    friend struct ads_detail::SdkCore;
    std::shared_ptr<ads_detail::BannerState> state_;
};

// What the three full-screen formats share. An advert object is shown at most once: a second
// Show raises onFullScreenFailed. On screen it covers every game canvas with its creative, a
// "Test Ad" label, a click area (opens the click-through URL through the device) and a close
// button that appears after the profile's close delay.
class FullScreenAd {
public:
    virtual ~FullScreenAd();
    FullScreenAd(const FullScreenAd&) = delete;
    FullScreenAd& operator=(const FullScreenAd&) = delete;

    // Loaded, not shown yet, not destroyed.
    bool CanShow() const;
    void Destroy();
    bool destroyed() const;
    bool showing() const;
    AdFormat format() const;
    const std::string& adUnitId() const;
    ResponseInfo responseInfo() const;
    double durationSeconds() const;    // length of the advert's content
    double closeDelaySeconds() const;  // the close button appears after this long on screen

    AdEvent<const AdValue&> onPaid;
    AdEvent<> onImpressionRecorded;
    AdEvent<> onClicked;
    AdEvent<> onFullScreenOpened;
    AdEvent<> onFullScreenClosed;
    AdEvent<const AdError&> onFullScreenFailed;

protected:
    explicit FullScreenAd(std::shared_ptr<ads_detail::FullScreenState> state);
    void ShowWithReward(std::function<void(const AdReward&)> onReward);
    AdReward rewardOffered() const;

private:
    friend struct ads_detail::SdkCore;
    std::shared_ptr<ads_detail::FullScreenState> state_;
};

// Completion of a static load: exactly one of the two is set.
template <class T> using AdLoadCompletion = std::function<void(std::shared_ptr<T> ad, std::optional<AdError> error)>;

class AppOpenAd : public FullScreenAd {
public:
    static void Load(AdsSdk& sdk, const std::string& adUnitId, const AdRequest& request,
                     AdLoadCompletion<AppOpenAd> completion);
    void Show();

    explicit AppOpenAd(std::shared_ptr<ads_detail::FullScreenState> state) : FullScreenAd(std::move(state)) {}
};

class InterstitialAd : public FullScreenAd {
public:
    static void Load(AdsSdk& sdk, const std::string& adUnitId, const AdRequest& request,
                     AdLoadCompletion<InterstitialAd> completion);
    void Show();

    explicit InterstitialAd(std::shared_ptr<ads_detail::FullScreenState> state) : FullScreenAd(std::move(state)) {}
};

class RewardedAd : public FullScreenAd {
public:
    static void Load(AdsSdk& sdk, const std::string& adUnitId, const AdRequest& request,
                     AdLoadCompletion<RewardedAd> completion);
    // onReward runs once the advert has been on screen for its full duration, before
    // onFullScreenClosed; never when it is closed earlier.
    void Show(std::function<void(const AdReward&)> onReward);
    AdReward reward() const;  // what watching it earns

    explicit RewardedAd(std::shared_ptr<ads_detail::FullScreenState> state) : FullScreenAd(std::move(state)) {}
};

}  // namespace engine
