// The advertising network's four ad-unit identifiers (app-open, banner, interstitial, rewarded)
// and the test-device list, read from the build settings so that no identifier lives in code.
// Limits: read once when made; a missing setting is logged and leaves that identifier empty.
#pragma once
#include <string>
#include <vector>

namespace engine {
class Settings;
class Logger;
}  // namespace engine

class AdmobAdUnits {
public:
    AdmobAdUnits() = default;
    // Reads "admobAppOpenId", "admobBannerId", "admobInterstitialId" and "admobRewardedId".
    AdmobAdUnits(const engine::Settings& settings, engine::Logger& log);

    const std::string& GetAppOpenId() const { return appOpenId; }
    const std::string& GetBannerId() const { return bannerId; }
    const std::string& GetInterstitialId() const { return interstitialId; }
    const std::string& GetRewardedId() const { return rewardedId; }

    // The test devices of "admobTestDeviceIds", after the given simulator marker.
    static std::vector<std::string> TestDeviceIds(const engine::Settings& settings, const std::string& simulatorMarker);

    std::string appOpenId;
    std::string bannerId;
    std::string interstitialId;
    std::string rewardedId;
};
