// Log-safe text shared by the game's log and the stand-in's.
#include "wire/LogText.h"

#include <algorithm>
#include <cstdio>

namespace wire {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
size_t Utf8Length(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    unsigned min = 0;
    if (b >= 0xC2 && b <= 0xDF) n = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, min = 0x10000;
    else return 0;
    if (i + n > s.size()) return 0;
    unsigned code = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        code = (code << 6) | (c & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

// Letters that are valid but would change how a terminal shows the rest of the line: C1
// controls, the direction marks, embeddings, overrides and isolates, line and paragraph separators.
bool Disguises(unsigned code) {
    return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

unsigned CodePoint(std::string_view s, size_t i, size_t n) {
    unsigned code = static_cast<unsigned char>(s[i]) & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return code;
}

}  // namespace

std::string LogText(std::string_view value, size_t maxBytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(value.size(), maxBytes) + 8);
    size_t i = 0;
    for (; i < value.size() && i < maxBytes;) {
        const auto c = static_cast<unsigned char>(value[i]);
        const char* escape = c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : nullptr;
        if (escape) {
            out += escape;
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (size_t n = c >= 0x80 ? Utf8Length(value, i) : 0; n > 0 && i + n <= maxBytes) {
            if (const unsigned code = CodePoint(value, i, n); Disguises(code)) {
                char escaped[12];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
                out += escaped;
            } else {
                out.append(value.substr(i, n));
            }
            i += n;
        } else if (n > 0) {
            break;  // a whole letter does not fit: cut before it
        } else {
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
            ++i;
        }
    }
    if (i < value.size()) out += "...(" + std::to_string(value.size()) + " bytes)";
    return out;
}

}  // namespace wire
