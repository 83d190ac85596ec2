// Ad-unit identifiers from the build settings. They are configuration, not secrets, but they
// belong to the maker's account and so stay out of the source.
#include "Codes/services/ads/AdmobAdUnits.h"

#include "engine/platform/Logger.h"
#include "engine/platform/Settings.h"

namespace {

std::string Read(const engine::Settings& s, engine::Logger& log, const char* key) {
    std::string v = s.GetString(key);
    if (v.empty()) log.Warning(std::string("AdmobAdUnits: setting ") + key + " is missing");
    return v;
}

}  // namespace

AdmobAdUnits::AdmobAdUnits(const engine::Settings& settings, engine::Logger& log)
    : appOpenId(Read(settings, log, "admobAppOpenId")),
      bannerId(Read(settings, log, "admobBannerId")),
      interstitialId(Read(settings, log, "admobInterstitialId")),
      rewardedId(Read(settings, log, "admobRewardedId")) {}

std::vector<std::string> AdmobAdUnits::TestDeviceIds(const engine::Settings& settings,
                                                     const std::string& simulatorMarker) {
    std::vector<std::string> ids{simulatorMarker};
    for (auto& id : settings.GetStringList("admobTestDeviceIds"))
        if (!id.empty()) ids.push_back(id);
    return ids;
}
