// Fuzz target: the statistics wire decoding on arbitrary bytes. Base64 and the cipher must
// round-trip any bytes; the record reader must refuse or accept without crashing, and what it
// accepts must come back the same after encoding it again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "server/EventDecoder.h"
#include "wire/Wire.h"

namespace {
// The seed corpus is enciphered with this key (a fuzzing key, not the game's).
const std::string kKey = "5a1e0c93b7d24f68a0e1c2b3d4f5a6b7";

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckAccepted(const services::EventFields& fields) {
    const auto& names = wire::TelemetryFieldNames();
    Check(fields.size() == names.size());
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (size_t i = 0; i < fields.size(); ++i) {
        Check(fields[i].first == names[i]);
        doc[fields[i].first] = fields[i].second;
    }
    auto again = services::DecodeEventBody(wire::Encrypt(doc.dump(), kKey), kKey);
    Check(again && *again == fields);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    Check(wire::Base64Decode(wire::Base64Encode(input)) == input);
    Check(wire::Decipher(wire::Encipher(input, kKey), kKey) == input);

    std::string error;
    if (auto fields = services::DecodeEventBody(input, kKey, &error)) CheckAccepted(*fields);
    else Check(!error.empty() && error.size() < 256);
    // The reader alone too: raw JSON reaches the record's shapes sooner than enciphered text.
    error.clear();
    if (auto fields = services::ReadEventRecord(input, &error)) CheckAccepted(*fields);
    else Check(!error.empty() && error.size() < 256);
    return 0;
}
