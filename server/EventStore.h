// The statistics events as the stand-in stored them: one SQLite table in WAL mode, one row per
// accepted event (received time, caller, raw body, decoded fields as JSON, a few key columns).
// Safe to use from several threads (one connection behind a mutex); not tuned for bulk loads.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace services {

struct StoredEvent {
    long long id = 0;
    double receivedAt = 0;       // seconds since 1970-01-01 UTC
    std::string receivedText;    // the same as "YYYY-MM-DDTHH:MM:SS.mmmZ"
    std::string remoteAddr;
    std::string rawBody;         // the Base64 text exactly as posted
    std::string fieldsJson;      // the decoded record, compact JSON in wire order
    std::vector<std::pair<std::string, std::string>> fields;  // the same, in wire order

    // The value of a field; empty when absent.
    std::string Field(const std::string& name) const;
};

class EventStore {
public:
    ~EventStore();
    // Opens or creates the database; nullptr with *error set when it cannot. ":memory:" works.
    static std::unique_ptr<EventStore> Open(const std::string& path, std::string* error);

    // Returns the new row id, or -1 with *error set.
    long long Insert(double receivedAt, const std::string& remoteAddr, const std::string& rawBody,
                     const std::vector<std::pair<std::string, std::string>>& fields,
                     std::string* error);
    // Events received at or after sinceUnix, oldest first.
    std::vector<StoredEvent> Query(double sinceUnix = 0) const;
    size_t Count() const;

    static std::string FormatTime(double unixSeconds);

private:
    EventStore() = default;
    sqlite3* db_ = nullptr;
    mutable std::mutex mutex_;
};

}  // namespace services
