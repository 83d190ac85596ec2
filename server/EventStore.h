// The statistics events as the stand-in stores them, behind one interface with two stores:
// SQLite (embedded, the default; one file, group commit) and ClickHouse (a columnar server over
// HTTP, for many fronts and shards). Each event is kept once, in typed columns; the listings page.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace services {

using EventFields = std::vector<std::pair<std::string, std::string>>;

struct StoredEvent {
    long long id = 0;
    double receivedAt = 0;     // seconds since 1970-01-01 UTC
    std::string receivedText;  // the same as "YYYY-MM-DDTHH:MM:SS.mmmZ"
    std::string remoteAddr;
    std::string recordText;  // the deciphered JSON text exactly as posted
    std::string rawBody;     // the Base64 text as posted; filled by the server, which holds the key
    std::string fieldsJson;  // the decoded record, compact JSON in wire order
    EventFields fields;      // the same, in wire order

    // The value of a field; empty when absent.
    std::string Field(const std::string& name) const;
};

// One accepted record on its way into a store.
struct NewEvent {
    double receivedAt = 0;
    std::string remoteAddr;
    std::string recordText;  // the deciphered text
    EventFields fields;      // the 32 fields in wire order
    std::string key;         // the client's idempotency key; empty: every post is its own event
};

// A filtered view of the events: a time range and a text the event name must contain.
struct EventQuery {
    double since = 0;      // received at or after (seconds since 1970)
    double until = 0;      // received before; 0: no upper bound
    std::string name;      // `olay` contains this text; empty: every event
    std::string device;    // `cihaz_kimligi` is exactly this; empty: every device
    size_t limit = 100;    // at most this many rows (newest first for Find)
    long long before = 0;  // Find: only ids below this (the cursor of the next page); 0: from the newest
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
    virtual ~EventStore() = default;
    // Opens or creates a store: "clickhouse://HOST:PORT/DB" (over its HTTP interface), else a
    // SQLite file path (":memory:" works). nullptr with *error set when it cannot. cipherKey, when
    // given, lets an old SQLite file that kept raw bodies be converted without losing their text.
    static std::unique_ptr<EventStore> Open(const std::string& where, std::string* error,
                                            const std::string& cipherKey = {});

    // Stores one event and returns once it is durable: its id, or -1 with *error set. Calls from
    // many threads are written together. A key seen before returns the first event's id.
    virtual long long Insert(const NewEvent& event, std::string* error) = 0;

    // Up to limit events with ids above afterId received at or after since, oldest first.
    virtual std::vector<StoredEvent> Page(double since, long long afterId, size_t limit) const = 0;
    // The id of the limit-th event of that page; 0 when the page holds fewer.
    virtual long long LastIdOfPage(double since, long long afterId, size_t limit) const = 0;
    // Every event received at or after sinceUnix, oldest first (read page by page).
    std::vector<StoredEvent> Query(double sinceUnix = 0) const;
    // The newest events of a view below q.before, newest first. Every value is a bound parameter.
    virtual std::vector<StoredEvent> Find(const EventQuery& q) const = 0;
    // Events of a view per event name, most frequent first, at most q.limit names.
    virtual std::vector<std::pair<std::string, long long>> CountByName(const EventQuery& q) const = 0;
    // Events of a view per minute (start of the minute in seconds since 1970), oldest first.
    virtual std::vector<std::pair<long long, long long>> CountPerMinute(const EventQuery& q) const = 0;
    // Devices of a view, the most recently heard first, at most q.limit.
    virtual std::vector<DeviceSummary> Devices(const EventQuery& q) const = 0;
    // Runs of a view, the most recently heard first, at most q.limit, with their first hit per match.
    virtual std::vector<RunHits> FirstHitPerRun(const EventQuery& q, const std::vector<NameMatch>& matches) const = 0;
    // Events of a view that meet each match, by index into matches.
    virtual std::vector<long long> CountMatches(const EventQuery& q, const std::vector<NameMatch>& matches) const = 0;
    virtual size_t Count() const = 0;

    static std::string FormatTime(double unixSeconds);
};

// Shared by the stores: the compact JSON of fields in wire order, and an event filled from its
// columns (fields, their JSON, the received text; recordText when the stored one is empty).
std::string CanonicalRecordText(const EventFields& fields);
void CompleteEvent(StoredEvent& e);

}  // namespace services
