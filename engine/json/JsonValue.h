// Read-only JSON tree for documents that come off the network: parse once, then walk by key and
// index. Lookups never throw; a missing member or a failed parse gives an invalid value that is
// safe to keep indexing. Member order is the document's. Not a writer (see JsonRecord.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class JsonValue {
public:
    // Deeper documents are refused: walking them could exhaust the stack.
    static constexpr int kMaxDepth = 256;
    // True when no array or object in the text nests deeper than limit (strings are skipped).
    static bool NestingWithin(std::string_view text, int limit = kMaxDepth);

    JsonValue() = default;  // invalid

    // A failed parse yields an invalid value whose Error() says why.
    static JsonValue Parse(std::string_view text);

    bool IsValid() const { return node_ != nullptr; }
    bool IsNull() const;
    bool IsObject() const;
    bool IsArray() const;
    bool IsString() const;
    bool IsNumber() const;
    bool IsBool() const;
    // Empty unless this value came from a failed Parse.
    const std::string& Error() const { return error_; }

    // Member by key (objects only) and element by index (arrays only); anything else is invalid.
    JsonValue operator[](std::string_view key) const;
    JsonValue operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    JsonValue operator[](size_t index) const;
    JsonValue operator[](int index) const;
    bool Has(std::string_view key) const;

    // Members of an object or elements of an array; 0 for everything else.
    size_t Count() const;
    // Member names in document order; empty for non-objects.
    std::vector<std::string> Keys() const;

    // Text of a scalar: strings as they are, numbers in their shortest exact decimal form
    // (3, 1.5, 1e+20), booleans as "true"/"false"; null, containers and invalid values give "".
    std::string AsString() const;
    // Integer numbers (clamped to the int range), other numbers cut toward zero, and strings
    // holding a plain decimal integer; anything else gives the fallback.
    int AsInt(int fallback = 0) const;
    int64_t AsInt64(int64_t fallback = 0) const;
    // Finite numbers, and strings holding a plain decimal number; "inf", "nan" and numbers too
    // large for a double give the fallback.
    double AsDouble(double fallback = 0.0) const;
    // A number checked before any conversion: absent or null gives `absent`; a value of another
    // kind, or one outside [lo, hi], gives nullopt.
    std::optional<double> NumberWithin(double lo, double hi, double absent) const;
    bool AsBool(bool fallback = false) const;

    // Compact JSON text of this value; "" when invalid.
    std::string Dump() const;

private:
    // Aliases the parsed document: keeps the whole tree alive while pointing at one node.
    std::shared_ptr<const void> node_;
    std::string error_;
};

}  // namespace engine
