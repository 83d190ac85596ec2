// Plausibility of a geolocation answer: a two-letter country, place names as people write them
// (letters of any script, blanks and a little punctuation), a zone name of the time zone
// database's letters.
#include "Codes/services/app/LocationData.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "wire/LogText.h"

namespace {

std::string TooLong(std::string_view value, size_t most) {
    return "longer than " + std::to_string(most) + " bytes (" + std::to_string(value.size()) + ")";
}

std::string CountryRefusal(std::string_view value) {
    if (value.empty()) return "";
    if (value.size() != 2) return "not a two-letter code (" + std::to_string(value.size()) + " bytes)";
    for (char c : value)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return "not a two-letter code";
    return "";
}

// Valid UTF-8 without controls or direction marks is exactly what the log escaping leaves as
// it is; of the ASCII signs only those found in place names are let through.
std::string NameRefusal(std::string_view value) {
    if (value.size() > LocationData::kMostNameBytes) return TooLong(value, LocationData::kMostNameBytes);
    if (wire::LogText(value, value.size()) != value) return "control, direction or broken UTF-8 bytes";
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain =
            b >= 0x80 || std::isalnum(b) || std::string_view(" -'.,()&/").find(c) != std::string_view::npos;
        if (!plain) return "a sign no place name has";
    }
    return "";
}

std::string TimezoneRefusal(std::string_view value) {
    if (value.size() > LocationData::kMostTimezoneBytes) return TooLong(value, LocationData::kMostTimezoneBytes);
    if (!value.empty() && (value.front() == '/' || value.find("..") != std::string_view::npos))
        return "not a zone name";
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (!(b < 0x80 && (std::isalnum(b) || std::string_view("/_+-").find(c) != std::string_view::npos)))
            return "not a zone name";
    }
    return "";
}

}  // namespace

std::string LocationData::Refusal() const {
    const std::pair<const char*, std::string> checks[] = {
        {"country", CountryRefusal(country)},
        {"city", NameRefusal(city)},
        {"region", NameRefusal(region)},
        {"timezone", TimezoneRefusal(timezone)},
    };
    for (const auto& [field, why] : checks)
        if (!why.empty()) return std::string(field) + ": " + why;
    return "";
}
