// Record <-> JSON mapping for plain records of string fields. A record lists its fields once,
// in declaration order, with a Fields function:
//     template <class V> void Fields(V& v) { v("country", country); v("city", city); }
// ToCompactJson writes them in that order; FromJson fills the fields whose members it finds.
// Only string fields; nested records and arrays are not mapped.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Appends s as a quoted JSON string: '"', '\' and control characters escaped, other bytes
// (UTF-8 letters included) kept as they are; byte sequences that are not UTF-8 become U+FFFD
// so the output is always valid JSON in UTF-8.
void AppendJsonString(std::string& out, std::string_view s);
std::string JsonQuote(std::string_view s);

namespace json_detail {

struct FieldWriter {
    std::string& out;
    bool first = true;
    void operator()(const char* name, const std::string& value) {
        if (!first) out += ',';
        first = false;
        AppendJsonString(out, name);
        out += ':';
        AppendJsonString(out, value);
    }
};

struct FieldNames {
    std::vector<std::string> names;
    void operator()(const char* name, const std::string&) { names.emplace_back(name); }
};

// Values for the record's fields, taken from a parsed object; false when the text is no object.
struct ObjectMembers {
    std::vector<std::pair<std::string, std::string>> members;  // scalar members only
    const std::string* Find(std::string_view key) const;
};
bool ReadObjectMembers(std::string_view text, ObjectMembers& out, std::string* error);

struct FieldReader {
    const ObjectMembers& source;
    void operator()(const char* name, std::string& value) {
        if (const std::string* found = source.Find(name)) value = *found;
    }
};

}  // namespace json_detail

// {"a":"x","b":"y"}: every field, in declaration order, no blanks.
template <class Record>
std::string ToCompactJson(const Record& record) {
    std::string out;
    out.reserve(1024);  // telemetry records are under 1 KB: one allocation
    out += '{';
    json_detail::FieldWriter writer{out};
    // Fields is written once for reading and writing; the writer only reads.
    const_cast<Record&>(record).Fields(writer);
    out += '}';
    return out;
}

template <class Record>
std::vector<std::string> FieldNamesOf() {
    Record record{};
    json_detail::FieldNames names;
    record.Fields(names);
    return std::move(names.names);
}

// Fills the fields named by members of a JSON object. Strings are taken as they are, numbers
// and booleans as their text; null, arrays, objects and absent members leave the field as it
// was, and other members are ignored. Returns false (record untouched, *error set) when the text
// is not a JSON object.
template <class Record>
bool FromJson(std::string_view text, Record& record, std::string* error = nullptr) {
    json_detail::ObjectMembers members;
    if (!json_detail::ReadObjectMembers(text, members, error)) return false;
    json_detail::FieldReader reader{members};
    record.Fields(reader);
    return true;
}

}  // namespace engine
