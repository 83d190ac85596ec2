// The statistics body decoder of the stand-in: Base64, the cipher, then a strict reading of the
// record (compact JSON object, the 32 telemetry fields in wire order, each a string, each once).
// Streaming: nothing deeper than the top object is ever built. Reasons never quote body bytes.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace services {

using EventFields = std::vector<std::pair<std::string, std::string>>;

// The record's fields in wire order, or nullopt with *error (when given) naming the reason.
std::optional<EventFields> DecodeEventBody(std::string_view body, std::string_view key, std::string* error = nullptr);
// The second half alone: reads the deciphered text as a record.
std::optional<EventFields> ReadEventRecord(std::string_view text, std::string* error = nullptr);

}  // namespace services
