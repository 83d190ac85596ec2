// Log-safe text and strict parsing for the stand-in.
#include "server/Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace services {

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

std::optional<long long> ParseWholeNumber(std::string_view text, long long minValue, long long maxValue) {
    if (text.empty() || text[0] == '+' || (text[0] == '-' && minValue >= 0)) return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < minValue || value > maxValue) return std::nullopt;
    return value;
}

std::optional<double> ParseTimeArgument(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.find('-', 1) == std::string_view::npos) {
        // Plain seconds: digits and at most one point, so "nan", "inf" and "1e3" are refused.
        size_t points = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '.') ++points;
            else if (text[i] < '0' || text[i] > '9') return std::nullopt;
        }
        if (points > 1 || text == ".") return std::nullopt;
        double seconds = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds)) return std::nullopt;
        return seconds;
    }
    auto field = [&](size_t at, size_t len, int lo, int hi) -> std::optional<int> {
        if (at + len > text.size()) return std::nullopt;
        auto v = ParseWholeNumber(text.substr(at, len), lo, hi);
        if (!v) return std::nullopt;
        return static_cast<int>(*v);
    };
    auto sep = [&](size_t at, char c) { return at < text.size() && text[at] == c; };
    if (text.size() != 10 && text.size() != 19) return std::nullopt;
    auto y = field(0, 4, 1970, 9999), mo = field(5, 2, 1, 12), d = field(8, 2, 1, 31);
    if (!y || !mo || !d || !sep(4, '-') || !sep(7, '-')) return std::nullopt;
    std::tm tm{};
    tm.tm_year = *y - 1900;
    tm.tm_mon = *mo - 1;
    tm.tm_mday = *d;
    if (text.size() == 19) {
        auto h = field(11, 2, 0, 23), mi = field(14, 2, 0, 59), s = field(17, 2, 0, 59);
        if (!h || !mi || !s || !sep(10, 'T') || !sep(13, ':') || !sep(16, ':')) return std::nullopt;
        tm.tm_hour = *h;
        tm.tm_min = *mi;
        tm.tm_sec = *s;
    }
    const time_t when = timegm(&tm);
    std::tm back{};
    gmtime_r(&when, &back);
    if (back.tm_mday != *d) return std::nullopt;  // 31 April and the like
    return static_cast<double>(when);
}

// Calls f for every byte outside JSON strings (the quotes included) until f returns false.
template <typename F> bool ForEachOutsideStrings(std::string_view text, F f) {
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (!f(c)) {
            return false;
        }
    }
    return true;
}

bool JsonDepthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    return ForEachOutsideStrings(text, [&](char c) {
        if (c == '[' || c == '{') return ++depth <= maxDepth;
        if (c == ']' || c == '}') --depth;
        return true;
    });
}

bool JsonIsCompact(std::string_view text) {
    return ForEachOutsideStrings(text, [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; });
}

}  // namespace services
