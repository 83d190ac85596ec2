// SQLite event store. Writes go through GroupCommit: one BEGIN IMMEDIATE transaction per batch,
// each caller answered after COMMIT, so an event answered "OK" is on disk (WAL,
// synchronous=NORMAL). Reads use a second connection, so the dashboard never waits for a batch.
#include "server/SqliteEventStore.h"

#include <sqlite3.h>

#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/GroupCommit.h"
#include "wire/Wire.h"

namespace services {

namespace {

// Stored as the file's user_version in the same transaction that builds the table. Prepare creates
// the table when the stored number is lower and refuses the file when it is higher, so a change of
// columns needs a higher number and a way to carry existing files over.
constexpr int kSchemaVersion = 2;
constexpr size_t kMaxBatch = 2048;

// The field columns in wire order; a field column has no declared type, so each value keeps the
// type it was bound with (whole numbers as integers, the rest as text) and reads back as sent.
std::string FieldColumns() {
    // Used by both InsertSql and EventColumns, so the bind positions in BindEvent and the read
    // positions in ReadEvent follow the order of TelemetryFieldNames().
    std::string out;
    for (auto name : wire::TelemetryFieldNames())
        out += std::string(out.empty() ? "" : ", ") + "\"" + std::string(name) + "\"";
    return out;
}

// Convert builds the same layout under a temporary name, so new and converted files end up alike.
// Because id is an INTEGER PRIMARY KEY, binding NULL to it makes SQLite choose the id, while
// Convert binds the old one.
std::string CreateTable(const std::string& name) {
    std::string sql =
        "CREATE TABLE " + name + "(id INTEGER PRIMARY KEY, received_at REAL NOT NULL, remote_addr TEXT NOT NULL";
    for (auto field : wire::TelemetryFieldNames()) sql += ", \"" + std::string(field) + "\"";
    // record_text: only when the posted text differs from the canonical one; idem: the client's key.
    return sql + ", record_text TEXT, idem TEXT)";
}

// The unique index is what turns a repeated key into an ignored insert in Write. It leaves out
// rows without a key, and the lookup by idem can still use it, since an equality test rules out
// NULL.
const char kIndexes[] =
    "CREATE INDEX IF NOT EXISTS events_received ON events(received_at);"
    "CREATE UNIQUE INDEX IF NOT EXISTS events_idem ON events(idem) WHERE idem IS NOT NULL;";

// The counters and times of the record. Names and identifiers stay text whatever they look like,
// so that comparing them with a text never meets an integer.
bool IsCounterField(std::string_view name) {
    // A column without a declared type does not convert on comparison: integer 5 is not equal to
    // text '5'. That keeps olay and cihaz_kimligi off this list, as kView and kMatchOn compare
    // them with bound text. oturum and gun are on it, so the queries cast them.
    static const std::string_view counters[] = {"ilk_giris",
                                                "reklam_yuzdesi",
                                                "reklam_suresi",
                                                "uygulama_saniyesi",
                                                "unity_editor",
                                                "oturum",
                                                "screen_width",
                                                "screen_height",
                                                "toplam_oynama_suresi",
                                                "gun",
                                                "cihaz_tarih",
                                                "toplam_gunluk_oynama_suresi"};
    for (auto c : counters)
        if (c == name) return true;
    return false;
}

// A canonical whole number ("0", "-12", at most 18 digits) is stored as an integer: it reads back
// as the same text, in fewer bytes. Anything else ("007", "1.5", "-0") stays text.
bool IsCanonicalInteger(const std::string& v) {
    size_t i = v.size() > 1 && v[0] == '-' ? 1 : 0;
    // Eighteen digits fit a 64-bit integer, whose limit is about 9.22e18, so std::stoll in
    // BindEvent cannot overflow. The first test rejects empty input; a lone "-" passes it and
    // fails the digit loop.
    if (v.size() == i || v.size() - i > 18) return false;
    if (v[i] == '0') return v.size() == 1;
    for (size_t j = i; j < v.size(); ++j)
        if (v[j] < '0' || v[j] > '9') return false;
    return true;
}

// Converts integers to text, so a counter stored as 12 comes back as "12", and turns NULL into an
// empty string. The text call must come before the byte count, which then measures the converted
// value; using that count also keeps embedded NUL bytes.
std::string Text(sqlite3_stmt* st, int column) {
    const unsigned char* p = sqlite3_column_text(st, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st, column)))
             : std::string();
}

