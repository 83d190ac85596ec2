// The preference store: string keys to int, float or string values, held in memory and written
// to "prefs.db" (SQLite) in the persistent data folder only by Flush(), one transaction per
// flush, so a killed process leaves the last complete flush. Each key has one type: a typed read
// of a key stored with another type gives the fallback (an int is not read as a float).
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace engine {

class Logger;

enum class PrefType { Int, Float, String };

class Prefs {
public:
    static constexpr const char* kFileName = "prefs.db";

    // Opens or creates folder/prefs.db and loads every key. Only a file that is not a store or
    // fails its integrity check is renamed to prefs.db.corrupt-<unix seconds> (with the check's
    // own verdict in the log) and the run starts empty. A sound store that cannot be written is
    // read and kept as it is: changes live in memory for the run and Flush() fails. When no
    // file can be opened at all the store works in memory and Flush() fails.
    Prefs(const std::string& folder, Logger& log);
    // Does not flush: unflushed writes are dropped (the World flushes before it ends).
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    int GetInt(const std::string& key, int fallback = 0) const;
    float GetFloat(const std::string& key, float fallback = 0.0f) const;
    std::string GetString(const std::string& key, const std::string& fallback = "") const;

    // A set replaces the key's value and its type.
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);

    bool HasKey(const std::string& key) const;
    std::optional<PrefType> TypeOf(const std::string& key) const;
    std::vector<std::string> Keys() const;  // sorted
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Writes the changes since the last flush in one transaction; true when they are on disk
    // (or there was nothing to write). On failure the changes stay pending for the next flush.
    bool Flush();
    bool HasUnflushedChanges() const;

    // Full path of the store file.
    const std::string& Path() const { return path_; }
    // True when the store is backed by a file it can write (false: memory only for this run).
    bool IsPersistent() const { return db_ != nullptr && !readOnly_; }
    bool IsReadOnly() const { return readOnly_; }

private:
    using Value = std::variant<int, float, std::string>;

    // Why opening failed: damaged files are moved aside, anything else is left alone.
    struct OpenFailure {
        bool damaged = false;
        std::string why;
    };
    bool Open(OpenFailure& failure);
    bool Load();
    void MoveAside(const std::string& why);
    void CloseDb();
    const Value* Find(const std::string& key) const;
    void Set(const std::string& key, Value value);

    Logger& log_;
    std::string path_;
    sqlite3* db_ = nullptr;
    mutable std::mutex mutex_;
    std::map<std::string, Value> values_;
    std::set<std::string> dirty_;  // keys set or deleted since the last flush
    bool cleared_ = false;         // DeleteAll since the last flush
    bool readOnly_ = false;        // the file is sound but cannot be written
};

}  // namespace engine
