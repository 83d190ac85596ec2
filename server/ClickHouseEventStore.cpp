// ClickHouse event store. One ReplacingMergeTree table per database, partitioned by the day of
// receipt and ordered by the device's send time, the device and the record's key, so that a
// record sent twice with one key (a retry through another front) is read once (FINAL); keyless
// records get a key of their own. Ids are made by the front: milliseconds, a random front tag
// and a counter, so fronts never collide and ids follow time. Checked against ClickHouse 18.16.
#include "server/ClickHouseEventStore.h"

#include <curl/curl.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <stdexcept>

#include "server/GroupCommit.h"
#include "wire/Wire.h"

namespace services {

namespace {

constexpr size_t kMaxBatch = 20000;
constexpr auto kLinger = std::chrono::milliseconds(2);
constexpr size_t kWriters = 2;  // inserts in flight at once: each waits mostly on the server

// ---------------------------------------------------------------- SQL text

// A string literal that holds any bytes: quotes and backslashes escaped, the rest of the
// unprintable bytes as \xHH, so no value can end the literal.
std::string Literal(std::string_view value) {
    // it's becomes 'it\'s', and the two bytes C3 A9 become \xC3\xA9, so the statement text stays
    // plain ASCII.
    std::string out = "'";
    for (unsigned char c : value) {
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            // Room for exactly four characters, such as \x0A, and the closing zero.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

std::string Number(double v) {
    // Infinity and NaN are written as 0, since their printed forms would be read as names in the
    // SQL text.
    if (!std::isfinite(v)) v = 0;
    char buffer[40];
    // 17 significant digits bring a double back to the same value, so a time read from a row and
    // used as a bound compares equal to it.
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

std::string FieldColumns() {
    std::string out;
    // The order of these names is relied on twice: Events reads the columns back by position, and
    // Write puts the values in the same order.
    for (auto name : wire::TelemetryFieldNames()) out += std::string(out.empty() ? "" : ", ") + std::string(name);
    return out;
}

// One value of TabSeparated output back to its bytes.
std::string Unescape(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char c = v[++i];
        switch (c) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '0': out += '\0'; break;
            case 'a': out += '\a'; break;
            case 'v': out += '\v'; break;
            // Covers the escaped backslash and quote, which stand for themselves.
            default: out += c; break;
        }
    }
    return out;
}

// TabSeparated rows, each split into its unescaped values.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    while (start < text.size()) {
        // Splitting on raw newlines and tabs works because those inside values arrive escaped; for
        // the same reason values are unescaped only after the split.
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> row;
        size_t at = start;
        for (;;) {
            size_t tab = text.find('\t', at);
            // The search runs over the whole text, so a tab found past this line belongs to a
            // later row and must not be taken.
            if (tab == std::string::npos || tab > end) tab = end;
            row.push_back(Unescape(std::string_view(text).substr(at, tab - at)));
            if (tab == end) break;
            at = tab + 1;
        }
        rows.push_back(std::move(row));
        // Steps over the newline, so the one that ends the last row does not produce an extra
        // empty row.
        start = end + 1;
    }
    return rows;
}

long long Int(const std::string& v) { return std::strtoll(v.c_str(), nullptr, 10); }
double Real(const std::string& v) { return std::strtod(v.c_str(), nullptr); }

// ---------------------------------------------------------------- RowBinary

void PutVarint(std::string& out, uint64_t n) {
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 is written as
    // AC 02.
    while (n >= 0x80) {
        out += static_cast<char>((n & 0x7f) | 0x80);
        n >>= 7;
    }
    out += static_cast<char>(n);
}
void PutString(std::string& out, std::string_view s) {
    // The length goes before the bytes, so a value may hold any byte, zeros included, without
    // escaping.
    PutVarint(out, s.size());
    out.append(s.data(), s.size());
}
// The width written is that of T, so callers name the type to match the column: uint64_t for id,
// uint32_t for device_time.
template <class T> void PutFixed(std::string& out, T v) {
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);  // little-endian on every machine this runs on
    out.append(bytes, sizeof v);
}

// ---------------------------------------------------------------- HTTP

struct Answer {
    long status = 0;  // 0: no answer
    std::string body, error;
};

size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    // Returning less than was received would make curl abort the transfer.
    return size * count;
}

