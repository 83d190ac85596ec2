// The statistics receiver and its listings at volume, on each store: a SIGTERM under load loses
// no answered event, retries with a key are stored once, the listings page by cursor, and large
// listings stream in bounded memory.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include <httplib.h>

#include "tests/server/ServerFixture.h"
#include "tests/server/ServiceProcess.h"

namespace {

using namespace server_test;

// Uses the same key that the servers below are given, and olay is the field by which the tests
// recognise an event afterwards.
std::string Body(const std::string& olay) { return wire::Encrypt(Record(olay).dump(), kKey); }

// Posts distinct events from several clients until stop; each answered "OK" is listed.
struct Load {
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    // One list per client, each written by its own thread alone, so no lock is needed while
    // posting. Read the lists only after Stop has joined the threads.
    std::vector<std::vector<std::string>> answered;

    void Start(int port, int clients) {
        // Sized before the first thread starts, because growing the outer vector later would move
        // lists that are in use.
        answered.resize(clients);
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([this, port, c] {
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(true);
                // The flag is looked at between posts, so a post under way is finished and its
                // answer counted. The number also advances after a failure, so no name is sent
                // twice.
                for (int i = 0; !stop; ++i) {
                    const std::string olay = "c" + std::to_string(c) + "-" + std::to_string(i);
                    auto res = client.Post("/stat.php", Body(olay), "application/json");
                    // Without an OK the event may or may not have been stored, so nothing is
                    // claimed for it.
                    if (res && res->status == 200 && res->body == "OK") answered[c].push_back(olay);
                }
            });
    }
    void Stop() {
        stop = true;
        for (auto& t : threads) t.join();
    }
    size_t Count() const {
        size_t n = 0;
        for (const auto& list : answered) n += list.size();
        return n;
    }
};

// Each test runs once per store kind. SetUp picks an unused store and a fresh data folder, and the
// tests reach that same store both through a server and directly with EventStore::Open.
class StoreServerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string error;
        where_ = StoreAddress(GetParam(), &error);
        if (where_.empty()) GTEST_SKIP() << error;
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test's name has a slash before its parameter, as in Name/sqlite, which
        // would make a nested folder.
        for (char& c : name) c = c == '/' ? '-' : c;  // a case of a suite run per store: one folder, not two
        dir_ = fs::temp_directory_path() / ("sinkhole-storeserver-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data");
    }
    void TearDown() override {
        DropStore(where_);
        fs::remove_all(dir_);
    }
    std::vector<std::string> ServeFlags() const {
        return {"--data", (dir_ / "data").string(), "--store", where_, "--key", kKey};
    }
    std::string where_;
    fs::path dir_;
};

TEST_P(StoreServerTest, ASigtermUnderLoadLosesNoAnsweredEvent) {
    ServiceProcess front;
    const int port = front.Start(ServeFlags());
    ASSERT_GT(port, 0);
    Load load;
    load.Start(port, 24);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // The server is stopped while all 24 clients are still posting; ending the load first would
    // test an idle shutdown. Posts after its exit get no OK and are not listed.
    const int status = front.Stop(SIGTERM);
    load.Stop();
    // A process killed by the signal itself fails here, as WIFEXITED is then false; it has to end
    // by its own exit with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Guards against an empty success: with few answers the check below would prove little.
    ASSERT_GT(load.Count(), 100u);

    std::string error;
    auto store = services::EventStore::Open(where_, &error, kKey);
    ASSERT_TRUE(store) << error;
    std::map<std::string, int> stored;
    for (const auto& e : store->Query()) ++stored[e.Field("olay")];
    // A missing event reads as 0 and a doubled one as 2, so both fail. Events stored without an
    // answered OK are allowed and not looked at.
    for (const auto& list : load.answered)
        for (const auto& olay : list) EXPECT_EQ(stored[olay], 1) << olay << " was answered OK";
}

