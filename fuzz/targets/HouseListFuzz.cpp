// Fuzz target: the stand-in's house lists answered with its own origin, on arbitrary list text.
// Nothing crashes; a rewritten list is JSON again, no text in it is a bare path on the server any
// more, and rewriting it once more changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "server/HouseLists.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}

void NoBarePath(const nlohmann::json& v) {
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        Check(!(s.size() > 1 && s[0] == '/' && s[1] != '/'));
    }
    if (v.is_array() || v.is_object())
        for (const auto& item : v) NoBarePath(item);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* origin = "http://127.0.0.1:18801";
    auto list = services::ListWithOrigin(std::string(reinterpret_cast<const char*>(data), size), origin);
    if (!list) return 0;
    const auto doc = nlohmann::json::parse(*list, nullptr, false);
    Check(!doc.is_discarded());
    NoBarePath(doc);
    const auto again = services::ListWithOrigin(*list, origin);
    Check(again.has_value() && *again == *list);
    return 0;
}
