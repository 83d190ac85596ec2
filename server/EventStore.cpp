// SQLite storage of statistics events. Each insert is its own transaction, so an event that was
// answered "OK" is on disk (WAL, synchronous=NORMAL) before the answer leaves.
#include "server/EventStore.h"

#include <sqlite3.h>

#include <cmath>
#include <ctime>

#include <nlohmann/json.hpp>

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
    if (sqlite3_open_v2(path.c_str(), &store->db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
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
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buffer;
}

long long EventStore::Insert(double receivedAt, const std::string& remoteAddr,
                             const std::string& rawBody,
                             const std::vector<std::pair<std::string, std::string>>& fields,
                             std::string* error) {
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
    if (sqlite3_step(st) == SQLITE_DONE)
        id = sqlite3_last_insert_rowid(db_);
    else if (error)
        *error = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    return id;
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
    auto text = [&](int column) {
        const unsigned char* p = sqlite3_column_text(st, column);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<size_t>(sqlite3_column_bytes(st, column)))
                 : std::string();
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        StoredEvent e;
        e.id = sqlite3_column_int64(st, 0);
        e.receivedAt = sqlite3_column_double(st, 1);
        e.receivedText = text(2);
        e.remoteAddr = text(3);
        e.rawBody = text(4);
        e.fieldsJson = text(5);
        auto doc = nlohmann::ordered_json::parse(e.fieldsJson, nullptr, false);
        if (doc.is_object())
            for (auto it = doc.begin(); it != doc.end(); ++it)
                e.fields.emplace_back(it.key(), it.value().is_string() ? it.value().get<std::string>()
                                                                       : it.value().dump());
        out.push_back(std::move(e));
    }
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
