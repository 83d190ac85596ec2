// String escaping for the record writer and the member scan for FromJson. The writer is our own
// (not nlohmann's dump) so the output byte layout is fixed: compact, UTF-8 kept as bytes.
#include "engine/json/JsonRecord.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/json/JsonValue.h"

namespace engine {

namespace {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else return 0;
    if (i + n > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

// Bytes that go into a JSON string as they are: printable ASCII other than '"' and '\\'.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[static_cast<size_t>(c)] = c != '"' && c != '\\';
    return t;
}();

// Whether any of the eight bytes in w is a control, '"', '\\' or not ASCII.
bool HasSpecialByte(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    return ((w & kHigh) | ((w - kOnes * 0x20) & ~w & kHigh) | hasZero(w ^ (kOnes * '"')) |
            hasZero(w ^ (kOnes * '\\'))) != 0;
}

// End of the run of plain bytes starting at i: eight at a time, the last word byte by byte.
size_t PlainRunEnd(std::string_view s, size_t i) {
    while (i + 8 <= s.size()) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if (HasSpecialByte(w)) break;
        i += 8;
    }
    while (i < s.size() && kPlain[static_cast<unsigned char>(s[i])]) ++i;
    return i;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
    static const char* kHex = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < s.size();) {
        size_t run = PlainRunEnd(s, i);
        if (run > i) {
            out.append(s.data() + i, run - i);
            i = run;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) {
                        out += "\\u00";
                        out += kHex[c >> 4];
                        out += kHex[c & 0xF];
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        size_t n = Utf8SequenceLength(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for a stray byte
            ++i;
        } else {
            out.append(s.data() + i, n);
            i += n;
        }
    }
    out += '"';
}

std::string JsonQuote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    AppendJsonString(out, s);
    return out;
}

namespace json_detail {

char* CopyPlainJsonText(char* to, std::string_view s) {
    // Tested and stored a word at a time, so the bytes are read once.
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if (HasSpecialByte(w)) return nullptr;
        std::memcpy(to + i, &w, 8);
    }
    for (; i < s.size(); ++i) {
        if (!kPlain[static_cast<unsigned char>(s[i])]) return nullptr;
        to[i] = s[i];
    }
    return to + s.size();
}

void FieldPrefixes::operator()(const char* name, const std::string&) {
    std::string text(1, list.empty() ? '{' : ',');
    AppendJsonString(text, name);
    text += ':';
    bytes += text.size();
    list.push_back({name, std::move(text)});
}

const std::string* ObjectMembers::Find(std::string_view key) const {
    for (const auto& [name, value] : members)
        if (name == key) return &value;
    return nullptr;
}

bool ReadObjectMembers(std::string_view text, ObjectMembers& out, std::string* error) {
    JsonValue doc = JsonValue::Parse(text);
    if (!doc.IsObject()) {
        if (error) *error = doc.IsValid() ? "JSON text is not an object" : doc.Error();
        return false;
    }
    for (const std::string& key : doc.Keys()) {
        JsonValue member = doc[key];
        if (member.IsString() || member.IsNumber() || member.IsBool()) out.members.emplace_back(key, member.AsString());
    }
    return true;
}

}  // namespace json_detail

}  // namespace engine
