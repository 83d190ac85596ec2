// A bounded soak of the stand-in: rounds of every hostile kind of request at once, from another
// loopback address, while a well-behaved client keeps asking. Memory must stay flat from the
// first round to the last, and the well-behaved client must be answered throughout.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <thread>

#include <httplib.h>

#include "tests/server/ServerFixture.h"

namespace {

using namespace server_test;
using Clock = std::chrono::steady_clock;

class SoakTest : public StandInTest {
protected:
    void Adjust(services::ServerOptions& o) override {
        TightenLimits(o, 200);
        o.threads = 16;
        // History kept per request would count as growth: the measured rounds alone send 9 x 160 =
        // 1440 requests.
        o.keepRequests = 0;
        o.keepLogLines = 0;
        o.limits.maxOpenPerAddress = 64;
        o.limits.maxActivePerAddress = 8;
    }
};

struct HostileKind {
    const char* name;
    // Two threads call the same object at once, so a callable may only read what it captured.
    std::function<void(int port)> run;
    int perCall = 1;  // requests one call makes (the slow kind makes them side by side)
};

std::vector<HostileKind> HostileKinds() {
    const char* from = "127.0.0.2";
    // Captures are by value here and below, because the callables outlive this function's locals;
    // the address is a literal, so its pointer stays valid.
    auto exchange = [from](int port, const std::string& bytes) {
        RawClient c(port, from);
        c.Send(bytes);
        c.ReadAll(1000, 1u << 20);
    };
    auto post = [exchange](int port, const std::string& body) {
        exchange(port, "POST /stat.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n" + body);
    };
    // Makes 501 ranges that each ask for the whole file. Answered in full from the 256 KB big.bin,
    // they would come to about 125 MB for one request.
    std::string ranges = "Range: bytes=0-";
    for (int i = 0; i < 500; ++i) ranges += ",0-";
    // Called on the spot, so the 100,000-character key is built and encrypted once and the rounds
    // only copy the result.
    auto hugeKey = [] {
        nlohmann::ordered_json doc = nlohmann::ordered_json::object();
        doc[std::string(100000, 'k')] = "v";
        return wire::Encrypt(doc.dump(), kKey);
    }();
    return {
        {"declared length past the limit",
         [exchange](int port) { exchange(port, "POST /stat.php HTTP/1.1\r\nContent-Length: 400000000\r\n\r\n"); }},
        {"chunked past the limit",
         [from](int port) {
             RawClient c(port, from);
             c.Send("POST /stat.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n");
             // The chunk size is hexadecimal: 10000 is 65536 bytes, the same as 0x10000.
             const std::string chunk = "10000\r\n" + std::string(0x10000, 'A') + "\r\n";
             // At most 8 x 64 KB = 512 KB goes out, without a closing zero chunk. A failed send
             // ends the loop early, since the server may hang up midway.
             for (int i = 0; i < 8 && c.Send(chunk); ++i) {}
             c.ReadAll(1000);
         }},
        {"nested record", [post](int port) { post(port, wire::Encrypt(std::string(150000, '['), kKey)); }},
        {"huge key name", [post, hugeKey](int port) { post(port, hugeKey); }},
        {"big headers",
         [exchange](int port) {
             std::string head = "GET /adManager.txt HTTP/1.1\r\n";
             for (int i = 0; i < 6; ++i) head += "X-Big-" + std::to_string(i) + ": " + std::string(8000, 'h') + "\r\n";
             exchange(port, head + "\r\n");
         }},
        {"head never finished",
         [from](int port) {
             // The blank line that ends a head is never sent. All 20 connections stay open
             // together until the vector goes, which is why they are collected before the first
             // wait.
             std::vector<std::unique_ptr<RawClient>> clients;
             for (int i = 0; i < 20; ++i) {
                 clients.push_back(std::make_unique<RawClient>(port, from));
                 clients.back()->Send("GET /adManager.txt HTTP/1.1\r\nX-Slow: 1\r\n");
             }
             for (auto& c : clients) c->ClosedWithin(1000);
         },
         20},
        {"ranges flood",
         [exchange, ranges](int port) { exchange(port, "GET /big.bin HTTP/1.1\r\n" + ranges + "\r\n\r\n"); }},
        {"bad address", [exchange](int port) { exchange(port, "GET /geo/%ff/json HTTP/1.1\r\n\r\n"); }},
        {"not HTTP",
         [exchange](int port) {
             // The length 11 is given because the bytes contain zeros; without it the string would
             // end after the first four.
             exchange(port, std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n");
         }},
    };
}

TEST_F(SoakTest, MemoryStaysFlatAndWellBehavedClientsAreAnsweredThroughout) {
    // Each new client thread would otherwise get an allocator arena of its own, and their
    // growth would hide the stand-in's own.
    mallopt(M_ARENA_MAX, 2);
    WriteFile(data_ / "big.bin", std::string(256 * 1024, 'b'));
    const auto kinds = HostileKinds();
    // Sends perKind requests of each kind and returns when all are finished. With 40, each of a
    // kind's two threads makes 20 calls, or a single call when perCall is 20.
    auto round = [&](int perKind) {
        std::vector<std::thread> threads;
        for (const auto& kind : kinds)
            for (int t = 0; t < 2; ++t)
                threads.emplace_back([&, perKind] {
                    for (int i = 0; i < perKind / 2; i += kind.perCall) kind.run(port_);
                });
        for (auto& t : threads) t.join();
    };

    std::atomic<bool> done{false};
    std::atomic<int> answered{0}, failed{0};
    std::atomic<long long> slowestMs{0};
    std::thread wellBehaved([&] {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(2, 0);
        const std::string event = wire::Encrypt(Record("soak").dump(), kKey);
        while (!done) {
            auto start = Clock::now();
            auto get = client.Get("/adManager.txt");
            auto post = client.Post("/stat.php", event, "text/plain");
            // The fetch and the post count as one answer, and the time below covers both.
            const bool ok = get && get->status == 200 && post && post->status == 200 && post->body == "OK";
            (ok ? answered : failed)++;
            long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            // A plain compare and store is enough, because only this thread writes the value.
            if (ms > slowestMs) slowestMs = ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    round(40);  // warm-up: threads, allocator arenas and caches reach their working size
    const size_t warm = ResidentBytes();
    const auto start = Clock::now();
    for (int i = 0; i < 4; ++i) round(40);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const size_t after = ResidentBytes();
    done = true;
    // The counters are read after this join, so the last pair of requests is included.
    wellBehaved.join();

    // Converted before subtracting: the sizes are unsigned, and a process that shrank would
    // otherwise show a huge growth.
    const double growthMb = (static_cast<double>(after) - static_cast<double>(warm)) / (1 << 20);
    RecordProperty("residentAfterWarmUpMb", std::to_string(warm >> 20));
    RecordProperty("residentGrowthMb", std::to_string(growthMb));
    RecordProperty("peakResidentMb", std::to_string(PeakResidentBytes() >> 20));
    std::cout << "soak: " << kinds.size() << " kinds x 160 in " << seconds << " s; resident " << (warm >> 20)
              << " MB after warm-up, growth " << growthMb << " MB, peak " << (PeakResidentBytes() >> 20)
              << " MB; well-behaved answered " << answered << ", slowest " << slowestMs << " ms\n";
    if (kResidentSizesMeaningful) {
        EXPECT_LT(growthMb, 4.0);  // the event store's page cache may still fill up to 2 MB
    }
    EXPECT_EQ(failed, 0);
    EXPECT_GT(answered, 0);
    EXPECT_LT(slowestMs, 1500);
    // The server may notice the last hang-ups a little late, so it gets up to 100 x 10 ms before
    // the count must be zero.
    for (int i = 0; i < 100 && server_.OpenConnections() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server_.OpenConnections(), 0u);
}

}  // namespace
