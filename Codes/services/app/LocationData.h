// The geolocation service's answer as a record of texts. Only these four members are read;
// the engine's record mapper leaves a field empty when its member is missing.
#pragma once
#include <string>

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
