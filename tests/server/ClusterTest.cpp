// Fronts that can be many: two sinkhole-services on one ClickHouse, one killed under load while
// clients retry on the other with the record's key; and a Distributed table over two ClickHouse
// servers (two shards) that the receiver writes through and the dashboard reads through.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include <httplib.h>

#include "tests/server/ServerFixture.h"
#include "tests/server/ServiceProcess.h"

namespace {

using namespace server_test;

// Encrypted with kKey, the same key that Flags() and the second test's options hand to the
// servers, so a front can read the record.
std::string Body(const std::string& olay) { return wire::Encrypt(Record(olay).dump(), kKey); }

// True only for status 200 with the body "OK". A false result doesn't prove the record was not
// stored: the front may have died between storing and answering. That is why the event name
// doubles as the idempotency key, and why each event a test counts needs its own name.
bool PostOnce(int port, const std::string& olay) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5);
    auto res = client.Post("/stat.php", {{"Idempotency-Key", olay}}, Body(olay), "application/json");
    return res && res->status == 200 && res->body == "OK";
}

class ClusterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ClickHouseInstalled()) GTEST_SKIP() << "clickhouse-server is not installed (./run installs it)";
        // Process id and test name keep parallel runs out of each other's folders.
        dir_ = fs::temp_directory_path() / ("sinkhole-cluster-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "data");
    }
    // Runs after a skipped SetUp too; dir_ is then still empty and there is nothing to remove.
    void TearDown() override { fs::remove_all(dir_); }
    // Both fronts get the same data folder, store and key, so either one can take over the other's
    // clients.
    std::vector<std::string> Flags(const std::string& where) const {
        return {"--data", (dir_ / "data").string(), "--store", where, "--key", kKey};
    }
    fs::path dir_;
};