// Easy handles kept for reuse, so connections to the server stay open between statements.
class Http {
public:
    // Post may be called from several threads: each call has a handle of its own while it runs,
    // and the lock guards just the list of idle ones.
    explicit Http(std::string base) : base_(std::move(base)) {}
    ~Http() {
        for (CURL* h : idle_) curl_easy_cleanup(h);
    }
    // POST body to "/?query=..." (when query is given) with extra URL settings ("a=1&b=2").
    Answer Post(const std::string& query, const std::string& body, const std::string& settings = {}) {
        CURL* h = Take();
        // With no query the statement itself is the body. Inserts put the statement in the URL,
        // which leaves the body to the binary rows.
        std::string url = base_ + "/?";
        if (!query.empty()) {
            char* q = curl_easy_escape(h, query.data(), static_cast<int>(query.size()));
            url += std::string("query=") + q + "&";
            curl_free(q);
        }
        url += settings;
        Answer a;
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // curl does not copy these bytes, so body must stay alive until the transfer ends. The
        // size is set separately because RowBinary data contains zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &a.body);
        // Keeps curl from using signals for its timeouts, which is needed with several threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 60000L);
        CURLcode rc = curl_easy_perform(h);
        if (rc == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &a.status);
        else a.error = curl_easy_strerror(rc);
        // Any status but 200 counts as a failure, and the start of the server's own message
        // becomes the error. An empty error with a status other than 200 is reported by callers as
        // "no answer".
        if (rc == CURLE_OK && a.status != 200) a.error = a.body.substr(0, 300);
        Give(h);
        return a;
    }

private:
    CURL* Take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                CURL* h = idle_.back();
                idle_.pop_back();
                // Clears the options of the last statement, among them the pointer to its finished
                // Answer, but keeps the open connection.
                curl_easy_reset(h);
                return h;
            }
        }
        return curl_easy_init();
    }
    void Give(CURL* h) {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(h);
    }
    std::string base_;
    std::mutex mutex_;
    std::vector<CURL*> idle_;
};

// ---------------------------------------------------------------- the store

class ClickHouseEventStore : public EventStore {
public:
    // The committer's callback uses the connection, the table name and the id state, so it goes
    // first, before the members are destroyed.
    ~ClickHouseEventStore() override { committer_.reset(); }

    bool Open(const std::string& where, std::string* error) {
        // The groups are host, port, database and, as the fifth, cluster. Database and cluster
        // names are pasted into SQL without quoting, so the pattern must keep them to letters,
        // digits and underscores.
        static const std::regex address(
            R"(clickhouse://([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:]+\]):([0-9]{1,5})/([A-Za-z_][A-Za-z0-9_]{0,62})(\?cluster=([A-Za-z_][A-Za-z0-9_]{0,62}))?)");
        std::smatch m;
        if (!std::regex_match(where, m, address)) {
            if (error) *error = "give the store as clickhouse://HOST:PORT/DB[?cluster=NAME]";
            return false;
        }
        static std::once_flag curlInit;
        // Global initialisation of curl must happen once, before the first handle, however many
        // stores are opened.
        std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        http_ = std::make_unique<Http>("http://" + m[1].str() + ":" + m[2].str());
        db_ = m[3].str();
        cluster_ = m[5].str();
        table_ = db_ + (cluster_.empty() ? ".events" : ".events_all");
        if (!CreateTables(error)) return false;
        std::random_device random;
        // Ten bits, 0 to 1023, the room that NextId leaves between the time and the counter.
        frontTag_ = random() & 0x3ff;
        // Made last, since its callback needs the tables, the connection and the tag to be in
        // place.
        committer_ = std::make_unique<GroupCommit>([this](std::vector<GroupCommit::Slot*>& batch) { Write(batch); },
                                                   kMaxBatch, kLinger, kWriters);
        return true;
    }

    long long Insert(const NewEvent& event, std::string* error) override { return committer_->Submit(event, error); }

    std::vector<StoredEvent> Page(double since, long long afterId, size_t limit) const override {
        // Ascending, with afterId itself left out, so a reader goes on by passing the last id it
        // got.
        return Events(" WHERE id > " + std::to_string(afterId) + " AND received_at >= " + Number(since) +
                      " ORDER BY id LIMIT " + std::to_string(limit));
    }

    long long LastIdOfPage(double since, long long afterId, size_t limit) const override {
        if (limit == 0) return 0;
        auto rows =
            Select("SELECT id FROM " + Final() + " WHERE id > " + std::to_string(afterId) +
                   " AND received_at >= " + Number(since) + " ORDER BY id LIMIT " + std::to_string(limit - 1) + ", 1");
        return rows.empty() ? 0 : Int(rows[0][0]);
    }

    std::vector<StoredEvent> Find(const EventQuery& q) const override {
        // Newest first, with before itself left out; 0 means no upper bound. View always begins a
        // WHERE, so the extra condition can start with AND.
        return Events(View(q) + (q.before > 0 ? " AND id < " + std::to_string(q.before) : "") +
                      " ORDER BY id DESC LIMIT " + std::to_string(q.limit));
    }

