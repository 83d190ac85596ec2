// The geolocation service's answer as a record of texts, and the check a country code passes
// before it becomes part of a document name. Only these four members are read; the engine's
// record mapper leaves a field empty when its member is missing. What the service says goes
// into the preferences and every telemetry record, so each field must look like what it names
// before it is kept.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

struct LocationData {
    std::string country;
    std::string city;
    std::string region;
    std::string timezone;

    template <class V> void Fields(V& v) {
        v("country", country);
        v("city", city);
        v("region", region);
        v("timezone", timezone);
    }

    // Real answers are a few hundred bytes; a longer one is not read at all.
    static constexpr size_t kMostAnswerBytes = 16 * 1024;
    static constexpr size_t kMostNameBytes = 128;     // city, region (UTF-8)
    static constexpr size_t kMostTimezoneBytes = 64;  // the longest zone names are about 30

    // Empty when every field is plausible (an absent field is), else "<field>: <why>", naming
    // no byte of the value.
    std::string Refusal() const;
};

// A country code fit to become part of a document name: 1 to 8 ASCII letters or digits.
inline bool UlkeKoduGecerli(std::string_view code) {
    if (code.empty() || code.size() > 8) return false;
    for (char c : code) {
        const auto u = static_cast<unsigned char>(c);
        if (u > 127 || !((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))) return false;
    }
    return true;
}
