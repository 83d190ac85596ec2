// The wire format shared by the game and the services stand-in: Base64 (standard alphabet, "="
// padding, no line breaks), the statistics cipher (byte-wise addition of a cycling key), MD5 and
// the field names of the telemetry record. Strings are byte strings; text is UTF-8. No I/O here.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace wire {

// Standard Base64 with padding, no line breaks.
std::string Base64Encode(std::string_view bytes);
// Strict decoding: length a multiple of 4, alphabet characters only, "=" only as final padding,
// no whitespace. Anything else gives nullopt.
std::optional<std::string> Base64Decode(std::string_view text);

// Output byte i = (byte i + key byte (i mod key length)) mod 256; the output has the input's
// length. Throws std::invalid_argument for an empty key (there is nothing to cycle through).
std::string Encipher(std::string_view bytes, std::string_view key);
// The inverse: subtracts the key bytes cyclically modulo 256. Same rule for an empty key.
std::string Decipher(std::string_view bytes, std::string_view key);

// Encipher then Base64: what the statistics sender posts. One pass over the bytes.
std::string Encrypt(std::string_view text, std::string_view key);
// Base64-decode then Decipher; nullopt when the Base64 is malformed.
std::optional<std::string> Decrypt(std::string_view base64, std::string_view key);

// MD5 (RFC 1321) of the bytes as 32 lower-case hexadecimal characters.
std::string Md5Hex(std::string_view bytes);

// Keys of the telemetry record in their wire order (32 of them).
constexpr size_t kTelemetryFieldCount = 32;
const std::array<std::string_view, kTelemetryFieldCount>& TelemetryFieldNames();

}  // namespace wire