TEST_P(StoreServerTest, ListingsPageByCursorAndStreamLargeAnswersInBoundedMemory) {
    services::ServerOptions options;
    options.dataDir = (dir_ / "data").string();
    options.dbPath = where_;
    options.cipherKey = kKey;
    options.quiet = true;
    // Runs inside the test process, unlike the server above, so the resident sizes read below
    // include it.
    services::Server server;
    std::string error;
    const int port = server.Start(options, &error);
    ASSERT_GT(port, 0) << error;
    {  // 12,000 events written beside the server, as a second front would
        auto filler = services::EventStore::Open(where_, &error, kKey);
        ASSERT_TRUE(filler) << error;
        // 120 writers with 100 events each make the 12,000, named w0-0 to w119-99.
        std::vector<std::thread> writers;
        for (int w = 0; w < 120; ++w)
            writers.emplace_back([&, w] {
                auto record = Record("");
                for (int i = 0; i < 100; ++i) {
                    record["olay"] = "w" + std::to_string(w) + "-" + std::to_string(i);
                    services::NewEvent e{1767000000.0 + i, "127.0.0.1", record.dump(), {}, {}};
                    // The record goes in twice, as its JSON text and as separate name and value
                    // pairs.
                    for (auto it = record.begin(); it != record.end(); ++it)
                        e.fields.emplace_back(it.key(), it.value());
                    std::string why;
                    EXPECT_GT(filler->Insert(e, &why), 0) << why;
                }
            });
        for (auto& t : writers) t.join();
    }
    const size_t total = server.EventCount();
    ASSERT_EQ(total, 12000u);

    // /_events: pages of 5000 oldest first, each naming the next cursor, together every event once.
    httplib::Client client("127.0.0.1", port);
    client.set_default_headers({{"X-Admin-Token", server.AdminToken()}});
    std::vector<long long> ids;
    // The cursor is exclusive and stored ids are above 0, so 0 starts at the oldest event.
    std::string after = "0";
    // The 12,000 events take three pages: 5000, 5000 and 2000. The last names no cursor, which
    // ends the loop; the cap of 10 stops a cursor that never runs out.
    for (int pages = 0; pages < 10 && !after.empty(); ++pages) {
        auto res = client.Get(("/_events?limit=5000&after=" + after).c_str());
        ASSERT_TRUE(res && res->status == 200);
        auto page = nlohmann::json::parse(res->body);
        for (const auto& e : page) ids.push_back(e["id"].get<long long>());
        const std::string next = res->get_header_value("X-Next-After");
        // A next cursor is expected exactly when the page is full.
        EXPECT_EQ(next.empty(), page.size() < 5000) << page.size();
        if (!page.empty() && !next.empty()) { EXPECT_EQ(next, std::to_string(page.back()["id"].get<long long>())); }
        after = next;
    }
    EXPECT_EQ(ids.size(), total);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // Sorted order alone would let an id repeat across a page border; a set of the same size rules
    // that out.
    EXPECT_EQ(std::set<long long>(ids.begin(), ids.end()).size(), total);

    // /api/events: newest first, "next" leads to the older page.
    auto first = nlohmann::json::parse(client.Get("/api/events?limit=3")->body);
    ASSERT_EQ(first["events"].size(), 3u);
    auto second = nlohmann::json::parse(
        client.Get(("/api/events?limit=3&before=" + std::to_string(first["next"].get<long long>())).c_str())->body);
    ASSERT_EQ(second["events"].size(), 3u);
    // The newest event of the second page must be older than the oldest of the first, so the pages
    // do not overlap.
    EXPECT_LT(second["events"][0]["id"].get<long long>(), first["events"][2]["id"].get<long long>());
    // Values just outside the limits, a negative cursor and text that is not wholly a number must
    // be refused, not adjusted.
    for (const char* bad : {"/_events?limit=0", "/_events?limit=10001", "/_events?after=-1", "/_events?after=x",
                            "/api/events?before=0", "/api/events?before=12x"})
        EXPECT_EQ(client.Get(bad)->status, 400) << bad;

    // Eight full listings at once, read and dropped as they come: the server holds a piece of each.
    if (!kResidentSizesMeaningful) return;
    // The peak never falls, so the difference shows only what the readers push above every earlier
    // high.
    const size_t before = PeakResidentBytes();
    std::vector<std::thread> readers;
    std::atomic<size_t> bytes{0};
    for (int r = 0; r < 8; ++r)
        readers.emplace_back([&] {
            RawClient raw(port);
            // Asking the server to close lets the end of the answer show as the end of the
            // connection.
            raw.Send("GET /_events?limit=6000 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Admin-Token: " + server.AdminToken() +
                     "\r\nConnection: close\r\n\r\n");
            char buffer[65536];
            std::string tail;
            for (;;) {
                std::string piece = raw.ReadAll(5000, sizeof buffer);
                // An empty piece ends the reading, whether the answer is complete or nothing came
                // in time; the check on the tail tells the two apart.
                if (piece.empty()) break;
                bytes += piece.size();
                // Keeps the last 16 bytes. With 16 held and 100 new, the cut is at 116 - 16 = 100;
                // with 10 in all, max makes it 0, where a plain subtraction would wrap.
                tail = (tail + piece).substr(std::max<size_t>(tail.size() + piece.size(), 16) - 16);
            }
            // The closing bracket followed by the zero-length chunk shows that the whole array
            // arrived. These 8 bytes fit in the tail even when they were split between two pieces.
            EXPECT_NE(tail.find("]\r\n0\r\n\r\n"), std::string::npos) << tail;
        });
    for (auto& t : readers) t.join();
    const size_t growth = PeakResidentBytes() - before;
    // At least 500 bytes for each of 8 x 6000 events, 24,000,000 in all, so that short answers
    // cannot pass as low memory use.
    EXPECT_GT(bytes.load(), 8u * 6000u * 500u);
    std::printf("peak resident growth %zu MB for %zu MB of answers\n", growth >> 20, bytes.load() >> 20);
    EXPECT_LT(growth, 32u << 20) << "peak resident grew " << (growth >> 20) << " MB for " << (bytes.load() >> 20)
                                 << " MB of answers";
}

// The store kind becomes the end of the test name, so a failure shows which store it came from.
INSTANTIATE_TEST_SUITE_P(Stores, StoreServerTest, ::testing::ValuesIn(StoreKinds()),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
