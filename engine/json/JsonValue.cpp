// JsonValue over nlohmann::ordered_json (member order kept). Parse errors are caught here and
// turned into an invalid value with a message; no exception leaves this file.
#include "engine/json/JsonValue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace engine {

using Json = nlohmann::ordered_json;

namespace {

// Restores the type that the header hides behind void. The result is null for an invalid value, so
// callers test IsValid, or a kind test that includes it, before dereferencing.
const Json* Node(const std::shared_ptr<const void>& p) { return static_cast<const Json*>(p.get()); }

// Nesting depth outside string literals; stops counting once the limit is passed.
bool DepthWithin(std::string_view text, int limit) {
    // A flat scan without recursion, so it can run on hostile depths before the parser does. With
    // limit 2, "[[1]]" passes and "[[[" stops at the third bracket. Whether brackets match is left
    // to the parser.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in \" does not end the string and expose
            // later brackets to the count.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') --depth;
    }
    return true;
}

// The result is a view into the caller's text and lives no longer than it. Text made only of
// blanks gives an empty view.
std::string_view TrimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// On false, out must not be used: "12x" has already stored 12 when the end test fails. That test
// also refuses "1.5", and digits beyond int64 fail through ec.
bool ParseIntegerText(std::string_view s, int64_t& out) {
    s = TrimBlanks(s);
    // from_chars accepts a leading minus but no plus.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

std::string NumberText(const Json& j) {
    // nlohmann counts unsigned numbers as integers too, so this test must come first; otherwise
    // values above the int64 maximum would be read as signed and print as negative.
    if (j.is_number_unsigned()) return std::to_string(j.get<uint64_t>());
    if (j.is_number_integer()) return std::to_string(j.get<int64_t>());
    char buf[64];
    // Without a format or precision, to_chars writes the shortest text that reads back to the same
    // double: 0.1 stays "0.1", and 1.0 becomes "1".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, j.get<double>());
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace

bool JsonValue::NestingWithin(std::string_view text, int limit) { return DepthWithin(text, limit); }

JsonValue JsonValue::Parse(std::string_view text) {
    JsonValue v;
    // Checked before parsing, so a refused document never gets a tree built for it.
    if (!NestingWithin(text, kMaxDepth)) {
        v.error_ = "document nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return v;
    }
    try {
        auto doc = std::make_shared<const Json>(Json::parse(text.begin(), text.end()));
        v.node_ = std::shared_ptr<const void>(doc, doc.get());
    } catch (const std::exception& e) {
        // The parser quotes the bytes it last read; a reason for a log must not carry the input.
        v.error_ = e.what();
        if (size_t at = v.error_.find("; last read"); at != std::string::npos) v.error_.resize(at);
        if (v.error_.empty()) v.error_ = "malformed JSON";
    }
    return v;
}

// An invalid value fails all six kind tests, this one included: an absent member is not null,
// while a member written as null is valid and null.
bool JsonValue::IsNull() const { return IsValid() && Node(node_)->is_null(); }
bool JsonValue::IsObject() const { return IsValid() && Node(node_)->is_object(); }
bool JsonValue::IsArray() const { return IsValid() && Node(node_)->is_array(); }
bool JsonValue::IsString() const { return IsValid() && Node(node_)->is_string(); }
bool JsonValue::IsNumber() const { return IsValid() && Node(node_)->is_number(); }
bool JsonValue::IsBool() const { return IsValid() && Node(node_)->is_boolean(); }

JsonValue JsonValue::operator[](std::string_view key) const {
    JsonValue out;
    if (!IsObject()) return out;
    const Json& j = *Node(node_);
    auto it = j.find(std::string(key));
    // Shares ownership of the whole document but points at the member, so the result stays usable
    // after the parent JsonValue is gone. No text is copied.
    if (it != j.end()) out.node_ = std::shared_ptr<const void>(node_, &*it);
    return out;
}

JsonValue JsonValue::operator[](size_t index) const {
    JsonValue out;
    if (!IsArray()) return out;
    const Json& j = *Node(node_);
    if (index < j.size()) out.node_ = std::shared_ptr<const void>(node_, &j[index]);
    return out;
}

// Also keeps v[0] unambiguous: a literal 0 would otherwise convert equally well to size_t and to a
// null const char*.
JsonValue JsonValue::operator[](int index) const {
    if (index < 0) return JsonValue();
    return (*this)[static_cast<size_t>(index)];
}

// True for a member whose value is null, since that member still has a node.
bool JsonValue::Has(std::string_view key) const { return (*this)[key].IsValid(); }

size_t JsonValue::Count() const {
    // nlohmann reports size 1 for strings, numbers and booleans, so scalars have to be turned away
    // first.
    if (!IsObject() && !IsArray()) return 0;
    return Node(node_)->size();
}

std::vector<std::string> JsonValue::Keys() const {
    std::vector<std::string> keys;
    if (!IsObject()) return keys;
    for (auto it = Node(node_)->begin(); it != Node(node_)->end(); ++it) keys.push_back(it.key());
    return keys;
}

std::string JsonValue::AsString() const {
    if (!IsValid()) return {};
    const Json& j = *Node(node_);
    if (j.is_string()) return j.get<std::string>();
    if (j.is_number()) return NumberText(j);
    if (j.is_boolean()) return j.get<bool>() ? "true" : "false";
    return {};
}

int64_t JsonValue::AsInt64(int64_t fallback) const {
    if (!IsValid()) return fallback;
    const Json& j = *Node(node_);
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    if (j.is_number_unsigned()) {
        uint64_t u = j.get<uint64_t>();
        return u > static_cast<uint64_t>(kMax) ? kMax : static_cast<int64_t>(u);
    }
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number_float()) {
        double d = j.get<double>();
        // NaN fails both comparisons below and would reach the cast, which is undefined for it.
        if (std::isnan(d)) return fallback;
        // The literal is 2^63, one more than the int64 maximum, which no double can hold exactly.
        // Hence >=: a double equal to 2^63 must not be cast.
        if (d >= 9.2233720368547758e18) return kMax;
        if (d <= -9.2233720368547758e18) return kMin;
        return static_cast<int64_t>(d);  // cuts toward zero
    }
    if (j.is_string()) {
        int64_t v = 0;
        if (ParseIntegerText(j.get_ref<const std::string&>(), v)) return v;
    }
    return fallback;
}

// Converts through int64 and then clamps, so 3000000000 gives 2147483647 whether it is a number or
// a string. A string too long even for int64 gives the fallback instead.
int JsonValue::AsInt(int fallback) const {
    if (!IsValid()) return fallback;
    const Json& j = *Node(node_);
    if (!j.is_number() && !j.is_string()) return fallback;
    int64_t v = 0;
    if (j.is_string() && !ParseIntegerText(j.get_ref<const std::string&>(), v)) return fallback;
    if (j.is_number()) v = AsInt64(0);
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

double JsonValue::AsDouble(double fallback) const {
    if (!IsValid()) return fallback;
    const Json& j = *Node(node_);
    if (j.is_number()) {
        const double d = j.get<double>();
        return std::isfinite(d) ? d : fallback;
    }
    if (j.is_string()) {
        // from_chars alone would take "inf", "nan" and "infinity".
        std::string_view s = TrimBlanks(j.get_ref<const std::string&>());
        // Only a filter on characters: "1-2" gets through, but from_chars stops after the 1 and
        // the end test below refuses it. "1e999" fails through ec.
        if (s.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return fallback;
        double d = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (!s.empty() && ec == std::errc() && end == s.data() + s.size() && std::isfinite(d)) return d;
    }
    return fallback;
}

std::optional<double> JsonValue::NumberWithin(double lo, double hi, double absent) const {
    if (!IsValid() || IsNull()) return absent;
    // Stricter than AsDouble: the string "5" is refused here, although AsDouble would return 5.
    if (!IsNumber()) return std::nullopt;
    // With NAN as fallback, a number that is not finite fails the range test; the default 0 could
    // fall inside [lo, hi] and pass. Both bounds are inclusive.
    const double d = AsDouble(NAN);
    if (!(d >= lo && d <= hi)) return std::nullopt;  // NaN fails too
    return d;
}

// Nothing is converted: 1, 0 and the string "true" all give the fallback.
bool JsonValue::AsBool(bool fallback) const {
    if (!IsBool()) return fallback;
    return Node(node_)->get<bool>();
}

std::string JsonValue::Dump() const {
    if (!IsValid()) return {};
    // Replace keeps a dump from throwing on strings that are not UTF-8.
    return Node(node_)->dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace engine
