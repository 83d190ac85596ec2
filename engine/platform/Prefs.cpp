// Prefs over SQLite: WAL journal with synchronous=NORMAL and one BEGIN IMMEDIATE transaction per
// flush, which keeps the file at the last complete flush when the process is killed. Only the
// keys changed since the last flush are written.
#include "engine/platform/Prefs.h"

#include <sqlite3.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>

#include "engine/platform/Logger.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

// Keeps typed preferences in a map that serves every read and write, while SQLite is used only at
// construction and in Flush. The constructor runs Open, then Load; a damaged file goes through
// MoveAside and both steps run once more. If no store can be used, db_ ends null and the map works
// alone. Changes reach the map at once and are noted in dirty_ or cleared_, which Flush turns into
// rows and resets only after a commit. The type codes equal the index of the alternative in Value,
// so these orders must stay in step.
enum : int { kTypeInt = 0, kTypeFloat = 1, kTypeString = 2 };

// Prepared statement released at scope end.
struct Statement {
    sqlite3_stmt* s = nullptr;
    // A failed prepare leaves s null, which the bool test reports; finalizing a null statement
    // does nothing, so the destructor needs no check.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return s != nullptr; }
};

// The handle is null when SQLite could not even allocate it, so there is no connection to ask for
// a message.
std::string DbError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Only these say the file itself is damaged; busy, locked, read-only or I/O trouble do not.
bool IsDamage(int code) {
    // Extended codes carry the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267
    // & 0xff gives 11, SQLITE_CORRUPT.
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

}  // namespace

Prefs::Prefs(const std::string& folder, Logger& log)
    : log_(log), path_((fs::path(folder) / kFileName).lexically_normal().string()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    OpenFailure failure;
    if (Open(failure)) {
        // Open can succeed on a healthy database whose prefs table has other columns. Load then
        // fails, and this is treated as damage so that the file is moved aside too.
        if (Load()) return;
        failure = {true, "not a preference store: " + DbError(db_)};  // a table we cannot read
    }
    // Load may have filled part of the map before it failed; those entries must not survive into
    // an empty start.
    values_.clear();
    if (failure.damaged) {
        MoveAside(failure.why);
        OpenFailure again;
        // After the move the path is normally free, so this second Open creates a new store. There
        // is no third attempt.
        if (Open(again) && Load()) return;
        values_.clear();
        failure = again;
    }
    log_.Error("Prefs: cannot open the store " + path_ + " (" + failure.why +
               "); preferences are kept in memory only for this run");
    // Dropping the handle is what makes Flush and IsPersistent report a memory-only run.
    CloseDb();
}

Prefs::~Prefs() { CloseDb(); }

