// Fuzz target: the stand-in's ad server answers loads under an arbitrary profile patch, and the
// SDK reads each answer. Nothing crashes, every answer is JSON, and the SDK takes what the server
// says: a fill is an advert within the SDK's bounds, a no-fill an error with the server's code.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "engine/ads/detail/SdkCore.h"
#include "server/AdServer.h"
#include "server/Handlers.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine::ads_detail;
    services::AdServer ads;
    services::Handler load;
    for (auto& route : ads.Routes("/nonexistent-ads-profile-folder", {}))
        if (route.pattern == "/ads/load") load = route.handler;
    Check(static_cast<bool>(load));
    std::string error;
    ads.ApplyProfileJson(std::string(reinterpret_cast<const char*>(data), size), &error);
    // Waiting is the one thing a fuzzer must not do: no format answers late.
    Check(ads.ApplyProfileJson(R"({"formats": {"banner": {"latencyMs": 0}, "appOpen": {"latencyMs": 0},)"
                               R"( "interstitial": {"latencyMs": 0}, "rewarded": {"latencyMs": 0}}})",
                               &error));
    for (const char* format : {"banner", "appOpen", "interstitial", "rewarded"}) {
        httplib::Request req;
        req.params.emplace("format", format);
        req.params.emplace("unit", "ca-app-pub-0000000000000000/0000000000");
        httplib::Response res;
        load(req, res);
        Check(res.status == 200);
        const auto answer = nlohmann::json::parse(res.body, nullptr, false);
        Check(answer.is_object() && answer.contains("filled"));
        const LoadAnswer read = ReadLoadAnswer(res.body);
        if (answer["filled"] == true) {
            Check(read.served.has_value() && !read.error.has_value());
            Check(read.served->durationSeconds >= 0 && read.served->durationSeconds <= kMaxAdvertSeconds);
            Check(read.served->closeDelaySeconds >= 0 && read.served->closeDelaySeconds <= kMaxCloseDelaySeconds);
        } else {
            Check(read.error.has_value() && !read.served.has_value());
            Check(read.error->code == answer["code"].get<int>());
        }
    }
    return 0;
}
