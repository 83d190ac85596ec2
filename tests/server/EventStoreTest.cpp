// The event stores through their interface, one suite run against each store: concurrent writers,
// idempotency keys, paging cursors, exact record texts; and the SQLite file's row size and the
// conversion of an older file.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "server/EventStore.h"
#include "tests/server/ServerFixture.h"
#include "wire/Wire.h"

namespace {

using namespace server_test;
namespace fs = std::filesystem;

// Builds the text and the field list from one record, so they agree unless a test overwrites
// recordText afterwards. An empty key stands for an event without an idempotency key.
services::NewEvent EventOf(const nlohmann::ordered_json& record, double at, const std::string& key = {}) {
    services::NewEvent e;
    e.receivedAt = at;
    e.remoteAddr = "127.0.0.1";
    e.recordText = record.dump();
    // ordered_json iterates in insertion order, so fields keeps the order of the record; the
    // field-by-field comparison against the wire names depends on that.
    for (auto it = record.begin(); it != record.end(); ++it) e.fields.emplace_back(it.key(), it.value());
    e.key = key;
    return e;
}

// Gives each test a store of its own kind and address. The parameter is a name from StoreKinds(),
// which StoreAddress turns into something EventStore::Open accepts.
class EventStoreTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string error;
        where_ = StoreAddress(GetParam(), &error);
        // An empty address means this kind of store can't be used here, so the test is skipped
        // rather than failed. GoogleTest still runs TearDown after a skip, with store_ null and
        // where_ empty.
        if (where_.empty()) GTEST_SKIP() << error;
        store_ = services::EventStore::Open(where_, &error, kKey);
        ASSERT_TRUE(store_) << error;
    }
    void TearDown() override {
        // The store is closed before its storage is dropped, so nothing is removed underneath an
        // open connection.
        store_.reset();
        DropStore(where_);
    }
    // Inserts one event that must succeed and hands back its id. Ids are positive, so zero or less
    // counts as a failure; the check is non-fatal because a fatal one can't be used in a method
    // that returns a value.
    long long Put(const std::string& olay, double at, const std::string& key = {}) {
        std::string error;
        long long id = store_->Insert(EventOf(Record(olay), at, key), &error);
        EXPECT_GT(id, 0) << error;
        return id;
    }
    std::string where_;
    std::unique_ptr<services::EventStore> store_;
};

TEST_P(EventStoreTest, ConcurrentWritersAreEachStoredOnceWithTheirOwnId) {
    constexpr int kThreads = 16, kEach = 200;
    // Sized before the threads start, so the outer vector never reallocates while they run. Thread
    // t appends to ids[t] alone, which is why no lock is needed.
    std::vector<std::vector<long long>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string error;
                const std::string olay = "t" + std::to_string(t) + "-" + std::to_string(i);
                // A failed insert isn't reported inside the thread; its non-positive id is
                // recorded and caught by the check after the join.
                ids[t].push_back(store_->Insert(EventOf(Record(olay), 1700000000 + i, {}), &error));
            }
        });
    // The joins make the vectors of ids readable from this thread; nothing below may run before
    // them.
    for (auto& t : threads) t.join();
    std::set<long long> distinct;
    for (const auto& list : ids)
        for (long long id : list) {
            EXPECT_GT(id, 0);
            distinct.insert(id);
        }
    // 16 threads times 200 events make 3200 ids. An id handed out twice would shrink the set,
    // while Count() below shows that as many rows were really stored.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kEach));
    ASSERT_EQ(store_->Count(), static_cast<size_t>(kThreads * kEach));
    // Each answered id holds the event its writer sent.
    std::map<long long, std::string> olayOf;
    // Maps what was stored back by id. An id that isn't in the store yields an empty string from
    // operator[], which can't equal a name such as "t3-17", so a lost or swapped event fails the
    // comparison.
    for (const auto& e : store_->Query()) olayOf[e.id] = e.Field("olay");
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(olayOf[ids[t][i]], "t" + std::to_string(t) + "-" + std::to_string(i));
}

TEST_P(EventStoreTest, AKeySeenBeforeIsStoredOnceAndAnsweredWithTheFirstId) {
    const long long first = Put("a", 1700000000, "key-1");
    // The time differs from the first call by five seconds, so the key alone decides that this is
    // the same event.
    EXPECT_EQ(Put("a", 1700000005, "key-1"), first);  // a retry, even through another front
    EXPECT_NE(Put("a", 1700000000, "key-2"), first);
    Put("same", 1700000000);
    Put("same", 1700000000);  // without a key two identical events are two events
    // The four are "a" under key-1, "a" under key-2 and the two keyless "same" events; the retry
    // adds none.
    EXPECT_EQ(store_->Count(), 4u);
    services::EventQuery q;
    q.name = "same";
    EXPECT_EQ(store_->Find(q).size(), 2u);
}

