// Fuzz target: a settings override file. Loading merges or refuses it; every typed read of every
// key gives a value or the default, and the secret key never shows in the description or log.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/platform/Http.h"
#include "engine/platform/Logger.h"
#include "engine/platform/Settings.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    engine::Logger log;
    log.SetEchoToStderr(false);
    log.SetCapture(true);
    engine::Settings s;
    s.LoadText(R"({"cipherKey":"fuzz-secret-0123456789abcdef","statsUrl":"http://x"})", "defaults", log);
    s.LoadText(text, "fuzz", log);
    for (const auto& [key, value] : s.Values()) {
        (void)s.GetString(key);
        Check(std::isfinite(s.GetDouble(key, 1.5)));
        (void)s.GetInt(key, 7);
        (void)s.GetBool(key);
        (void)s.GetStringList(key);
    }
    const auto http = engine::HttpOptions::FromSettings(s);
    Check(http.timeoutSeconds > 0 && http.connectTimeoutSeconds > 0 && http.maxActive > 0);
    const std::string key = s.GetString("cipherKey");
    // Other keys and their values are the input's own and may spell the key's text themselves;
    // the property is that the key's own value is never what shows it.
    bool elsewhere = false;
    for (const auto& [name, value] : s.Values())
        elsewhere = elsewhere || name.find(key) != std::string::npos ||
                    (name != "cipherKey" && value.find(key) != std::string::npos);
    if (s.Has("cipherKey")) Check(s.Describe().find("cipherKey=<hidden>") != std::string::npos);
    if (key.size() >= 8 && !elsewhere) {
        Check(s.Describe().find(key) == std::string::npos);
        for (const auto& line : log.Lines()) Check(line.text.find(key) == std::string::npos);
    }
    return 0;
}