bool Exec(sqlite3* db, const std::string& sql, std::string* error) {
    // SQLite allocates the message, so it is copied before being freed; it may be null, hence the
    // fallback. A list of statements stops at the first failure and leaves an opened transaction
    // open, so callers have to roll back.
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    if (error) *error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

int SchemaVersion(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return version;
}

bool HasOldTable(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info('events') WHERE name = 'raw_body'", -1, &st, nullptr) ==
        SQLITE_OK)
        found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

// Binds an event's values from ?2 on, in table order after id (received_at ... idem).
void BindEvent(sqlite3_stmt* st, const NewEvent& e, bool keepText) {
    sqlite3_bind_double(st, 2, e.receivedAt);
    sqlite3_bind_text(st, 3, e.remoteAddr.data(), static_cast<int>(e.remoteAddr.size()), SQLITE_STATIC);
    const auto& names = wire::TelemetryFieldNames();
    for (size_t i = 0; i < names.size(); ++i) {
        // With 32 fields they take ?4 to ?35, record_text ?36 and idem ?37. These positions must
        // agree with InsertSql. The caller binds ?1, the id.
        const int at = static_cast<int>(4 + i);
        const std::string* value = nullptr;
        // Fields that arrive in wire order are found at their own index without a search.
        // Otherwise the loop below takes the first field of that name; a field whose name is not
        // in the wire list gets no column.
        if (i < e.fields.size() && e.fields[i].first == names[i]) value = &e.fields[i].second;
        for (size_t j = 0; !value && j < e.fields.size(); ++j)
            if (e.fields[j].first == names[i]) value = &e.fields[j].second;
        // A missing field is stored as empty text, not NULL, so it reads back the same as a field
        // sent empty. The pointers bound as SQLITE_STATIC are not copied, so the event must stay
        // alive and unchanged until the statement has been stepped.
        if (!value) sqlite3_bind_text(st, at, "", 0, SQLITE_STATIC);
        else if (IsCounterField(names[i]) && IsCanonicalInteger(*value)) sqlite3_bind_int64(st, at, std::stoll(*value));
        else sqlite3_bind_text(st, at, value->data(), static_cast<int>(value->size()), SQLITE_STATIC);
    }
    const int textAt = static_cast<int>(4 + names.size());
    // NULL here means the posted text equals the canonical one, so it need not be stored twice.
    if (!keepText) sqlite3_bind_null(st, textAt);
    else sqlite3_bind_text(st, textAt, e.recordText.data(), static_cast<int>(e.recordText.size()), SQLITE_TRANSIENT);
    // An event without a key gets NULL, which the unique index skips, so any number of such events
    // can be stored.
    if (e.key.empty()) sqlite3_bind_null(st, textAt + 1);
    else sqlite3_bind_text(st, textAt + 1, e.key.data(), static_cast<int>(e.key.size()), SQLITE_STATIC);
}

std::string InsertSql(const std::string& table, const char* verb) {
    std::string sql = std::string(verb) + " INTO " + table + "(id, received_at, remote_addr, " + FieldColumns() +
                      ", record_text, idem) VALUES(?1";
    // The four extra values are received_at, remote_addr, record_text and idem. Together with ?1
    // for the id, 32 fields give ?1 to ?37.
    for (size_t i = 0; i < wire::kTelemetryFieldCount + 4; ++i) sql += ", ?" + std::to_string(i + 2);
    return sql + ")";
}

// Columns read back for an event, in the order ReadEvent expects.
std::string EventColumns() { return "id, received_at, remote_addr, record_text, " + FieldColumns(); }

// Expects a statement standing on a row selected with EventColumns(), where record_text precedes
// the fields, unlike the table order. CompleteEvent runs last, when the fields and the record text
// are in place.
StoredEvent ReadEvent(sqlite3_stmt* st) {
    StoredEvent e;
    e.id = sqlite3_column_int64(st, 0);
    e.receivedAt = sqlite3_column_double(st, 1);
    e.remoteAddr = Text(st, 2);
    e.recordText = Text(st, 3);
    const auto& names = wire::TelemetryFieldNames();
    for (size_t i = 0; i < names.size(); ++i)
        e.fields.emplace_back(std::string(names[i]), Text(st, static_cast<int>(4 + i)));
    CompleteEvent(e);
    return e;
}

// The time range is half-open: with since 100 and until 200, an event at 200 is left out. An until
// of 0 or less, an empty name and an empty device each switch their condition off. The name
// matches anywhere inside olay, the device as a whole. ?4 and ?6 are left to the queries.
const char kView[] =
    " WHERE received_at >= ?1 AND (?2 <= 0 OR received_at < ?2) AND (?3 = '' OR instr(olay, ?3) > 0)"
    " AND (?5 = '' OR cihaz_kimligi = ?5)";

// The matches as a table m(i, text, prefix) whose values are bound from ?7 on.
std::string MatchTable(size_t count) {
    // Each match takes two parameters: match 0 uses ?7 and ?8, match 1 uses ?9 and ?10, the same
    // numbering as in PrepareView. The caller must pass at least one match, since VALUES cannot be
    // empty.
    std::string sql = "m(i, text, prefix) AS (VALUES ";
    for (size_t i = 0; i < count; ++i)
        sql += (i ? ", (" : "(") + std::to_string(i) + ", ?" + std::to_string(7 + 2 * i) + ", ?" +
               std::to_string(8 + 2 * i) + ")";
    return sql + ")";
}

// A prefix is compared through substr and not LIKE, so "_" and "%" in it are plain characters and
// case counts: "level_" matches "level_3" but not "levelX". One event may satisfy several matches
// and then counts for each of them.
const char kMatchOn[] = " ON olay = m.text OR (m.prefix = 1 AND substr(olay, 1, length(m.text)) = m.text)";

// Both connections are opened with SQLITE_OPEN_NOMUTEX, so SQLite does no locking of its own and
// the mutexes here must cover every use: writeLock_ for the writer, *readLock_ for the reader.
// Insert hands its event to the committer, whose batches reach Write; the queries prepare, step
// and finalize their own statements under the read lock.
class SqliteEventStore : public EventStore {
public:
    ~SqliteEventStore() override {
        // The order matters: Write needs insert_ and findKey_, and sqlite3_close refuses a
        // connection that still has unfinalized statements. In memory both pointers name one
        // connection, which must be closed once.
        committer_.reset();  // the last batch is written before the connections close
        if (insert_) sqlite3_finalize(insert_);
        if (findKey_) sqlite3_finalize(findKey_);
        if (reader_ && reader_ != writer_) sqlite3_close(reader_);
        if (writer_) sqlite3_close(writer_);
    }

    bool Open(const std::string& path, std::string* error, const std::string& cipherKey) {
        // SQLite normally hands back a connection even when opening fails. It supplies the error
        // text here, and the destructor closes it.
        if (sqlite3_open_v2(path.c_str(), &writer_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            if (error) *error = "cannot open " + path + ": " + sqlite3_errmsg(writer_);
            return false;
        }
        // A lock held elsewhere, for instance by another process, is waited for up to 5 seconds
        // before a statement fails as busy.
        sqlite3_busy_timeout(writer_, 5000);
        std::string why;
        if (!Exec(writer_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", &why) || !Prepare(cipherKey, &why)) {
            if (error) *error = "cannot prepare " + path + ": " + why;
            return false;
        }
        // A second connection to ":memory:" would see its own empty database, so reads share the
        // writer's connection and must share its lock too. A file gets a read-only connection,
        // opened after Prepare because it can neither create the file nor its table.
        if (path == ":memory:" || path.empty()) {
            reader_ = writer_;
            readLock_ = &writeLock_;
        } else if (sqlite3_open_v2(path.c_str(), &reader_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
                   SQLITE_OK) {
            if (error) *error = "cannot open " + path + " for reading: " + sqlite3_errmsg(reader_);
            return false;
        } else {
            sqlite3_busy_timeout(reader_, 5000);
        }
        // Created last, so no batch can reach Write before the statements and both connections
        // exist. Insert relies on a successful Open, as committer_ is null until then.
        committer_ = std::make_unique<GroupCommit>([this](std::vector<GroupCommit::Slot*>& batch) { Write(batch); },
                                                   kMaxBatch, std::chrono::microseconds(0));
        return true;
    }

    long long Insert(const NewEvent& event, std::string* error) override { return committer_->Submit(event, error); }

    std::vector<StoredEvent> Page(double since, long long afterId, size_t limit) const override {
        std::vector<StoredEvent> out;
        std::lock_guard<std::mutex> lock(*readLock_);
        // Pages run forward by id: passing the last id received as afterId continues without gaps
        // or repeats, even when several events share one time.
        const std::string sql =
            "SELECT " + EventColumns() + " FROM events WHERE id > ?1 AND received_at >= ?2 ORDER BY id LIMIT ?3";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(reader_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return out;
        sqlite3_bind_int64(st, 1, afterId);
        sqlite3_bind_double(st, 2, since);
        sqlite3_bind_int64(st, 3, static_cast<sqlite3_int64>(limit));
        while (sqlite3_step(st) == SQLITE_ROW) out.push_back(ReadEvent(st));
        sqlite3_finalize(st);
        return out;
    }

    // Finds where a full page would end without reading its events. With limit 100 it skips 99
    // matching rows and returns the id of the hundredth; if just 40 rows match, or the limit is 0,
    // it returns 0. The filter and order must stay the same as in Page.
    long long LastIdOfPage(double since, long long afterId, size_t limit) const override {
        std::lock_guard<std::mutex> lock(*readLock_);
        sqlite3_stmt* st = nullptr;
        long long id = 0;
        if (limit == 0 || sqlite3_prepare_v2(reader_,
                                             "SELECT id FROM events WHERE id > ?1 AND received_at >= ?2 ORDER BY id"
                                             " LIMIT 1 OFFSET ?3",
                                             -1, &st, nullptr) != SQLITE_OK)
            return 0;
        sqlite3_bind_int64(st, 1, afterId);
        sqlite3_bind_double(st, 2, since);
        sqlite3_bind_int64(st, 3, static_cast<sqlite3_int64>(limit - 1));
        if (sqlite3_step(st) == SQLITE_ROW) id = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return id;
    }

    std::vector<StoredEvent> Find(const EventQuery& q) const override {
        std::vector<StoredEvent> out;
        std::lock_guard<std::mutex> lock(*readLock_);
        // Runs newest first, the opposite of Page. To go further back, before takes the smallest
        // id already shown; 0 or less starts from the newest event.
        const std::string sql =
            "SELECT " + EventColumns() + " FROM events" + kView + " AND (?6 <= 0 OR id < ?6) ORDER BY id DESC LIMIT ?4";
        if (sqlite3_stmt* st = PrepareView(sql.c_str(), q)) {
            while (sqlite3_step(st) == SQLITE_ROW) out.push_back(ReadEvent(st));
            sqlite3_finalize(st);
        }
        return out;
    }

    std::vector<std::pair<std::string, long long>> CountByName(const EventQuery& q) const override {
        std::vector<std::pair<std::string, long long>> out;
        std::lock_guard<std::mutex> lock(*readLock_);
        // Equal counts are ordered by name, so the cut made by the limit does not vary between
        // calls.
        const std::string sql = std::string("SELECT CAST(olay AS TEXT), COUNT(*) FROM events") + kView +
                                " GROUP BY olay ORDER BY COUNT(*) DESC, CAST(olay AS TEXT) LIMIT ?4";
        if (sqlite3_stmt* st = PrepareView(sql.c_str(), q)) {
            while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(Text(st, 0), sqlite3_column_int64(st, 1));
            sqlite3_finalize(st);
        }
        return out;
    }

    std::vector<std::pair<long long, long long>> CountPerMinute(const EventQuery& q) const override {
        std::vector<std::pair<long long, long long>> out;
        std::lock_guard<std::mutex> lock(*readLock_);
        // Cuts each time down to the start of its minute: 125.5 / 60 is 2.09, cast to 2, times 60
        // gives 120. Minutes without events have no row, and q.limit plays no part here.
        const std::string sql =
            std::string("SELECT CAST(received_at / 60 AS INTEGER) * 60 AS minute, COUNT(*) FROM events") + kView +
            " GROUP BY minute ORDER BY minute";
        if (sqlite3_stmt* st = PrepareView(sql.c_str(), q)) {
            while (sqlite3_step(st) == SQLITE_ROW)
                out.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
            sqlite3_finalize(st);
        }
        return out;
    }

    std::vector<DeviceSummary> Devices(const EventQuery& q) const override {
        std::vector<DeviceSummary> out;
        std::lock_guard<std::mutex> lock(*readLock_);
        // The casts make MAX compare numbers: as text, "9" would beat "10". Text that does not
        // start with a number casts to 0. The limit keeps the devices heard from last.
        const std::string sql = std::string(
                                    "SELECT CAST(cihaz_kimligi AS TEXT), COUNT(*), MAX(CAST(oturum AS INTEGER)),"
                                    " MAX(CAST(gun AS INTEGER)), MIN(received_at), MAX(received_at) FROM events") +
                                kView + " GROUP BY cihaz_kimligi ORDER BY MAX(received_at) DESC LIMIT ?4";
        if (sqlite3_stmt* st = PrepareView(sql.c_str(), q)) {
            while (sqlite3_step(st) == SQLITE_ROW)
                out.push_back({Text(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2),
                               sqlite3_column_int64(st, 3), FormatTime(sqlite3_column_double(st, 4)),
                               FormatTime(sqlite3_column_double(st, 5))});
            sqlite3_finalize(st);
        }
        return out;
    }

    // A run is one pair of cihaz_kimligi and oturum, cast to text so that integer and text values
    // group alike. The limit counts runs, not rows, because it is applied before the hits are
    // joined. The left join keeps a run that has no hit.
    std::vector<RunHits> FirstHitPerRun(const EventQuery& q, const std::vector<NameMatch>& matches) const override {
        std::vector<RunHits> out;
        if (matches.empty()) return out;
        std::lock_guard<std::mutex> lock(*readLock_);
        // ev: the view with each event's run; runs: the newest q.limit runs; hits: their first event per match.
        const std::string sql =
            "WITH " + MatchTable(matches.size()) +
            ", ev AS (SELECT CAST(cihaz_kimligi AS TEXT) AS device, CAST(oturum AS TEXT) AS run, received_at, olay"
            " FROM events" +
            kView +
            "), runs AS (SELECT device, run, COUNT(*) AS n, MIN(received_at) AS first, MAX(received_at) AS last"
            " FROM ev GROUP BY device, run ORDER BY last DESC, device, run LIMIT ?4)"
            ", hits AS (SELECT ev.device, ev.run, m.i, MIN(ev.received_at) AS at FROM ev JOIN runs USING (device, run)"
            " JOIN m" +
            kMatchOn +
            " GROUP BY ev.device, ev.run, m.i)"
            " SELECT runs.device, runs.run, runs.n, runs.first, runs.last, hits.i, hits.at FROM runs"
            " LEFT JOIN hits USING (device, run) ORDER BY runs.last DESC, runs.device, runs.run, hits.i";
        if (sqlite3_stmt* st = PrepareView(sql.c_str(), q, matches)) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const std::string device = Text(st, 0), run = Text(st, 1);
                // The query returns one row per run and match, and its order keeps the rows of a
                // run together, so comparing with the last entry is enough. A run that hit matches
                // 0 and 2 gives two rows but one entry with two hits.
                if (out.empty() || out.back().device != device || out.back().run != run)
                    out.push_back({device,
                                   run,
                                   sqlite3_column_int64(st, 2),
                                   sqlite3_column_double(st, 3),
                                   sqlite3_column_double(st, 4),
                                   {}});
                // NULL marks a run without any hit: it stays in the result with an empty firstHit.
                if (sqlite3_column_type(st, 5) != SQLITE_NULL)
                    out.back().firstHit.emplace_back(static_cast<size_t>(sqlite3_column_int64(st, 5)),
                                                     sqlite3_column_double(st, 6));
            }
            sqlite3_finalize(st);
        }
        return out;
    }

    std::vector<long long> CountMatches(const EventQuery& q, const std::vector<NameMatch>& matches) const override {
        // Sized and zeroed up front because a match without events yields no row. The result lines
        // up with matches by index, also when the query fails.
        std::vector<long long> out(matches.size(), 0);
        if (matches.empty()) return out;
        std::lock_guard<std::mutex> lock(*readLock_);
        const std::string sql = "WITH " + MatchTable(matches.size()) + " SELECT m.i, COUNT(*) FROM events JOIN m" +
                                kMatchOn + kView + " GROUP BY m.i";
        if (sqlite3_stmt* st = PrepareView(sql.c_str(), q, matches)) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const auto i = static_cast<size_t>(sqlite3_column_int64(st, 0));
                if (i < out.size()) out[i] = sqlite3_column_int64(st, 1);
            }
            sqlite3_finalize(st);
        }
        return out;
    }

    size_t Count() const override {
        std::lock_guard<std::mutex> lock(*readLock_);
        sqlite3_stmt* st = nullptr;
        size_t n = 0;
        if (sqlite3_prepare_v2(reader_, "SELECT COUNT(*) FROM events", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = static_cast<size_t>(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        return n;
    }

private:
    // Creates the table, or converts an older one, and prepares the insert statements.
    bool Prepare(const std::string& cipherKey, std::string* error) {
        // Conversion comes first: it stores the current version, so the creation step below is
        // skipped for a converted file.
        if (HasOldTable(writer_) && !Convert(cipherKey, error)) return false;
        // Table, indexes and version number commit together, so a failure part-way leaves no table
        // without its version. The rollback passes no error pointer, which preserves the first
        // message.
        if (SchemaVersion(writer_) < kSchemaVersion &&
            !Exec(writer_,
                  "BEGIN IMMEDIATE;" + CreateTable("events") + ";" + kIndexes +
                      "PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT;",
                  error)) {
            Exec(writer_, "ROLLBACK", nullptr);
            return false;
        }
        if (SchemaVersion(writer_) > kSchemaVersion) {
            if (error) *error = "the database was written by a newer version";
            return false;
        }
        // OR IGNORE makes a repeated key a normal outcome with no row changed, which Write
        // detects, instead of an error that would fail the whole batch.
        const std::string insert = InsertSql("events", "INSERT OR IGNORE");
        if (sqlite3_prepare_v2(writer_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(writer_, "SELECT id FROM events WHERE idem = ?1", -1, &findKey_, nullptr) != SQLITE_OK) {
            if (error) *error = sqlite3_errmsg(writer_);
            return false;
        }
        return true;
    }

    // The older table kept each raw body beside its fields as JSON. Every row moves, with its id, into
    // the typed table in one transaction; its exact text comes from the body when the key reads it.
    bool Convert(const std::string& cipherKey, std::string* error) {
        // Checked before anything is written, so a refused file keeps its old table.
        if (cipherKey.empty()) {
            if (error) *error = "an older event table needs the cipher key to be converted";
            return false;
        }
        if (!Exec(writer_, "BEGIN IMMEDIATE; DROP TABLE IF EXISTS events_typed; " + CreateTable("events_typed"), error))
            return false;
        sqlite3_stmt* read = nullptr;
        sqlite3_stmt* write = nullptr;
        const std::string insert = InsertSql("events_typed", "INSERT");
        bool ok = sqlite3_prepare_v2(writer_, "SELECT id, received_at, remote_addr, raw_body, fields FROM events", -1,
                                     &read, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(writer_, insert.c_str(), -1, &write, nullptr) == SQLITE_OK;
        while (ok && sqlite3_step(read) == SQLITE_ROW) {
            NewEvent e;
            e.receivedAt = sqlite3_column_double(read, 1);
            e.remoteAddr = Text(read, 2);
            auto doc = nlohmann::ordered_json::parse(Text(read, 4), nullptr, false);
            // Values that are not strings are kept as their JSON text, so the number 5 becomes "5"
            // and BindEvent can treat all fields alike.
            if (doc.is_object())
                for (auto it = doc.begin(); it != doc.end(); ++it)
                    e.fields.emplace_back(it.key(),
                                          it.value().is_string() ? it.value().get<std::string>() : it.value().dump());
            // The decrypted text is kept when it parses to the same JSON as the stored fields.
            // Otherwise recordText stays empty, record_text becomes NULL and the row moves with
            // its fields alone.
            if (auto text = wire::Decrypt(Text(read, 3), cipherKey)) {
                auto sent = nlohmann::ordered_json::parse(*text, nullptr, false);
                if (sent == doc) e.recordText = *text;  // the key reads it: keep its exact text
            }
            sqlite3_reset(write);
            // Keeping the old id preserves the order and any position a reader holds as afterId.
            // BindEvent sets all the other parameters, so nothing of the previous row remains
            // bound.
            sqlite3_bind_int64(write, 1, sqlite3_column_int64(read, 0));
            BindEvent(write, e, !e.recordText.empty() && e.recordText != CanonicalRecordText(e.fields));
            ok = sqlite3_step(write) == SQLITE_DONE;
        }
        // Read before the statements are finalized and before ROLLBACK, as later calls on the
        // connection replace the message. Finalizing must come before the swap below, because
        // SQLite will not drop a table that a statement is still reading.
        if (!ok && error) *error = sqlite3_errmsg(writer_);
        sqlite3_finalize(read);
        sqlite3_finalize(write);
        ok = ok && Exec(writer_,
                        "DROP TABLE events; ALTER TABLE events_typed RENAME TO events;" + std::string(kIndexes) +
                            "PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT;",
                        error);
        if (!ok) {
            Exec(writer_, "ROLLBACK", nullptr);
            return false;
        }
        // VACUUM cannot run inside a transaction, so it follows COMMIT. Its result is ignored: the
        // conversion is already complete, and a failure costs disk space alone.
        Exec(writer_, "VACUUM", nullptr);  // give the raw bodies' pages back to the file system
        return true;
    }

    // One transaction for the batch; ids are handed out only once COMMIT succeeded.
    void Write(std::vector<GroupCommit::Slot*>& batch) {
        std::lock_guard<std::mutex> lock(writeLock_);
        std::string why;
        std::vector<long long> ids(batch.size(), -1);
        bool ok = Exec(writer_, "BEGIN IMMEDIATE", &why);
        for (size_t i = 0; ok && i < batch.size(); ++i) {
            sqlite3_reset(insert_);
            sqlite3_clear_bindings(insert_);
            // A NULL id lets SQLite assign one.
            sqlite3_bind_null(insert_, 1);
            BindEvent(insert_, *batch[i]->event, batch[i]->keepText);
            if (sqlite3_step(insert_) != SQLITE_DONE) {
                why = sqlite3_errmsg(writer_);
                ok = false;
            } else if (sqlite3_changes(writer_) == 1) {
                ids[i] = sqlite3_last_insert_rowid(writer_);
            } else {  // the key was stored before: answer with the first event
                // The lookup runs in the same transaction, so it also finds a key inserted earlier
                // in this batch: if events 0 and 3 carry the same key, both get the id of event 0.
                const std::string& key = batch[i]->event->key;
                sqlite3_reset(findKey_);
                sqlite3_bind_text(findKey_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
                if (sqlite3_step(findKey_) == SQLITE_ROW) {
                    ids[i] = sqlite3_column_int64(findKey_, 0);
                } else {
                    why = "an insert was ignored";
                    ok = false;
                }
            }
        }
        if (ok) ok = Exec(writer_, "COMMIT", &why);
        if (!ok) Exec(writer_, "ROLLBACK", nullptr);
        // A batch succeeds or fails as a whole. One failed insert, or a failed COMMIT, gives every
        // slot -1 and the same error, including those whose inserts had worked.
        for (size_t i = 0; i < batch.size(); ++i) {
            batch[i]->id = ok ? ids[i] : -1;
            if (!ok) batch[i]->error = why;
        }
    }

    // Prepares sql (under the read lock held by the caller) with the view bound as ?1..?6 and the
    // matches, if any, as ?7 onwards (text, prefix flag in turn).
    sqlite3_stmt* PrepareView(const char* sql, const EventQuery& q, const std::vector<NameMatch>& matches = {}) const {
        // Returns null when the SQL cannot be prepared, which the queries turn into an empty or
        // zero result. The caller owns the statement and must finalize it. Binding a number the
        // SQL does not have, such as ?6 in CountByName, fails harmlessly with SQLITE_RANGE, so one
        // routine serves all views.
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(reader_, sql, -1, &st, nullptr) != SQLITE_OK) return nullptr;
        sqlite3_bind_double(st, 1, q.since);
        sqlite3_bind_double(st, 2, q.until);
        sqlite3_bind_text(st, 3, q.name.data(), static_cast<int>(q.name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 4, static_cast<sqlite3_int64>(q.limit));
        sqlite3_bind_text(st, 5, q.device.data(), static_cast<int>(q.device.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 6, q.before);
        for (size_t i = 0; i < matches.size(); ++i) {
            const int at = static_cast<int>(7 + 2 * i);
            sqlite3_bind_text(st, at, matches[i].text.data(), static_cast<int>(matches[i].text.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int(st, at + 1, matches[i].prefix ? 1 : 0);
        }
        return st;
    }

    sqlite3* writer_ = nullptr;
    sqlite3* reader_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* findKey_ = nullptr;
    mutable std::mutex writeLock_;
    // Points at readOnlyLock_ for a file, so reads and batches do not block each other here, and
    // at writeLock_ in memory. Open settles it before the store is handed out.
    std::mutex* readLock_ = &readOnlyLock_;
    mutable std::mutex readOnlyLock_;
    std::unique_ptr<GroupCommit> committer_;
};

}  // namespace

std::unique_ptr<EventStore> OpenSqliteStore(const std::string& path, std::string* error, const std::string& cipherKey) {
    auto store = std::make_unique<SqliteEventStore>();
    if (!store->Open(path.empty() ? ":memory:" : path, error, cipherKey)) return nullptr;
    return store;
}

}  // namespace services