    std::vector<std::pair<std::string, long long>> CountByName(const EventQuery& q) const override {
        std::vector<std::pair<std::string, long long>> out;
        for (auto& r : Select("SELECT olay, count() AS n FROM " + Final() + View(q) +
                              " GROUP BY olay ORDER BY n DESC, olay LIMIT " + std::to_string(q.limit)))
            out.emplace_back(r[0], Int(r[1]));
        return out;
    }

    std::vector<std::pair<long long, long long>> CountPerMinute(const EventQuery& q) const override {
        std::vector<std::pair<long long, long long>> out;
        // Whole-number division rounds down to the start of the minute: second 125 falls under
        // 120. Minutes without records give no row.
        for (auto& r : Select("SELECT intDiv(toInt64(received_at), 60) * 60 AS minute, count() FROM " + Final() +
                              View(q) + " GROUP BY minute ORDER BY minute"))
            out.emplace_back(Int(r[0]), Int(r[1]));
        return out;
    }

    std::vector<DeviceSummary> Devices(const EventQuery& q) const override {
        std::vector<DeviceSummary> out;
        // Fields are stored as text, where "9" sorts after "10", so they are turned into numbers
        // before max; text that is no number counts as 0.
        for (auto& r : Select("SELECT cihaz_kimligi, count(), max(toInt64OrZero(oturum)), max(toInt64OrZero(gun)),"
                              " min(received_at), max(received_at) AS last FROM " +
                              Final() + View(q) + " GROUP BY cihaz_kimligi ORDER BY last DESC, cihaz_kimligi LIMIT " +
                              std::to_string(q.limit)))
            out.push_back({r[0], Int(r[1]), Int(r[2]), Int(r[3]), FormatTime(Real(r[4])), FormatTime(Real(r[5]))});
        return out;
    }

    std::vector<RunHits> FirstHitPerRun(const EventQuery& q, const std::vector<NameMatch>& matches) const override {
        std::vector<RunHits> out;
        if (matches.empty()) return out;
        // One pass: per run its counts and, per match, the first time and how many met it.
        std::string sql = "SELECT cihaz_kimligi, oturum, count(), min(received_at), max(received_at) AS last";
        for (const auto& match : matches)
            sql += ", minIf(received_at, " + Meets(match) + "), countIf(" + Meets(match) + ")";
        // Each match adds two columns after the five fixed ones, so match i has its first time in
        // column 5 + 2i and its count in 6 + 2i.
        sql += " FROM " + Final() + View(q) + " GROUP BY cihaz_kimligi, oturum ORDER BY last DESC, cihaz_kimligi," +
               " oturum LIMIT " + std::to_string(q.limit);
        for (auto& r : Select(sql)) {
            RunHits run{r[0], r[1], Int(r[2]), Real(r[3]), Real(r[4]), {}};
            // The count decides whether there was a hit, because minIf gives 0, not an empty
            // value, when no record met the match. Runs without any hit are still returned, with
            // an empty firstHit.
            for (size_t i = 0; i < matches.size() && 6 + 2 * i < r.size(); ++i)
                if (Int(r[6 + 2 * i]) > 0) run.firstHit.emplace_back(i, Real(r[5 + 2 * i]));
            out.push_back(std::move(run));
        }
        return out;
    }

    std::vector<long long> CountMatches(const EventQuery& q, const std::vector<NameMatch>& matches) const override {
        std::vector<long long> out(matches.size(), 0);
        if (matches.empty()) return out;
        std::string sql = "SELECT ";
        // Without GROUP BY the answer is a single row, whose column i belongs to match i. A record
        // that meets several matches is counted in each.
        for (size_t i = 0; i < matches.size(); ++i) sql += (i ? ", countIf(" : "countIf(") + Meets(matches[i]) + ")";
        auto rows = Select(sql + " FROM " + Final() + View(q));
        for (size_t i = 0; !rows.empty() && i < out.size() && i < rows[0].size(); ++i) out[i] = Int(rows[0][i]);
        return out;
    }

    size_t Count() const override {
        auto rows = Select("SELECT count() FROM " + Final());
        return rows.empty() ? 0 : static_cast<size_t>(Int(rows[0][0]));
    }

private:
    std::string Final() const { return table_ + " FINAL"; }