// Walks 25 events by two paging methods. Page goes forward from an id and Find goes backward from
// one, and both treat the cursor itself as excluded, so passing on the last id of a page repeats
// nothing.
TEST_P(EventStoreTest, PagesAndCursorsCoverEveryEventOnceInOrder) {
    std::vector<long long> ids;
    for (int i = 0; i < 25; ++i) ids.push_back(Put(i % 2 ? "odd" : "even", 1700000000 + i));
    // Oldest first with an id cursor.
    std::vector<long long> seen;
    long long after = 0;
    // Three pages of 10, 10 and 5 and one empty page are enough; the bound of 10 only ends the
    // loop if the cursor stops advancing.
    for (int pages = 0; pages < 10; ++pages) {
        const long long last = store_->LastIdOfPage(0, after, 10);
        auto page = store_->Page(0, after, 10);
        if (page.empty()) break;
        // LastIdOfPage gives an id only when the page is full. For the pages here it is the tenth
        // id, the twentieth id, and then 0 because the third page holds 5 events.
        EXPECT_EQ(last, page.size() == 10 ? page.back().id : 0);
        for (const auto& e : page) seen.push_back(e.id);
        after = page.back().id;
    }
    EXPECT_EQ(seen, ids);
    // Events 20 to 24 qualify, so the event received exactly at the bound is included.
    EXPECT_EQ(store_->Page(1700000020, 0, 100).size(), 5u);  // the time bound holds too
    // Newest first with a before cursor, through a filter.
    services::EventQuery q;
    // "odd" was given to i = 1, 3, ... 23, which is 12 events. With a limit of 5 the pages hold 5,
    // 5 and 2.
    q.name = "odd";
    q.limit = 5;
    std::vector<long long> odd;
    for (int pages = 0; pages < 10; ++pages) {
        auto page = store_->Find(q);
        for (const auto& e : page) odd.push_back(e.id);
        // A page shorter than the limit is the last one. Leaving here also keeps page.back() from
        // being reached on an empty page.
        if (page.size() < q.limit) break;
        q.before = page.back().id;
    }
    std::vector<long long> expected;
    // Newest first means the highest index first: ids[23], ids[21], down to ids[1].
    for (int i = 23; i >= 1; i -= 2) expected.push_back(ids[i]);
    EXPECT_EQ(odd, expected);
}

TEST_P(EventStoreTest, FieldsAndTheExactTextReadBackAsSent) {
    // The d is written as \x64 because a hex escape takes in any hex digits that follow: "\x96d"
    // would be read as one oversized character.
    auto record = Record("Admob \xC3\x96\x64\xC3\xBCll\xC3\xBC");
    record["oturum"] = "12";
    record["gun"] = "007";  // not a canonical number: kept as text
    record["cihaz_tarih"] = "-5";
    // Thirty digits don't fit a 64-bit integer, so a store that packs numeric fields into integers
    // has to keep this one as text.
    record["screen_width"] = "123456789012345678901234567890";
    // A quote, a backslash and a control character need escaping in JSON, so the value checks that
    // the escapes are undone for the field and reproduced in the text.
    record["ip"] = "a\"b\\c\x01";
    std::string escaped = record.dump();
    const std::string plain = "\xC3\x96";
    escaped.replace(escaped.find(plain), plain.size(), "\\u00d6");  // a writer that escapes non-ASCII
    services::NewEvent e = EventOf(record, 1700000000.25);
    // Both events carry identical fields; only recordText is replaced in this one, which lets the
    // loop below compare either of them with e.fields.
    services::NewEvent escapedEvent = EventOf(record, 1700000001);
    escapedEvent.recordText = escaped;
    std::string error;
    ASSERT_GT(store_->Insert(e, &error), 0) << error;
    ASSERT_GT(store_->Insert(escapedEvent, &error), 0) << error;
    auto events = store_->Query();
    ASSERT_EQ(events.size(), 2u);
    for (const auto& got : events) {
        // Checked fatally because the loop below indexes 32 entries. Names must come back in the
        // order of wire::TelemetryFieldNames().
        ASSERT_EQ(got.fields.size(), 32u);
        for (size_t i = 0; i < 32; ++i) {
            EXPECT_EQ(got.fields[i].first, wire::TelemetryFieldNames()[i]);
            EXPECT_EQ(got.fields[i].second, e.fields[i].second) << got.fields[i].first;
        }
        EXPECT_EQ(got.remoteAddr, "127.0.0.1");
    }
    EXPECT_EQ(events[0].recordText, record.dump());
    // 1700000000 is 22:13:20 UTC on that day, and .25 is exact in binary, so the milliseconds come
    // out as 250 without a rounding question.
    EXPECT_EQ(events[0].receivedText, "2023-11-14T22:13:20.250Z");
    EXPECT_EQ(events[1].recordText, escaped);
}

