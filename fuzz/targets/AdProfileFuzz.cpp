// Fuzz target: the stand-in's ad server takes arbitrary text as a profile patch. It never
// crashes, a refused patch changes nothing, and the profile in force stays within its bound
// with every format's numbers in range.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "server/AdServer.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    services::AdServer ads;
    const std::string before = ads.ProfileJson();
    std::string error;
    const bool taken = ads.ApplyProfileJson(std::string(reinterpret_cast<const char*>(data), size), &error);
    const std::string after = ads.ProfileJson();
    if (!taken) Check(after == before && !error.empty());
    Check(after.size() <= services::AdServer::kMaxProfileBytes);
    const auto profile = nlohmann::json::parse(after);
    for (const char* f : {"banner", "appOpen", "interstitial", "rewarded"}) {
        const auto& format = profile.at("formats").at(f);
        for (const char* key : {"fillRate", "closeDelaySeconds", "errorCode", "durationSeconds"})
            if (format.contains(key)) Check(format[key].is_number() && format[key].get<double>() >= 0);
    }
    return 0;
}