void Prefs::CloseDb() {
    // Resetting db_ makes a second call harmless; Open, MoveAside and the destructor all rely on
    // that.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Prefs::Open(OpenFailure& failure) {
    // Open can run twice on one object, so the handle and read-only flag of the first attempt are
    // dropped first.
    CloseDb();
    readOnly_ = false;
    auto fail = [&](bool damaged, std::string why) {
        failure = {damaged, std::move(why)};
        return false;
    };
    // SQLite usually hands back a handle even when opening fails. It is kept so DbError can read
    // the message, and a later CloseDb releases it.
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return fail(false, DbError(db_));
    sqlite3_extended_result_codes(db_, 1);
    // Another connection's lock is waited on for up to 2000 ms before a statement gives up as
    // busy.
    sqlite3_busy_timeout(db_, 2000);
    // SQLite falls back to read-only for a file it may not write; such a store is still sound.
    readOnly_ = sqlite3_db_readonly(db_, "main") == 1;
    // Switching the journal mode writes to the file, so a read-only store skips it. This is also
    // an early point where a file that is not a database shows itself, hence the damage test.
    if (!readOnly_ && !Exec(db_, "PRAGMA journal_mode=WAL"))
        return fail(IsDamage(sqlite3_extended_errcode(db_)), DbError(db_));
    if (!readOnly_ && !Exec(db_, "PRAGMA synchronous=NORMAL")) return fail(false, DbError(db_));
    {
        // The inner scope finalizes the check before the table is created below. A sound file
        // gives one row reading "ok"; any other text is the first problem found and marks the file
        // as damaged.
        Statement check(db_, "PRAGMA quick_check");
        if (!check) return fail(IsDamage(sqlite3_extended_errcode(db_)), DbError(db_));
        int step = sqlite3_step(check.s);
        if (step != SQLITE_ROW) return fail(IsDamage(sqlite3_extended_errcode(db_)), DbError(db_));
        const unsigned char* verdict = sqlite3_column_text(check.s, 0);
        std::string text = verdict ? reinterpret_cast<const char*>(verdict) : "no verdict";
        if (text != "ok") return fail(true, "integrity check: " + text);
    }
    if (readOnly_) {
        log_.Warning("Prefs: the store " + path_ +
                     " cannot be written; it is read as it is and this run's "
                     "changes are kept in memory only");
        // A read-only store cannot have its table created, so the table must already exist. Its
        // absence is no damage, and the file stays where it is.
        Statement table(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs'");
        if (!table) return fail(false, DbError(db_));
        if (sqlite3_step(table.s) != SQLITE_ROW) return fail(false, "read-only store without a prefs table");
        return true;
    }
    // The value column has no declared type, so SQLite stores ints, floats and text as they are
    // bound instead of converting them.
    if (!Exec(db_, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)"))
        return fail(IsDamage(sqlite3_extended_errcode(db_)), DbError(db_));
    return true;
}

bool Prefs::Load() {
    Statement select(db_, "SELECT key, type, value FROM prefs");
    if (!select) return false;
    int rc;
    while ((rc = sqlite3_step(select.s)) == SQLITE_ROW) {
        const char* k = reinterpret_cast<const char*>(sqlite3_column_text(select.s, 0));
        // The byte count is passed explicitly so that text with embedded zero bytes keeps its full
        // length.
        std::string key(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(select.s, 0)));
        int type = sqlite3_column_int(select.s, 1);
        if (type == kTypeInt) {
            sqlite3_int64 v = sqlite3_column_int64(select.s, 2);
            // The column holds 64 bits but the map an int: 3000000000 is skipped with a warning
            // rather than cut to a wrong number. The row itself stays in the file.
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
                log_.Warning("Prefs: key \"" + key + "\" holds an int out of range; ignored");
                continue;
            }
            values_[key] = static_cast<int>(v);
        } else if (type == kTypeFloat) {
            // SQLite stores NaN as NULL.
            values_[key] = sqlite3_column_type(select.s, 2) == SQLITE_NULL
                               ? std::numeric_limits<float>::quiet_NaN()
                               : static_cast<float>(sqlite3_column_double(select.s, 2));
        } else if (type == kTypeString) {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(select.s, 2));
            values_[key] = std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(select.s, 2)));
        } else {
            log_.Warning("Prefs: key \"" + key + "\" has unknown type " + std::to_string(type) + "; ignored");
        }
    }
    // The loop also ends on an error, and only SQLITE_DONE proves that every row was read.
    return rc == SQLITE_DONE;
}

void Prefs::MoveAside(const std::string& why) {
    // The connection must be closed before its file is renamed.
    CloseDb();
    std::error_code ec;
    std::string aside = path_ + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    // Seconds alone can collide, and a rename could replace an earlier copy. With stamp 1000
    // already taken, the names tried are .corrupt-1000-1, then .corrupt-1000-2.
    for (int n = 1; fs::exists(aside, ec); ++n)
        aside =
            path_ + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr))) + "-" + std::to_string(n);
    fs::rename(path_, aside, ec);
    if (ec) {
        log_.Error("Prefs: store file " + path_ + " is unreadable (" + why +
                   ") and could not be moved aside: " + ec.message());
        return;
    }
    // The journal belongs to the damaged file; keep it beside it for inspection.
    std::error_code walEc;
    if (fs::exists(path_ + "-wal", walEc)) fs::rename(path_ + "-wal", aside + "-wal", walEc);
    fs::remove(path_ + "-shm", walEc);
    log_.Error("Prefs: store file " + path_ + " is unreadable (" + why + "); moved aside to " + aside +
               "; starting with empty preferences");
}

