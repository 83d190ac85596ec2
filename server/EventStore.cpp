// What both event stores share: the event's text forms (JSON line, CSV), times, the canonical
// record text, and the choice of store by its address.
#include "server/EventStore.h"

#include <cmath>
#include <ctime>

#include <nlohmann/json.hpp>

#include "server/ClickHouseEventStore.h"
#include "server/SqliteEventStore.h"
#include "wire/Wire.h"

namespace services {

// Gives stored events their text forms and picks the store that holds them. CompleteEvent derives
// the time text and the JSON from an event's raw columns, and the line writers rely on it:
// EventJsonLine reads fieldsJson, while EventCsvLine looks up each column here. A missing field
// therefore prints as an empty cell, the same as an empty value.
std::string StoredEvent::Field(const std::string& name) const {
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return {};
}

std::unique_ptr<EventStore> EventStore::Open(const std::string& where, std::string* error,
                                             const std::string& cipherKey) {
    // Text without this exact prefix is taken as a SQLite path, and only that store receives the
    // cipher key.
    if (where.rfind("clickhouse://", 0) == 0) return OpenClickHouseStore(where, error);
    return OpenSqliteStore(where, error, cipherKey);
}

// Each page starts after the last id of the one before, and only an empty page ends the loop: 2500
// events take four calls (1000, 1000, 500, 0).
std::vector<StoredEvent> EventStore::Query(double sinceUnix) const {
    std::vector<StoredEvent> out;
    long long after = 0;
    for (;;) {
        auto page = Page(sinceUnix, after, 1000);
        if (page.empty()) return out;
        after = page.back().id;
        for (auto& e : page) out.push_back(std::move(e));
    }
}

std::string EventStore::FormatTime(double unixSeconds) {
    time_t whole = static_cast<time_t>(std::floor(unixSeconds));
    // Flooring keeps the fraction at or above zero before 1970 too: -0.25 gives second -1 and 750
    // ms. Cutting instead of rounding avoids a four-digit 1000.
    int millis = static_cast<int>((unixSeconds - std::floor(unixSeconds)) * 1000);
    std::tm tm{};
    gmtime_r(&whole, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buffer;
}

namespace {

std::string CsvCell(const std::string& value) {
    // A spreadsheet runs a cell that starts with one of these as a formula: a quote in front
    // makes it text.
    const bool formula = !value.empty() && std::string_view("=+-@\t\r").find(value[0]) != std::string_view::npos;
    if (!formula && value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = formula ? "\"'" : "\"";
    // Inner quotes are doubled: a"b becomes "a""b", and =1+1 becomes "'=1+1".
    for (char c : value) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

std::string EventJsonLine(const StoredEvent& e) {
    nlohmann::ordered_json line = {{"id", e.id}, {"received", e.receivedText}, {"remote", e.remoteAddr}};
    // Parsed back so the record nests as an object instead of an escaped string.
    line["fields"] = nlohmann::ordered_json::parse(e.fieldsJson, nullptr, false);
    // Invalid UTF-8 is replaced, as dump would throw on it by default.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string EventCsvHeader() {
    std::string out = "id,received,remote";
    for (auto name : wire::TelemetryFieldNames()) out += "," + std::string(name);
    return out;
}

std::string EventCsvLine(const StoredEvent& e) {
    std::string out = std::to_string(e.id) + "," + e.receivedText + "," + CsvCell(e.remoteAddr);
    for (auto name : wire::TelemetryFieldNames()) out += "," + CsvCell(e.Field(std::string(name)));
    return out;
}

std::string CanonicalRecordText(const EventFields& fields) {
    // Starting from an object makes an empty list print as {} and not null.
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const auto& [key, value] : fields) doc[key] = value;
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void CompleteEvent(StoredEvent& e) {
    e.receivedText = EventStore::FormatTime(e.receivedAt);
    e.fieldsJson = CanonicalRecordText(e.fields);
    // Must follow the line above, whose result is the fallback.
    if (e.recordText.empty()) e.recordText = e.fieldsJson;
}

}  // namespace services
