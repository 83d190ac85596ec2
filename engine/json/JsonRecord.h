// Record <-> JSON mapping for plain records of string fields. A record lists its fields once,
// in declaration order, with a Fields function:
//     template <class V> void Fields(V& v) { v("country", country); v("city", city); }
// ToCompactJson writes them in that order; FromJson fills the fields whose members it finds.
// Only string fields; nested records and arrays are not mapped.
#pragma once
#include <cstring>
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

// What goes before each value: `{"name":` for the first field, `,"name":` for the others.
// Field names are literals, so they are quoted once per record type and matched by address.
struct FieldPrefix {
    const char* name;
    std::string text;
};
struct FieldPrefixes {
    std::vector<FieldPrefix> list;
    size_t bytes = 0;  // all prefix texts together
    void operator()(const char* name, const std::string& value);
};

// Copies s to `to` and returns the end of the copy when every byte of s goes into a JSON string
// as it is (no escape, no replacement); nullptr otherwise, with `to` partly written.
char* CopyPlainJsonText(char* to, std::string_view s);

// First pass of the usual case: the output size when no value needs escapes.
struct FieldSizer {
    const std::vector<FieldPrefix>& prefixes;
    size_t bytes = 0;
    size_t index = 0;
    bool plain = true;
    void operator()(const char* name, const std::string& value) {
        if (!plain) return;
        if (index >= prefixes.size() || prefixes[index].name != name) {
            plain = false;
            return;
        }
        bytes += prefixes[index++].text.size() + value.size() + 2;
    }
};

// Second pass: straight copies into the sized buffer. Stops (ok false) at a value that needs
// escapes, or anything that differs from the first pass rather than write past the end.
struct PlainFieldWriter {
    char* at;
    char* end;
    const std::vector<FieldPrefix>& prefixes;
    size_t index = 0;
    bool ok = true;
    void operator()(const char* name, const std::string& value) {
        if (!ok) return;
        if (index >= prefixes.size() || prefixes[index].name != name) {
            ok = false;
            return;
        }
        const std::string& prefix = prefixes[index++].text;
        if (static_cast<size_t>(end - at) < prefix.size() + value.size() + 2) {
            ok = false;
            return;
        }
        std::memcpy(at, prefix.data(), prefix.size());
        at += prefix.size();
        *at++ = '"';
        at = CopyPlainJsonText(at, value);
        if (!at) {
            ok = false;
            return;
        }
        *at++ = '"';
    }
};

struct FieldWriter {
    std::string& out;
    const std::vector<FieldPrefix>& prefixes;
    size_t index = 0;
    void operator()(const char* name, const std::string& value) {
        if (index < prefixes.size() && prefixes[index].name == name) {
            out += prefixes[index].text;
        } else {  // a Fields that visits differently from the first time: quote the name now
            out += index == 0 ? '{' : ',';
            AppendJsonString(out, name);
            out += ':';
        }
        ++index;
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
// The same into `out`, replacing what it held; a caller serialising often keeps one buffer.
template <class Record> void WriteCompactJson(const Record& record, std::string& out) {
    // Fields is written once for reading and writing; these visitors only read.
    auto& fields = const_cast<Record&>(record);
    static const json_detail::FieldPrefixes prefixes = [] {
        Record blank{};
        json_detail::FieldPrefixes collect;
        blank.Fields(collect);
        return collect;
    }();
    json_detail::FieldSizer sizer{prefixes.list};
    fields.Fields(sizer);
    out.clear();
    if (sizer.plain && sizer.index > 0) {
        out.resize(sizer.bytes + 1);
        json_detail::PlainFieldWriter writer{out.data(), out.data() + out.size(), prefixes.list};
        fields.Fields(writer);
        if (writer.ok && writer.at + 1 == writer.end) {
            *writer.at = '}';
            return;
        }
        out.clear();
    }
    out.reserve(prefixes.bytes + 1024);
    json_detail::FieldWriter writer{out, prefixes.list};
    fields.Fields(writer);
    if (writer.index == 0) out += '{';
    out += '}';
}

template <class Record> std::string ToCompactJson(const Record& record) {
    std::string out;
    WriteCompactJson(record, out);
    return out;
}

template <class Record> std::vector<std::string> FieldNamesOf() {
    Record record{};
    json_detail::FieldNames names;
    record.Fields(names);
    return std::move(names.names);
}

// Fills the fields named by members of a JSON object. Strings are taken as they are, numbers
// and booleans as their text; null, arrays, objects and absent members leave the field as it
// was, and other members are ignored. Returns false (record untouched, *error set) when the text
// is not a JSON object.
template <class Record> bool FromJson(std::string_view text, Record& record, std::string* error = nullptr) {
    json_detail::ObjectMembers members;
    if (!json_detail::ReadObjectMembers(text, members, error)) return false;
    json_detail::FieldReader reader{members};
    record.Fields(reader);
    return true;
}

}  // namespace engine