TEST_P(EventStoreTest, ViewsCountAndGroupTheSameWayOnEveryStore) {
    // The base 1700000040 is a multiple of 60 (28333334 minutes), so minute 0 begins exactly at it
    // and at(1, 0) opens the next bucket.
    auto at = [](int minute, int second) { return 1700000040.0 + minute * 60 + second; };
    struct Row {
        const char* olay;
        const char* device;
        const char* oturum;
        int minute, second;
    } rows[] = {{"Foreground", "d1", "1", 0, 1},
                {"Admob Banner Yuklendi", "d1", "1", 0, 2},
                {"Foreground", "d1", "2", 1, 0},
                {"Foreground", "d2", "5", 1, 30},
                {"Win Panel Acildi. ", "d2", "5", 2, 0}};
    for (const auto& r : rows) {
        auto record = Record(r.olay);
        record["cihaz_kimligi"] = r.device;
        // oturum and gun get the same value, so device d1 reports 1 and 2 in both fields and d2
        // reports 5.
        record["oturum"] = r.oturum;
        record["gun"] = r.oturum;
        std::string error;
        ASSERT_GT(store_->Insert(EventOf(record, at(r.minute, r.second)), &error), 0) << error;
    }
    services::EventQuery all;
    all.limit = 100;
    using Counts = std::vector<std::pair<std::string, long long>>;
    // Names come with the largest count first; the two names with one event each follow in
    // alphabetical order. The trailing blank in "Win Panel Acildi. " has to survive grouping.
    EXPECT_EQ(store_->CountByName(all),
              (Counts{{"Foreground", 3}, {"Admob Banner Yuklendi", 1}, {"Win Panel Acildi. ", 1}}));
    using Minutes = std::vector<std::pair<long long, long long>>;
    // Buckets are labelled with the start of their minute. Events at 0:01 and 0:02 fall in the
    // first, 1:00 and 1:30 in the second, 2:00 in the third.
    EXPECT_EQ(store_->CountPerMinute(all), (Minutes{{1700000040, 2}, {1700000100, 2}, {1700000160, 1}}));
    auto devices = store_->Devices(all);
    ASSERT_EQ(devices.size(), 2u);
    // d2 sent the latest event, at 2:00, against 1:00 for d1, and is listed first.
    EXPECT_EQ(devices[0].device, "d2");
    // d2 has just one oturum value, "5", so the expected 5 is that number itself and not a count
    // of distinct sessions.
    EXPECT_EQ(devices[0].sessions, 5);
    EXPECT_EQ(devices[1].events, 3);
    EXPECT_EQ(devices[1].days, 2);
    EXPECT_EQ(devices[1].first, "2023-11-14T22:14:01.000Z");
    // The flag decides how a name is compared. With true, "Admob" matches the longer "Admob Banner
    // Yuklendi"; with false the whole name must be equal, so "Win" doesn't match "Win Panel
    // Acildi. ".
    const std::vector<services::NameMatch> matches = {{"Foreground", false}, {"Admob", true}, {"Win", false}};
    EXPECT_EQ(store_->CountMatches(all, matches), (std::vector<long long>{3, 1, 0}));
    auto runs = store_->FirstHitPerRun(all, matches);
    // A run is a device together with its oturum: d2/5, d1/2 and d1/1, listed here from the latest
    // to the earliest.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].device, "d2");
    EXPECT_EQ(runs[0].run, "5");
    EXPECT_EQ(runs[0].events, 2);
    ASSERT_EQ(runs[2].firstHit.size(), 2u);
    // Each hit pairs an index into matches with the time of its first event. Run d1/1 has
    // Foreground (index 0) at 0:01 and Admob (index 1) at 0:02; "Win" hit nothing and has no
    // entry.
    EXPECT_EQ(runs[2].firstHit[1], (std::pair<size_t, double>{1, at(0, 2)}));
    // The filters: a name part, a device, a time range.
    services::EventQuery view = all;
    // "ore" occurs inside "Foreground" only. For d1 that leaves the events at 0:01 and 1:00, and
    // since = 0:02 drops the first.
    view.name = "ore";
    view.device = "d1";
    view.since = at(0, 2);
    EXPECT_EQ(store_->Find(view).size(), 1u);
    // The remaining event lies exactly at until, and the result is empty: the upper bound is
    // exclusive.
    view.until = at(1, 0);
    EXPECT_EQ(store_->Find(view).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stores, EventStoreTest, ::testing::ValuesIn(StoreKinds()),
                         [](const auto& info) { return std::string(info.param); });

// The record the game sends, as its telemetry sender fills it on a desktop run.
nlohmann::ordered_json GameRecord(int i) {
    // Starts from the fixture's record so that the assignments below overwrite values in place.
    // ordered_json appends a key it doesn't know yet, so a misspelled name here would add a field
    // instead of filling one.
    auto r = Record("");
    // Values built from i repeat the way real traffic does: 50 devices, 40 oturum values and two
    // event names, beside a few that change with each event. The size measured per event depends
    // on this mix.
    const std::pair<const char*, std::string> values[] = {
        {"ulke", "TR"},
        {"tarih", ""},
        {"zaman_dilimi", "Europe/Istanbul"},
        {"cihaz_kimligi",
         "6f1e0c9b2a4d8e7f6f1e0c9b2a4d8e7f6f1e0c9b2a4d8e7f6f1e0c9b2a4d8e" + std::to_string(100 + i % 50)},
        {"uygulama_versiyonu", "1.0.0"},
        {"paket_adi", "com.sinkhole.game"},
        {"ilk_giris", ""},
        {"install", ""},
        {"level", ""},
        {"test_cihazi", ""},
        {"isletim_sistemi", "Linux 6.1.0-28-amd64 Debian GNU/Linux 12 (bookworm) x86_64"},
        {"android_versiyonu", ""},
        {"reklam_yuzdesi", "3"},
        {"reklam_suresi", "30"},
        {"uygulama_saniyesi", std::to_string(i % 3000)},
        {"unity_editor", "0"},
        {"dil", "Turkish"},
        {"ip", "85.105.1.2"},
        {"oturum", std::to_string(i % 40)},
        {"olay", i % 3 ? "Admob Banner Yuklendi" : "Foreground"},
        {"sehir", "Istanbul"},
        {"bolge", "Besiktas"},
        {"screen_width", "1280"},
        {"screen_height", "720"},
        {"reklam_firmalari", "Banner=(admob,vx),Gecis=(admob,vx),Odullu=(admob,vx)"},
        {"uygulama_adi", "sinkhole"},
        {"toplam_oynama_suresi", std::to_string(40000 + i)},
        {"ilk_versiyon", "1.0.0"},
        {"gun", "12"},
        {"cihaz_tarih", std::to_string(1767000000 + i)},
        {"onceki_giris_tarihi", "24-12-2026"},
        {"toplam_gunluk_oynama_suresi", std::to_string(600 + i % 100)}};
    for (const auto& [k, v] : values) r[k] = v;
    return r;
}

// Works on files directly, so each test gets a directory named after the process and the test;
// runs side by side don't share files.
class SqliteFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sinkhole-store-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so leftovers of an earlier run that never reached
        // TearDown are removed first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(SqliteFileTest, AGameEventTakesAtMostFiveHundredBytesOnDisk) {
    const fs::path db = dir_ / "events.db";
    constexpr int kEvents = 20000;
    {
        // The block ends the store's life before the sizes are read, so the files are measured
        // after the store has closed them.
        std::string error;
        auto store = services::EventStore::Open(db.string(), &error);
        ASSERT_TRUE(store) << error;
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                // Thread t takes t, t + 8, t + 16 and so on, which covers 0 to 19999 once each
                // without shared state.
                for (int i = t; i < kEvents; i += 8) {
                    std::string why;
                    // The returned id is ignored here; a failed insert shows up as a short Count()
                    // after the joins.
                    store->Insert(EventOf(GameRecord(i), 1767000000 + i * 0.01), &why);
                }
            });
        for (auto& t : threads) t.join();
        ASSERT_EQ(store->Count(), static_cast<size_t>(kEvents));
    }
    size_t bytes = 0;
    // Adds up whatever is in the directory, so side files left next to the database count too. The
    // limit amounts to 10,000,000 bytes for 20,000 events.
    for (const auto& entry : fs::directory_iterator(dir_)) bytes += fs::file_size(entry.path());
    const double perEvent = static_cast<double>(bytes) / kEvents;
    RecordProperty("bytes_per_event", std::to_string(perEvent));
    EXPECT_LE(perEvent, 500.0) << bytes << " bytes for " << kEvents << " events";
}

