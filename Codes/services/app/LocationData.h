// The geolocation service's answer as a record of texts, and the check a country code passes
// before it becomes part of a document name. Only these four members are read; the engine's
// record mapper leaves a field empty when its member is missing.
#pragma once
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
