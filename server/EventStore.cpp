// SQLite storage of statistics events. Each insert is its own transaction, so an event that was
// answered "OK" is on disk (WAL, synchronous=NORMAL) before the answer leaves.
#include "server/EventStore.h"

#include <sqlite3.h>

#include <cmath>
#include <ctime>

#include <nlohmann/json.hpp>

#include "wire/Wire.h"

namespace services {

std::string StoredEvent::Field(const std::string& name) const {
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return {};
}

EventStore::~EventStore() {
    if (db_) sqlite3_close(db_);
}

std::unique_ptr<EventStore> EventStore::Open(const std::string& path, std::string* error) {
    std::unique_ptr<EventStore> store(new EventStore);
    if (sqlite3_open_v2(path.c_str(), &store->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error) *error = "cannot open " + path + ": " + sqlite3_errmsg(store->db_);
        return nullptr;
    }
    sqlite3_busy_timeout(store->db_, 5000);
    const char* schema =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS events("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " received_at REAL NOT NULL,"
        " received_text TEXT NOT NULL,"
        " remote_addr TEXT NOT NULL,"
        " raw_body TEXT NOT NULL,"
        " fields TEXT NOT NULL,"
        " olay TEXT, paket_adi TEXT, cihaz_kimligi TEXT, ulke TEXT);"
        "CREATE INDEX IF NOT EXISTS events_received ON events(received_at);";
    char* message = nullptr;
    if (sqlite3_exec(store->db_, schema, nullptr, nullptr, &message) != SQLITE_OK) {
        if (error) *error = "cannot prepare " + path + ": " + (message ? message : "?");
        sqlite3_free(message);
        return nullptr;
    }
    return store;
}

std::string EventStore::FormatTime(double unixSeconds) {
    time_t whole = static_cast<time_t>(std::floor(unixSeconds));
    int millis = static_cast<int>((unixSeconds - std::floor(unixSeconds)) * 1000);
    std::tm tm{};
    gmtime_r(&whole, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buffer;
}

long long EventStore::Insert(double receivedAt, const std::string& remoteAddr, const std::string& rawBody,
                             const std::vector<std::pair<std::string, std::string>>& fields, std::string* error) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    std::string olay, paket, cihaz, ulke;
    for (const auto& [key, value] : fields) {
        doc[key] = value;
        if (key == "olay") olay = value;
        if (key == "paket_adi") paket = value;
        if (key == "cihaz_kimligi") cihaz = value;
        if (key == "ulke") ulke = value;
    }
    const std::string fieldsJson = doc.dump();
    const std::string when = FormatTime(receivedAt);

    std::lock_guard<std::mutex> lock(mutex_);
    sqlite3_stmt* st = nullptr;
    const char* sql =
        "INSERT INTO events(received_at, received_text, remote_addr, raw_body, fields, olay,"
        " paket_adi, cihaz_kimligi, ulke) VALUES(?,?,?,?,?,?,?,?,?)";
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
        if (error) *error = sqlite3_errmsg(db_);
        return -1;
    }
    sqlite3_bind_double(st, 1, receivedAt);
    const std::string* texts[] = {&when, &remoteAddr, &rawBody, &fieldsJson, &olay, &paket, &cihaz, &ulke};
    for (int i = 0; i < 8; ++i)
        sqlite3_bind_text(st, i + 2, texts[i]->data(), static_cast<int>(texts[i]->size()), SQLITE_TRANSIENT);
    long long id = -1;
    if (sqlite3_step(st) == SQLITE_DONE) id = sqlite3_last_insert_rowid(db_);
    else if (error) *error = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    return id;
}

namespace {

std::string Text(sqlite3_stmt* st, int column) {
    const unsigned char* p = sqlite3_column_text(st, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st, column)))
             : std::string();
}

// Rows of (id, received_at, received_text, remote_addr, raw_body, fields).
void ReadRows(sqlite3_stmt* st, std::vector<StoredEvent>& out) {
    while (sqlite3_step(st) == SQLITE_ROW) {
        StoredEvent e;
        e.id = sqlite3_column_int64(st, 0);
        e.receivedAt = sqlite3_column_double(st, 1);
        e.receivedText = Text(st, 2);
        e.remoteAddr = Text(st, 3);
        e.rawBody = Text(st, 4);
        e.fieldsJson = Text(st, 5);
        auto doc = nlohmann::ordered_json::parse(e.fieldsJson, nullptr, false);
        if (doc.is_object())
            for (auto it = doc.begin(); it != doc.end(); ++it)
                e.fields.emplace_back(it.key(),
                                      it.value().is_string() ? it.value().get<std::string>() : it.value().dump());
        out.push_back(std::move(e));
    }
}