// The table of the earlier version: the raw body beside the fields as JSON.
void WriteOldDatabase(const fs::path& db, const std::vector<std::pair<std::string, nlohmann::ordered_json>>& rows) {
    // Must return void for the ASSERT macros to compile. A failed one leaves this helper only, and
    // the calling test goes on.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.string().c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h,
                           "CREATE TABLE events(id INTEGER PRIMARY KEY AUTOINCREMENT, received_at REAL NOT NULL,"
                           " received_text TEXT NOT NULL, remote_addr TEXT NOT NULL, raw_body TEXT NOT NULL,"
                           " fields TEXT NOT NULL, olay TEXT, paket_adi TEXT, cihaz_kimligi TEXT, ulke TEXT);"
                           "CREATE INDEX events_received ON events(received_at);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h,
                                 "INSERT INTO events(id, received_at, received_text, remote_addr, raw_body, fields,"
                                 " olay) VALUES(?, ?, 'x', '10.0.0.9', ?, ?, ?)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    // Ids start at 7 and step by 3, giving 7 and 10 for two rows. A conversion that numbered rows
    // afresh would produce other ids.
    long long id = 7;
    for (const auto& [text, fields] : rows) {
        // A statement that has been stepped must be reset before it takes new bindings; on the
        // first pass the reset has no effect.
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, id);
        sqlite3_bind_double(st, 2, 1700000000.0 + static_cast<double>(id));
        // raw_body holds the enciphered text with its exact bytes, while fields holds the parsed
        // values dumped again. An escaped spelling therefore survives in raw_body alone.
        const std::string body = wire::Encrypt(text, kKey), json = fields.dump();
        const std::string olay = fields["olay"];
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding doesn't depend on the
        // lifetime of strings local to this loop.
        sqlite3_bind_text(st, 3, body.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, json.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, olay.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        id += 3;
    }
    // sqlite3_close refuses to close a connection that still has an unfinalized statement, so the
    // statement goes first.
    sqlite3_finalize(st);
    sqlite3_close(h);
}

