// Log-safe text and strict parsing for the stand-in.
#include "server/Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace services {

// from_chars skips no blanks, so " 5" fails. The sign test matters for "-0" with minValue 0: it
// would parse to 0 and pass the range check, yet the contract is digits only.
std::optional<long long> ParseWholeNumber(std::string_view text, long long minValue, long long maxValue) {
    if (text.empty() || text[0] == '+' || (text[0] == '-' && minValue >= 0)) return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // ec catches text without a number and values too big for long long; the end test catches
    // trailing characters, so "80x" is refused rather than read as 80.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < minValue || value > maxValue) return std::nullopt;
    return value;
}

std::optional<double> ParseTimeArgument(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // The search starts at index 1, so a leading '-' does not select the date branch: "-5" goes to
    // the digit loop below and is refused there.
    if (text.find('-', 1) == std::string_view::npos) {
        // Plain seconds: digits and at most one point, so "nan", "inf" and "1e3" are refused.
        size_t points = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '.') ++points;
            else if (text[i] < '0' || text[i] > '9') return std::nullopt;
        }
        // A lone "." gets through the loop with one point but holds no digit.
        if (points > 1 || text == ".") return std::nullopt;
        double seconds = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds)) return std::nullopt;
        return seconds;
    }
    // Reads one fixed-width number of the date. Since lo is never negative here, ParseWholeNumber
    // accepts digits only, so a month of "1-" is refused.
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
    // timegm normalises days that do not exist instead of failing: 2023-04-31 becomes 1 May.
    // Converting back gives day 1, which differs from 31, and the date is refused.
    const time_t when = timegm(&tm);
    std::tm back{};
    gmtime_r(&when, &back);
    if (back.tm_mday != *d) return std::nullopt;  // 31 April and the like
    return static_cast<double>(when);
}

// Calls f for every byte outside JSON strings (the quotes included) until f returns false.
template <typename F> bool ForEachOutsideStrings(std::string_view text, F f) {
    // escaped covers just the one character after a backslash, so in "a\"b" the middle quote does
    // not end the string, while in "a\\" the last one does.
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

// One counter serves both bracket kinds. With maxDepth 1, "[{" raises it to 2 at the brace, the
// callback returns false and the scan stops there without reading the rest.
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
