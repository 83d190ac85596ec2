// Statistics record decoding over nlohmann's SAX interface: the handler refuses the first token
// that breaks the record's shape, so a hostile body costs one pass and no tree.
#include "server/EventDecoder.h"

#include <nlohmann/json.hpp>

#include "server/Text.h"
#include "wire/Wire.h"

namespace services {

namespace {

// Turns a posted body into a list of name and value pairs, or a reason for refusing it.
// DecodeEventBody deciphers the body and hands the text to ReadEventRecord, which checks the raw
// bytes and then streams them through RecordReader. The parser calls key before each value, so the
// handlers share the last entry of fields as the slot being filled. A handler that returns false
// stops the parse at once, which leaves the first reason standing.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

class RecordReader : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit RecordReader(std::string* error) : error_(error) {}
    EventFields fields;
    bool complete = false;

    bool null() override { return NotString(); }
    bool boolean(bool) override { return NotString(); }
    bool number_integer(number_integer_t) override { return NotString(); }
    bool number_unsigned(number_unsigned_t) override { return NotString(); }
    bool number_float(number_float_t, const string_t&) override { return NotString(); }
    bool binary(binary_t&) override { return NotString(); }
    bool string(string_t& value) override {
        if (depth_ != 1) return Fail(error_, "deciphered body is not a JSON object");
        // Key has already appended the pair with an empty value, so the last entry is the one this
        // text belongs to.
        fields.back().second = std::move(value);
        return true;
    }
    bool start_object(std::size_t) override {
        if (depth_ == 0) return ++depth_, true;
        if (depth_ == 1 && !fields.empty())
            return Fail(error_, "value of \"" + fields.back().first + "\" is not a string");
        return Fail(error_, "deciphered body is not a JSON object");
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) return Fail(error_, "deciphered body is not a JSON object");
        return NotString();
    }
    bool end_array() override { return false; }  // never reached: arrays are refused at the start
    // The number of fields read so far is the index of the one name allowed next. With two read,
    // only the third name passes; the first name again is reported as a repeat, and other text as
    // "key 3 is not ...". Messages quote the expected names, not the received one.
    bool key(string_t& name) override {
        const auto& names = wire::TelemetryFieldNames();
        const size_t i = fields.size();
        if (i < names.size() && name == names[i]) {
            fields.emplace_back(std::move(name), std::string());
            return true;
        }
        for (size_t j = 0; j < i && j < names.size(); ++j)
            if (name == names[j]) return Fail(error_, "key \"" + std::string(names[j]) + "\" appears twice");
        if (i >= names.size()) return Fail(error_, "record has more than " + std::to_string(names.size()) + " keys");
        return Fail(error_, "key " + std::to_string(i + 1) + " is not \"" + std::string(names[i]) + "\"");
    }
    bool end_object() override {
        const auto& names = wire::TelemetryFieldNames();
        // Key has fixed each name to its position, so the right count alone proves that no field
        // is missing.
        if (fields.size() != names.size())
            return Fail(error_, "record has " + std::to_string(fields.size()) + " keys, expected " +
                                    std::to_string(names.size()));
        complete = true;
        --depth_;
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        // The parser's own message quotes the bytes it read; the position alone says enough.
        return Fail(error_, "deciphered body is not JSON (wrong key?) near byte " + std::to_string(position));
    }

private:
    bool NotString() {
        if (depth_ == 0) return Fail(error_, "deciphered body is not a JSON object");
        return Fail(error_, "value of \"" + fields.back().first + "\" is not a string");
    }
    std::string* error_;
    // 0 outside the record, 1 inside it; a nested object or array is refused before it could go
    // deeper.
    int depth_ = 0;
};

}  // namespace

std::optional<EventFields> DecodeEventBody(std::string_view body, std::string_view key, std::string* error) {
    if (body.empty()) return Fail(error, "body is empty"), std::nullopt;
    if (key.empty()) return Fail(error, "no cipher key"), std::nullopt;
    auto text = wire::Decrypt(body, key);
    if (!text) return Fail(error, "body is not Base64"), std::nullopt;
    return ReadEventRecord(*text, error);
}

std::optional<EventFields> ReadEventRecord(std::string_view text, std::string* error) {
    // The JSON parser skips a byte order mark silently, so it has to be caught here.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        return Fail(error, "deciphered body starts with a byte order mark"), std::nullopt;
    // Whitespace between tokens never reaches the handlers, so compactness is checked on the text
    // itself.
    if (!JsonIsCompact(text)) return Fail(error, "deciphered body is not compact JSON"), std::nullopt;
    std::string reason;
    RecordReader reader(&reason);
    const bool parsed = nlohmann::json::sax_parse(text, &reader);
    // Both tests count: text after the closing brace fails the parse when complete is already
    // true.
    if (!parsed || !reader.complete) {
        if (reason.empty()) reason = "deciphered body is not a complete record";
        return Fail(error, std::move(reason)), std::nullopt;
    }
    return std::move(reader.fields);
}

}  // namespace services