    std::string View(const EventQuery& q) const {
        // The span includes since and excludes until, so adjoining spans share no record; an until
        // of 0 means no end.
        std::string sql = " WHERE received_at >= " + Number(q.since);
        if (q.until > 0) sql += " AND received_at < " + Number(q.until);
        // The name matches anywhere in the field and with its case, while the device must be equal
        // as a whole.
        if (!q.name.empty()) sql += " AND position(olay, " + Literal(q.name) + ") > 0";
        if (!q.device.empty()) sql += " AND cihaz_kimligi = " + Literal(q.device);
        return sql;
    }

    static std::string Meets(const NameMatch& m) {
        return m.prefix ? "startsWith(olay, " + Literal(m.text) + ")" : "olay = " + Literal(m.text);
    }

    bool CreateTables(std::string* error) {
        std::string columns = "id UInt64, received_at Float64, remote_addr String";
        for (auto name : wire::TelemetryFieldNames()) columns += ", " + std::string(name) + " String";
        columns += ", record_text String, idem String, device_time UInt32";
        // Order matters: the database comes before its table, and the distributed table copies its
        // columns from that one. IF NOT EXISTS lets each front run these at start, but also leaves
        // an existing table as it is, so a changed column list does not reach it.
        std::vector<std::string> statements = {
            "CREATE DATABASE IF NOT EXISTS " + db_,
            "CREATE TABLE IF NOT EXISTS " + db_ + ".events (" + columns +
                ") ENGINE = ReplacingMergeTree PARTITION BY toYYYYMMDD(toDateTime(toUInt32(received_at)))"
                " ORDER BY (device_time, cihaz_kimligi, idem)"};
        // Rows are spread by a hash of the key, so records with one key land on one shard; FINAL
        // merges duplicates within a shard, not across them.
        if (!cluster_.empty())
            statements.push_back("CREATE TABLE IF NOT EXISTS " + table_ + " AS " + db_ +
                                 ".events ENGINE = Distributed(" + cluster_ + ", " + db_ +
                                 ", events, sipHash64(idem))");
        for (const auto& sql : statements) {
            Answer a = http_->Post({}, sql);
            if (a.status != 200) {
                if (error) *error = "ClickHouse: " + (a.error.empty() ? "no answer" : a.error);
                return false;
            }
        }
        return true;
    }

    std::vector<std::vector<std::string>> Select(const std::string& sql) const {
        Answer a = http_->Post({}, sql + " FORMAT TabSeparated");
        // Reads report failure by throwing, unlike Insert and Open, which set an error text.
        // StoredKeys goes through here, hence the catch in Write.
        if (a.status != 200) throw std::runtime_error("ClickHouse: " + (a.error.empty() ? "no answer" : a.error));
        return Rows(a.body);
    }

    std::vector<StoredEvent> Events(const std::string& rest) const {
        std::vector<StoredEvent> out;
        const auto& names = wire::TelemetryFieldNames();
        for (auto& r : Select("SELECT id, received_at, remote_addr, record_text, " + FieldColumns() + " FROM " +
                              Final() + rest)) {
            // The four fixed columns come first, then one per field name; a row of another width
            // cannot be matched to the names and is skipped.
            if (r.size() != 4 + names.size()) continue;
            StoredEvent e;
            e.id = Int(r[0]);
            e.receivedAt = Real(r[1]);
            e.remoteAddr = std::move(r[2]);
            e.recordText = std::move(r[3]);
            for (size_t i = 0; i < names.size(); ++i) e.fields.emplace_back(std::string(names[i]), std::move(r[4 + i]));
            CompleteEvent(e);
            out.push_back(std::move(e));
        }
        return out;
    }

    // Milliseconds since 1970, the front's tag, a counter: unique across fronts, increasing in time.
    long long NextId() {
        using namespace std::chrono;
        // Batches may be written by more than one thread, and the time and counter must change
        // together.
        std::lock_guard<std::mutex> lock(idMutex_);
        long long ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        // Also true when the clock steps back: the last time is kept, so ids from this front go on
        // rising.
        if (ms <= lastMs_) {
            // The counter has 12 bits. After 4096 ids in one millisecond the next millisecond is
            // borrowed, and later calls stay on it until the clock has passed it.
            if (++sequence_ >= 4096) {
                sequence_ = 0;
                ++lastMs_;
            }
            ms = lastMs_;
        } else {
            lastMs_ = ms;
            sequence_ = 0;
        }
        // Time from bit 22 up, tag in bits 12 to 21, counter below: millisecond 1000, tag 5 and
        // counter 3 give 4194304000 + 20480 + 3 = 4194324483.
        return (ms << 22) | (frontTag_ << 12) | sequence_;
    }