// The caller must hold mutex_, which is not recursive, so locking here would deadlock. The pointer
// leads into the map and is good only while that lock is held.
const Prefs::Value* Prefs::Find(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

int Prefs::GetInt(const std::string& key, int fallback) const {
    std::lock_guard lock(mutex_);
    const Value* v = Find(key);
    return v && std::holds_alternative<int>(*v) ? std::get<int>(*v) : fallback;
}

float Prefs::GetFloat(const std::string& key, float fallback) const {
    std::lock_guard lock(mutex_);
    const Value* v = Find(key);
    return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : fallback;
}

std::string Prefs::GetString(const std::string& key, const std::string& fallback) const {
    std::lock_guard lock(mutex_);
    const Value* v = Find(key);
    // The result is copied before the lock is released, so a later Set cannot change it under the
    // caller.
    return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : fallback;
}

void Prefs::Set(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    // Only the key is noted; Flush looks up the value, so ten sets of one key cost one row write.
    dirty_.insert(key);
}

void Prefs::SetInt(const std::string& key, int value) { Set(key, value); }
void Prefs::SetFloat(const std::string& key, float value) { Set(key, value); }
void Prefs::SetString(const std::string& key, const std::string& value) { Set(key, value); }

bool Prefs::HasKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return Find(key) != nullptr;
}

std::optional<PrefType> Prefs::TypeOf(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const Value* v = Find(key);
    if (!v) return std::nullopt;
    // Relies on PrefType listing its names in the order of the variant's alternatives.
    return static_cast<PrefType>(v->index());
}

std::vector<std::string> Prefs::Keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    for (const auto& [k, v] : values_) keys.push_back(k);
    return keys;
}

void Prefs::DeleteKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    // An absent key marks nothing. A removed one stays in dirty_ without a map entry, which Flush
    // reads as a row to delete.
    if (values_.erase(key)) dirty_.insert(key);
}

void Prefs::DeleteAll() {
    std::lock_guard lock(mutex_);
    values_.clear();
    // Earlier changes are covered by clearing the whole table. Keys set afterwards enter dirty_
    // again and are written after the clear.
    dirty_.clear();
    cleared_ = true;
}

bool Prefs::HasUnflushedChanges() const {
    std::lock_guard lock(mutex_);
    return cleared_ || !dirty_.empty();
}

bool Prefs::Flush() {
    std::lock_guard lock(mutex_);
    // With nothing pending this succeeds even without a store file.
    if (!cleared_ && dirty_.empty()) return true;
    if (!db_ || readOnly_) {
        log_.Error(std::string("Prefs: ") + (db_ ? "the store file cannot be written; " : "no store file; ") +
                   std::to_string(dirty_.size()) + " changed keys not saved");
        return false;
    }
    auto fail = [&](const char* step) {
        // The message is built before ROLLBACK, which would replace the connection's last error.
        log_.Error(std::string("Prefs: flush failed at ") + step + ": " + DbError(db_) +
                   "; changes kept for the next flush");
        Exec(db_, "ROLLBACK");
        return false;
    };
    // IMMEDIATE takes the write lock at once, so a busy store fails here and not halfway through
    // the rows.
    if (!Exec(db_, "BEGIN IMMEDIATE")) return fail("begin");
    // The clear must come before the upserts: after DeleteAll and SetInt("a", 1), the table ends
    // with just "a".
    if (cleared_ && !Exec(db_, "DELETE FROM prefs")) return fail("clear");
    Statement upsert(db_, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)");
    Statement remove(db_, "DELETE FROM prefs WHERE key = ?1");
    if (!upsert || !remove) return fail("prepare");
    for (const std::string& key : dirty_) {
        const Value* v = Find(key);
        sqlite3_stmt* s = v ? upsert.s : remove.s;
        // A statement that has been stepped must be reset before it accepts new bindings.
        sqlite3_reset(s);
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (v) {
            sqlite3_bind_int(s, 2, static_cast<int>(v->index()));
            if (auto i = std::get_if<int>(v)) sqlite3_bind_int64(s, 3, *i);
            else if (auto f = std::get_if<float>(v)) sqlite3_bind_double(s, 3, static_cast<double>(*f));
            else {
                const std::string& text = std::get<std::string>(*v);
                sqlite3_bind_text(s, 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(s) != SQLITE_DONE) return fail("write");
    }
    if (!Exec(db_, "COMMIT")) return fail("commit");
    // Pending marks are dropped only once the commit has succeeded; every failure path leaves them
    // for a retry.
    dirty_.clear();
    cleared_ = false;
    return true;
}

}  // namespace engine
