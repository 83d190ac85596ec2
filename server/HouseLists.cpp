// House lists answered with this server's own origin.
#include "server/HouseLists.h"

#include <nlohmann/json.hpp>

#include "server/Text.h"

namespace services {

namespace {

constexpr int kMostDepth = 16;  // the lists nest three deep

void PrefixPaths(nlohmann::json& value, std::string_view origin) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() > 1 && text[0] == '/' && text[1] != '/') value = std::string(origin) + text;
        return;
    }
    if (value.is_array() || value.is_object())
        for (auto& item : value) PrefixPaths(item, origin);
}

}  // namespace

std::optional<std::string> ListWithOrigin(std::string_view list, std::string_view origin) {
    if (!JsonDepthWithin(list, kMostDepth)) return std::nullopt;
    nlohmann::json doc = nlohmann::json::parse(list, nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    PrefixPaths(doc, origin);
    try {
        return doc.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // a text that is not UTF-8 cannot be written back
    }
}

}  // namespace services
