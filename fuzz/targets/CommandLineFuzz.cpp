// Fuzz target: the sinkhole command line. The input is split into arguments at NUL bytes or
// line breaks; parsing accepts them with values in range or refuses them with an error text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppRun.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"sinkhole"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0' || c == '\n') {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) args.push_back(current);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    sinkhole_app::Options o;
    std::string error;
    if (!sinkhole_app::ParseArgs(static_cast<int>(argv.size()), argv.data(), o, error)) {
        Check(!error.empty());
        return 0;
    }
    Check(o.scene >= -1 && o.scene <= 1000000);
    Check(o.frames >= -1 && o.frames <= 1000000000L);
    Check(o.dt >= 1e-4 && o.dt <= 1);
    Check(o.seconds <= 1e7);
    Check(o.width > 0 && o.height > 0 && o.width <= 16384 && o.height <= 16384);
    return 0;
}
