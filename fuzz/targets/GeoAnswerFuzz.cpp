// Fuzz target: the geolocation service's answer as the game reads it, mapped to its record and
// checked for plausibility. Nothing crashes, and a place that passes is one the preferences and
// the telemetry record can take: bounded fields, a two-letter country, names the log keeps as they
// are, zone names of the zone database's letters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Codes/services/app/LocationData.h"
#include "engine/json/JsonRecord.h"
#include "wire/LogText.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > LocationData::kMostAnswerBytes) return 0;  // the request never reads more
    LocationData place;
    if (!engine::FromJson(std::string(reinterpret_cast<const char*>(data), size), place)) return 0;
    if (!place.Refusal().empty()) return 0;
    Check(place.country.empty() || place.country.size() == 2);
    for (char c : place.country) Check((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    for (const std::string* name : {&place.city, &place.region}) {
        Check(name->size() <= LocationData::kMostNameBytes);
        Check(wire::LogText(*name, name->size()) == *name);
    }
    Check(place.timezone.size() <= LocationData::kMostTimezoneBytes);
    Check(place.timezone.find("..") == std::string::npos);
    for (char c : place.timezone) Check(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F);
    return 0;
}
