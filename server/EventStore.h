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
struct sqlite3_stmt;

namespace services {

struct StoredEvent {
    long long id = 0;
    double receivedAt = 0;     // seconds since 1970-01-01 UTC
    std::string receivedText;  // the same as "YYYY-MM-DDTHH:MM:SS.mmmZ"
    std::string remoteAddr;
    std::string rawBody;                                      // the Base64 text exactly as posted
    std::string fieldsJson;                                   // the decoded record, compact JSON in wire order
    std::vector<std::pair<std::string, std::string>> fields;  // the same, in wire order

    // The value of a field; empty when absent.
    std::string Field(const std::string& name) const;
};

// A filtered view of the events: a time range and a text the event name must contain.
struct EventQuery {
    double since = 0;    // received at or after (seconds since 1970)
    double until = 0;    // received before; 0: no upper bound
    std::string name;    // `olay` contains this text; empty: every event
    std::string device;  // `cihaz_kimligi` is exactly this; empty: every device
    size_t limit = 100;  // at most this many rows (newest first for Find)
};

// The `events` command's output forms, shared with the dashboard's export.
std::string EventJsonLine(const StoredEvent& e);  // one compact JSON object, no line break
std::string EventCsvHeader();                     // "id,received,remote,ulke,..."
std::string EventCsvLine(const StoredEvent& e);   // no line break

// One device's events in a view: its highest session and day counters as the records reported them.
struct DeviceSummary {
    std::string device;  // cihaz_kimligi
    long long events = 0, sessions = 0, days = 0;
    std::string first, last;  // received times, "YYYY-MM-DDTHH:MM:SS.mmmZ"
};

// A text an event name is compared with: the whole name, or (prefix) its beginning.
struct NameMatch {
    std::string text;
    bool prefix = false;
};

// One run of the game (a device and its `oturum` counter) in a view, and the first time an event
// of it met each match that some event met: (index into the matches, seconds since 1970).
struct RunHits {
    std::string device, run;
    long long events = 0;
    double first = 0, last = 0;
    std::vector<std::pair<size_t, double>> firstHit;
};

class EventStore {
public:
    ~EventStore();
    // Opens or creates the database; nullptr with *error set when it cannot. ":memory:" works.
    static std::unique_ptr<EventStore> Open(const std::string& path, std::string* error);

    // Returns the new row id, or -1 with *error set.
    long long Insert(double receivedAt, const std::string& remoteAddr, const std::string& rawBody,
                     const std::vector<std::pair<std::string, std::string>>& fields, std::string* error);
    // Events received at or after sinceUnix, oldest first.
    std::vector<StoredEvent> Query(double sinceUnix = 0) const;
    // The newest events of a view, newest first. Every value is a bound parameter.
    std::vector<StoredEvent> Find(const EventQuery& q) const;
    // Events of a view per event name, most frequent first, at most q.limit names.
    std::vector<std::pair<std::string, long long>> CountByName(const EventQuery& q) const;
    // Events of a view per minute (start of the minute in seconds since 1970), oldest first.
    std::vector<std::pair<long long, long long>> CountPerMinute(const EventQuery& q) const;
    // Devices of a view, the most recently heard first, at most q.limit.
    std::vector<DeviceSummary> Devices(const EventQuery& q) const;
    // Runs of a view, the most recently heard first, at most q.limit, with their first hit per match.
    std::vector<RunHits> FirstHitPerRun(const EventQuery& q, const std::vector<NameMatch>& matches) const;
    // Events of a view that meet each match, by index into matches.
    std::vector<long long> CountMatches(const EventQuery& q, const std::vector<NameMatch>& matches) const;
    size_t Count() const;

    static std::string FormatTime(double unixSeconds);

private:
    EventStore() = default;
    // Prepares sql (under the lock held by the caller) with the view bound as ?1..?5 and the
    // matches, if any, as ?6 onwards (text, prefix flag in turn).
    sqlite3_stmt* Prepare(const char* sql, const EventQuery& q, const std::vector<NameMatch>& matches = {}) const;
    sqlite3* db_ = nullptr;
    mutable std::mutex mutex_;
};

}  // namespace services