TEST_F(SqliteFileTest, AnOlderFileIsConvertedWithItsIdsFieldsAndExactTexts) {
    const fs::path db = dir_ / "old.db";
    auto plain = GameRecord(1), other = GameRecord(2);
    other["olay"] = "Admob \xC3\x96\x64\xC3\xBCll\xC3\xBC";
    std::string escaped = other.dump();
    escaped.replace(escaped.find("\xC3\x96"), 2, "\\u00d6");
    WriteOldDatabase(db, {{plain.dump(), plain}, {escaped, other}});
    const auto before = fs::file_size(db);

    std::string error;
    // The old raw bodies are enciphered, and their texts can't be recovered without the key. Open
    // gives null and an error that names the cipher key.
    EXPECT_FALSE(services::EventStore::Open(db.string(), &error));  // no key: refused, untouched
    EXPECT_NE(error.find("cipher key"), std::string::npos) << error;
    EXPECT_EQ(fs::file_size(db), before);

    auto store = services::EventStore::Open(db.string(), &error, kKey);
    ASSERT_TRUE(store) << error;
    auto events = store->Query();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, 7);
    EXPECT_EQ(events[1].id, 10);
    EXPECT_EQ(events[0].remoteAddr, "10.0.0.9");
    EXPECT_EQ(events[0].receivedAt, 1700000007.0);
    EXPECT_EQ(events[0].fieldsJson, plain.dump());
    EXPECT_EQ(events[1].Field("olay"), other["olay"]);
    // Matches only if the text came from the deciphered raw body; dumping the fields again would
    // give the unescaped letter.
    EXPECT_EQ(events[1].recordText, escaped);
    // New events follow the old ones, and the file opens again as it is.
    EXPECT_GT(store->Insert(EventOf(plain, 1700000100), &error), 10);
    // Closed first, so the next Open reads the file and not a live connection's state.
    store.reset();
    // Opens without a key this time: once converted, the file holds nothing that has to be
    // deciphered.
    store = services::EventStore::Open(db.string(), &error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->Count(), 3u);
}

}  // namespace
