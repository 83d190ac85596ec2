// Fuzz target: the ads SDK's reader of the ad server's load answer on arbitrary text. It never
// crashes or converts an out-of-range number; what it takes is within the SDK's bounds, and it
// gives either an advert or an error, never both or neither.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/ads/detail/SdkCore.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine::ads_detail;
    const LoadAnswer a = ReadLoadAnswer(std::string(reinterpret_cast<const char*>(data), size));
    Check(a.served.has_value() != a.error.has_value());
    if (a.served) {
        const Served& s = *a.served;
        Check(s.durationSeconds >= 0 && s.durationSeconds <= kMaxAdvertSeconds);
        Check(s.closeDelaySeconds >= 0 && s.closeDelaySeconds <= kMaxCloseDelaySeconds);
        Check(s.value.micros >= 0 && s.value.micros <= static_cast<int64_t>(kMaxValueMicros));
        Check(std::isfinite(s.reward.amount) && s.reward.amount >= 0 && s.reward.amount <= kMaxRewardAmount);
        if (s.showError) Check(s.showError->code >= 0 && s.showError->code <= kMaxAdErrorCode);
    } else {
        Check(a.error->code >= 0 && a.error->code <= kMaxAdErrorCode);
    }
    return 0;
}