const char kView[] =
    " WHERE received_at >= ?1 AND (?2 <= 0 OR received_at < ?2) AND (?3 = '' OR instr(olay, ?3) > 0)"
    " AND (?5 = '' OR cihaz_kimligi = ?5)";

// The matches as a table m(i, text, prefix) whose values are bound from ?6 on.
std::string MatchTable(size_t count) {
    std::string sql = "m(i, text, prefix) AS (VALUES ";
    for (size_t i = 0; i < count; ++i)
        sql += (i ? ", (" : "(") + std::to_string(i) + ", ?" + std::to_string(6 + 2 * i) + ", ?" +
               std::to_string(7 + 2 * i) + ")";
    return sql + ")";
}

const char kMatchOn[] = " ON olay = m.text OR (m.prefix = 1 AND substr(olay, 1, length(m.text)) = m.text)";

std::string CsvCell(const std::string& value) {
    // A spreadsheet runs a cell that starts with one of these as a formula: a quote in front
    // makes it text.
    const bool formula = !value.empty() && std::string_view("=+-@\t\r").find(value[0]) != std::string_view::npos;
    if (!formula && value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = formula ? "\"'" : "\"";
    for (char c : value) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

std::string EventJsonLine(const StoredEvent& e) {
    nlohmann::ordered_json line = {{"id", e.id}, {"received", e.receivedText}, {"remote", e.remoteAddr}};
    line["fields"] = nlohmann::ordered_json::parse(e.fieldsJson, nullptr, false);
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

sqlite3_stmt* EventStore::Prepare(const char* sql, const EventQuery& q, const std::vector<NameMatch>& matches) const {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return nullptr;
    sqlite3_bind_double(st, 1, q.since);
    sqlite3_bind_double(st, 2, q.until);
    sqlite3_bind_text(st, 3, q.name.data(), static_cast<int>(q.name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 4, static_cast<sqlite3_int64>(q.limit));
    sqlite3_bind_text(st, 5, q.device.data(), static_cast<int>(q.device.size()), SQLITE_TRANSIENT);
    for (size_t i = 0; i < matches.size(); ++i) {
        const int at = static_cast<int>(6 + 2 * i);
        sqlite3_bind_text(st, at, matches[i].text.data(), static_cast<int>(matches[i].text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, at + 1, matches[i].prefix ? 1 : 0);
    }
    return st;
}

std::vector<StoredEvent> EventStore::Find(const EventQuery& q) const {
    std::vector<StoredEvent> out;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string sql =
        std::string("SELECT id, received_at, received_text, remote_addr, raw_body, fields FROM events") + kView +
        " ORDER BY id DESC LIMIT ?4";
    if (sqlite3_stmt* st = Prepare(sql.c_str(), q)) {
        ReadRows(st, out);
        sqlite3_finalize(st);
    }
    return out;
}

std::vector<std::pair<std::string, long long>> EventStore::CountByName(const EventQuery& q) const {
    std::vector<std::pair<std::string, long long>> out;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string sql = std::string("SELECT COALESCE(olay, ''), COUNT(*) FROM events") + kView +
                            " GROUP BY olay ORDER BY COUNT(*) DESC, olay LIMIT ?4";
    if (sqlite3_stmt* st = Prepare(sql.c_str(), q)) {
        while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(Text(st, 0), sqlite3_column_int64(st, 1));
        sqlite3_finalize(st);
    }
    return out;
}

std::vector<std::pair<long long, long long>> EventStore::CountPerMinute(const EventQuery& q) const {
    std::vector<std::pair<long long, long long>> out;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string sql =
        std::string("SELECT CAST(received_at / 60 AS INTEGER) * 60 AS minute, COUNT(*) FROM events") + kView +
        " GROUP BY minute ORDER BY minute";
    if (sqlite3_stmt* st = Prepare(sql.c_str(), q)) {
        while (sqlite3_step(st) == SQLITE_ROW)
            out.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
        sqlite3_finalize(st);
    }
    return out;
}

std::vector<DeviceSummary> EventStore::Devices(const EventQuery& q) const {
    std::vector<DeviceSummary> out;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string sql =
        std::string(
            "SELECT COALESCE(cihaz_kimligi, ''), COUNT(*),"
            " MAX(CAST(json_extract(fields, '$.oturum') AS INTEGER)),"
            " MAX(CAST(json_extract(fields, '$.gun') AS INTEGER)), MIN(received_at), MAX(received_at)"
            " FROM events") +
        kView + " GROUP BY cihaz_kimligi ORDER BY MAX(received_at) DESC LIMIT ?4";
    if (sqlite3_stmt* st = Prepare(sql.c_str(), q)) {
        while (sqlite3_step(st) == SQLITE_ROW)
            out.push_back({Text(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2),
                           sqlite3_column_int64(st, 3), FormatTime(sqlite3_column_double(st, 4)),
                           FormatTime(sqlite3_column_double(st, 5))});
        sqlite3_finalize(st);
    }
    return out;
}

std::vector<RunHits> EventStore::FirstHitPerRun(const EventQuery& q, const std::vector<NameMatch>& matches) const {
    std::vector<RunHits> out;
    if (matches.empty()) return out;
    std::lock_guard<std::mutex> lock(mutex_);
    // ev: the view with each event's run; runs: the newest q.limit runs; hits: their first event per match.
    const std::string sql =
        "WITH " + MatchTable(matches.size()) +
        ", ev AS (SELECT COALESCE(cihaz_kimligi, '') AS device, COALESCE(json_extract(fields, '$.oturum'), '') AS run,"
        " received_at, olay FROM events" +
        kView +
        "), runs AS (SELECT device, run, COUNT(*) AS n, MIN(received_at) AS first, MAX(received_at) AS last FROM ev"
        " GROUP BY device, run ORDER BY last DESC, device, run LIMIT ?4)"
        ", hits AS (SELECT ev.device, ev.run, m.i, MIN(ev.received_at) AS at FROM ev JOIN runs USING (device, run)"
        " JOIN m" +
        kMatchOn +
        " GROUP BY ev.device, ev.run, m.i)"
        " SELECT runs.device, runs.run, runs.n, runs.first, runs.last, hits.i, hits.at FROM runs"
        " LEFT JOIN hits USING (device, run) ORDER BY runs.last DESC, runs.device, runs.run, hits.i";
    if (sqlite3_stmt* st = Prepare(sql.c_str(), q, matches)) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string device = Text(st, 0), run = Text(st, 1);
            if (out.empty() || out.back().device != device || out.back().run != run)
                out.push_back({device,
                               run,
                               sqlite3_column_int64(st, 2),
                               sqlite3_column_double(st, 3),
                               sqlite3_column_double(st, 4),
                               {}});
            if (sqlite3_column_type(st, 5) != SQLITE_NULL)
                out.back().firstHit.emplace_back(static_cast<size_t>(sqlite3_column_int64(st, 5)),
                                                 sqlite3_column_double(st, 6));
        }
        sqlite3_finalize(st);
    }
    return out;
}

std::vector<long long> EventStore::CountMatches(const EventQuery& q, const std::vector<NameMatch>& matches) const {
    std::vector<long long> out(matches.size(), 0);
    if (matches.empty()) return out;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string sql = "WITH " + MatchTable(matches.size()) + " SELECT m.i, COUNT(*) FROM events JOIN m" +
                            kMatchOn + kView + " GROUP BY m.i";
    if (sqlite3_stmt* st = Prepare(sql.c_str(), q, matches)) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto i = static_cast<size_t>(sqlite3_column_int64(st, 0));
            if (i < out.size()) out[i] = sqlite3_column_int64(st, 1);
        }
        sqlite3_finalize(st);
    }
    return out;
}

std::vector<StoredEvent> EventStore::Query(double sinceUnix) const {
    std::vector<StoredEvent> out;
    std::lock_guard<std::mutex> lock(mutex_);
    sqlite3_stmt* st = nullptr;
    const char* sql =
        "SELECT id, received_at, received_text, remote_addr, raw_body, fields FROM events"
        " WHERE received_at >= ? ORDER BY id";
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return out;
    sqlite3_bind_double(st, 1, sinceUnix);
    ReadRows(st, out);
    sqlite3_finalize(st);
    return out;
}

size_t EventStore::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    sqlite3_stmt* st = nullptr;
    size_t n = 0;
    if (sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM events", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = static_cast<size_t>(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return n;
}

}  // namespace services
