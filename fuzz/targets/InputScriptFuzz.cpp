// Fuzz target: the input script reader. A script either parses or is refused with an error that
// names the line; what parses holds only finite, in-range values.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/input/InputScript.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        engine::InputScript script = engine::InputScript::Parse(text, "fuzz");
        for (const auto& e : script.events()) {
            Check(std::isfinite(e.t) && e.t >= 0);
            Check(std::isfinite(e.position.x) && std::isfinite(e.position.y));
            Check(std::fabs(e.position.x) <= 1e6f && std::fabs(e.position.y) <= 1e6f);
            Check(e.value >= -1 && e.value <= 1);
        }
    } catch (const std::exception& e) {
        Check(std::string(e.what()).rfind("fuzz", 0) == 0);  // the error names where it is
    }
    return 0;
}