TEST_F(ClusterTest, AFrontKilledUnderLoadLosesNothingAnsweredAndRetriesAreStoredOnce) {
    std::string error;
    const std::string where = StoreAddress("clickhouse", &error);
    ASSERT_FALSE(where.empty()) << error;
    ServiceProcess a, b;
    const int portA = a.Start(Flags(where)), portB = b.Start(Flags(where));
    ASSERT_GT(portA, 0);
    ASSERT_GT(portB, 0);

    // A retry of the same record through the other front is the same event.
    ASSERT_TRUE(PostOnce(portA, "both-fronts"));
    ASSERT_TRUE(PostOnce(portB, "both-fronts"));

    // Clients on both fronts; a failed post goes to the other front with the same key.
    std::atomic<bool> stop{false};
    std::atomic<int> retried{0};
    // Sized before the threads start. Each client appends only to its own list, so no lock is
    // needed, and the lists are read only after the joins.
    std::vector<std::vector<std::string>> answered(16);
    std::vector<std::thread> clients;
    for (int c = 0; c < 16; ++c)
        clients.emplace_back([&, c] {
            // stop is checked between records only, so a record already begun still gets all its
            // attempts.
            for (int i = 0; !stop; ++i) {
                const std::string olay = "c" + std::to_string(c) + "-" + std::to_string(i);
                // Set anew for each record: even clients try A first even after the kill, fail
                // there once, then move to B.
                int port = c % 2 ? portB : portA;
                for (int attempt = 0; attempt < 3; ++attempt) {
                    if (PostOnce(port, olay)) {
                        answered[c].push_back(olay);
                        break;
                    }
                    ++retried;
                    port = portB;  // A may be gone: B stays
                }
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // SIGKILL cannot be handled, so A gets no chance to finish or flush what it has accepted.
    a.Stop(SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    stop = true;
    for (auto& t : clients) t.join();
    // B stops only after the joins, since clients still finishing a record depend on it.
    b.Stop(SIGTERM);

    auto store = services::EventStore::Open(where, &error);
    ASSERT_TRUE(store) << error;
    std::map<std::string, int> stored;
    for (const auto& e : store->Query()) ++stored[e.Field("olay")];
    size_t total = 0;
    for (const auto& list : answered) {
        total += list.size();
        // A lost event reads as 0 here, because operator[] inserts a missing name with that count;
        // a doubled one reads as 2.
        for (const auto& olay : list) EXPECT_EQ(stored[olay], 1) << olay << " was answered OK";
    }
    // Also covers events that were stored but never answered OK: these may exist, but not twice.
    for (const auto& [olay, n] : stored) EXPECT_EQ(n, 1) << olay;
    EXPECT_EQ(stored["both-fronts"], 1);
    // Guards against passing with hardly any load.
    EXPECT_GT(total, 200u);
    EXPECT_GT(retried.load(), 0) << "the kill met no request in flight";
    RecordProperty("answered", static_cast<int>(total));
    RecordProperty("retried", retried.load());
    DropStore(where);
}

TEST_F(ClusterTest, TheReceiverWritesAndTheDashboardReadsThroughTwoShards) {
    int http[2], tcp[2];
    // All ports are chosen before either server starts, because the cluster definition given to
    // both must name both TCP ports.
    for (int i = 0; i < 2; ++i) {
        http[i] = testing_support::UnusedLoopbackPort();
        tcp[i] = testing_support::UnusedLoopbackPort();
    }
    // The element's name is the cluster name that "?cluster=two" refers to below.
    std::string cluster = "<two>";
    for (int i = 0; i < 2; ++i)
        cluster +=
            "<shard><replica><host>127.0.0.1</host><port>" + std::to_string(tcp[i]) + "</port></replica></shard>";
    cluster += "</two>";
    ClickHouseServer shards[2];
    std::string error;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(shards[i].Start(cluster, &error, http[i], tcp[i])) << error;
    // Each shard gets its table; the front's Distributed table on the first spreads over both.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(services::EventStore::Open("clickhouse://127.0.0.1:" + std::to_string(http[i]) + "/game", &error))
            << error;
    services::ServerOptions options;
    options.dataDir = (dir_ / "data").string();
    options.dbPath = "clickhouse://127.0.0.1:" + std::to_string(http[0]) + "/game?cluster=two";
    options.cipherKey = kKey;
    options.quiet = true;
    services::Server front;
    const int port = front.Start(options, &error);
    ASSERT_GT(port, 0) << error;

    constexpr int kEvents = 400;
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            // Client c sends c, c + 8, c + 16 and so on, so the eight clients cover 0 to 399 once
            // each, 50 apiece.
            for (int i = c; i < kEvents; i += 8) {
                // Every fourth event is a win: 100 wins and 300 banners.
                auto record = Record(i % 4 ? "Admob Banner Yuklendi" : "Win Panel Acildi. ");
                record["cihaz_kimligi"] = "device-" + std::to_string(i % 10);
                auto res = client.Post("/stat.php", wire::Encrypt(record.dump(), kKey), "application/json");
                EXPECT_TRUE(res && res->status == 200);
            }
        });
    for (auto& t : clients) t.join();

    // Both shards hold a part of the events, together all of them.
    long long held[2];
    // Asks each server for its own table, not the Distributed one, so the two counts can be added
    // without overlap.
    for (int i = 0; i < 2; ++i) held[i] = std::stoll(shards[i].Sql("SELECT count() FROM game.events"));
    // A loose floor of 80 out of 400: the split need not be even, but neither shard may be left
    // nearly empty.
    EXPECT_GT(held[0], kEvents / 5);
    EXPECT_GT(held[1], kEvents / 5);
    EXPECT_EQ(held[0] + held[1], kEvents);

    // The dashboard and the listing read the whole game through the Distributed table.
    httplib::Client client("127.0.0.1", port);
    client.set_default_headers({{"X-Admin-Token", front.AdminToken()}});
    auto counts = nlohmann::json::parse(client.Get("/api/counts")->body);
    EXPECT_EQ(counts["total"], kEvents);
    EXPECT_EQ(counts["byName"][0][0], "Admob Banner Yuklendi");
    // 400 * 3 / 4 = 300, ahead of the 100 wins, hence the first row.
    EXPECT_EQ(counts["byName"][0][1], kEvents * 3 / 4);
    // The device names come from i % 10, so ten differ however the events are spread over the
    // shards.
    EXPECT_EQ(counts["devices"].size(), 10u);
    auto latest = nlohmann::json::parse(client.Get("/api/events?limit=5&name=Win")->body);
    EXPECT_EQ(latest["events"].size(), 5u);
    auto all = nlohmann::json::parse(client.Get("/_events")->body);
    EXPECT_EQ(all.size(), static_cast<size_t>(kEvents));
    EXPECT_EQ(front.EventCount(), static_cast<size_t>(kEvents));
}

}  // namespace