    // The ids already stored under the batch's keys.
    std::map<std::string, long long> StoredKeys(const std::vector<GroupCommit::Slot*>& batch) {
        std::map<std::string, long long> found;
        std::string list;
        for (auto* slot : batch)
            if (!slot->event->key.empty()) list += (list.empty() ? "" : ", ") + Literal("k" + slot->event->key);
        // An empty IN list is not valid SQL, and a batch without keys needs no query.
        if (list.empty()) return found;
        // Reads without FINAL, so several copies of one key may be present; min picks the earliest
        // id among them.
        for (auto& r : Select("SELECT idem, min(id) FROM " + table_ + " WHERE idem IN (" + list + ") GROUP BY idem"))
            found[r[0]] = Int(r[1]);
        return found;
    }

    // One INSERT for the batch; ids are handed out only once ClickHouse answered 200.
    void Write(std::vector<GroupCommit::Slot*>& batch) {
        std::map<std::string, long long> keys;
        try {
            keys = StoredKeys(batch);
        } catch (const std::exception& e) {
            // Without knowing which keys are stored nothing can be inserted, so the whole batch
            // fails with the same error.
            for (auto* slot : batch) slot->error = e.what();
            return;
        }
        std::string rows;
        std::vector<long long> ids(batch.size(), -1);
        const auto& names = wire::TelemetryFieldNames();
        for (size_t i = 0; i < batch.size(); ++i) {
            const NewEvent& e = *batch[i]->event;
            // Keyless records get a key of their own; a client's key is kept apart by its prefix.
            const long long id = NextId();
            // The prefixes keep the two kinds apart: a client key of "#12" becomes "k#12" and
            // cannot meet the made-up key "#12".
            const std::string idem = e.key.empty() ? "#" + std::to_string(id) : "k" + e.key;
            // Finds keys stored earlier and, as new ones are added below, repeats within this
            // batch. The repeat gets the first record's id and writes no row.
            if (auto seen = keys.find(idem); seen != keys.end()) {
                ids[i] = seen->second;
                continue;
            }
            keys[idem] = ids[i] = id;
            // RowBinary carries no column names, so the values must follow the column list of the
            // INSERT below exactly; a value left out would shift all that come after it.
            PutFixed<uint64_t>(rows, static_cast<uint64_t>(id));
            PutFixed<double>(rows, e.receivedAt);
            PutString(rows, e.remoteAddr);
            std::string deviceTime;
            for (size_t f = 0; f < names.size(); ++f) {
                // A field the record lacks is written as an empty string, since each column needs
                // a value.
                std::string_view value;
                for (const auto& [k, v] : e.fields)
                    if (k == names[f]) value = v;
                if (names[f] == "cihaz_tarih") deviceTime = value;
                PutString(rows, value);
            }
            // The column is written even when the text is not kept, as an empty string.
            PutString(rows, batch[i]->keepText ? std::string_view(e.recordText) : std::string_view());
            PutString(rows, idem);
            const unsigned long long t = std::strtoull(deviceTime.c_str(), nullptr, 10);
            // The column has 32 bits. Text that does not start with a number gives 0, and so does
            // a value too large, instead of being cut to its low bits.
            PutFixed<uint32_t>(rows, t > 0xffffffffull ? 0 : static_cast<uint32_t>(t));
        }
        Answer a;
        if (!rows.empty()) {
            // On a cluster the setting makes the server answer only after the shards have the
            // rows, so a 200 means stored and not just queued.
            a = http_->Post("INSERT INTO " + table_ + " (id, received_at, remote_addr, " + FieldColumns() +
                                ", record_text, idem, device_time) FORMAT RowBinary",
                            rows, cluster_.empty() ? "" : "insert_distributed_sync=1");
        } else {
            // Every record was a repeat, so there is nothing to send and the ids already found are
            // the answer.
            a.status = 200;
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            // One request carries all rows, so the batch succeeds or fails together; on failure
            // repeats get the error too, though their ids are known.
            if (a.status == 200) batch[i]->id = ids[i];
            else batch[i]->error = "ClickHouse: " + (a.error.empty() ? "no answer" : a.error);
        }
    }

    std::unique_ptr<Http> http_;
    std::string db_, cluster_, table_;
    long long frontTag_ = 0, lastMs_ = 0, sequence_ = 0;
    std::mutex idMutex_;
    std::unique_ptr<GroupCommit> committer_;
};

}  // namespace

std::unique_ptr<EventStore> OpenClickHouseStore(const std::string& where, std::string* error) {
    auto store = std::make_unique<ClickHouseEventStore>();
    // A store that failed to open is never handed out, so Insert can count on the committer being
    // there.
    if (!store->Open(where, error)) return nullptr;
    return store;
}

}  // namespace services
