// The stand-in against hostile and careless clients over real loopback sockets: refusals that
// quote nothing, bodies bounded in every encoding, nesting, memory kept by default, slow and
// idle clients, range floods, symlink swaps, log escaping, strict records and bad addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <httplib.h>

#include "server/RequestGuard.h"
#include "server/Text.h"
#include "tests/server/ServerFixture.h"

namespace {

using namespace server_test;
using Clock = std::chrono::steady_clock;

class HostileTest : public StandInTest {
protected:
    void Adjust(services::ServerOptions& o) override {
        TightenLimits(o, 300);
        o.threads = 8;  // fewer workers than the slow clients below
        o.limits.maxOpenPerAddress = 16;
    }
    std::string Post(const std::string& path, const std::string& body, const std::string& extraHeaders = "") {
        return Exchange("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body);
    }
    std::string Get(const std::string& target, const std::string& extraHeaders = "", const char* from = nullptr) {
        return Exchange("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n", from);
    }
    bool AnyLogLineHas(const std::string& text) const { return Logged(text); }
};

TEST_F(HostileTest, RefusedRecordsQuoteNoBodyBytesAndAllGetOneAnswer) {
    // Each deciphers to text holding a marker; a refusal that quoted what it read would show it.
    const std::string marker = "QZXMARK";
    auto record = Record("x");
    record["olay"] = 3;
    const std::string texts[] = {"{\"ulke\":" + marker + "}", "[\"" + marker + "\"]", "{\"" + marker + "\":\"a\"}",
                                 "{\"ulke\":\"a\"," + marker, "\"" + marker + "\"",   record.dump() + marker};
    std::string firstBody;
    for (const auto& text : texts) {
        std::string answer = Post("/stat.php", wire::Encrypt(text, kKey));
        EXPECT_EQ(StatusOf(answer), 400) << text;
        EXPECT_EQ(answer.find(marker), std::string::npos) << answer;
        if (firstBody.empty()) firstBody = BodyOf(answer);
        EXPECT_EQ(BodyOf(answer), firstBody) << "refusals past the cipher must not differ: " << text;
    }
    for (const auto& line : server_.LogLines()) EXPECT_EQ(line.find(marker), std::string::npos) << line;
    EXPECT_TRUE(Logged("stat.php: rejected"));
    EXPECT_EQ(server_.EventCount(), 0u);
}

TEST_F(HostileTest, BodiesPastTheLimitAreRefusedInEveryEncodingBeforeTheyAreHeld) {
    // A declared length past the limit is answered before a byte of the body is sent.
    std::string answer = Exchange("POST /stat.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 400000000\r\n\r\n");
    EXPECT_EQ(StatusOf(answer), 413) << answer;

    // Chunked: the stand-in stops at the limit while the client still has 16 MB to send.
    const size_t before = PeakResidentBytes();
    RawClient c(port_);
    ASSERT_TRUE(c.Send("POST /stat.php HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk(64 * 1024, 'A');
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    size_t sent = 0;
    for (int i = 0; i < 256 && c.Send(size + chunk + "\r\n"); ++i) sent += chunk.size();
    answer = c.ReadAll(2000);
    EXPECT_EQ(StatusOf(answer), 413) << answer.substr(0, 200);
    EXPECT_LT(sent, 8u << 20) << "the stand-in kept reading";
    if (kResidentSizesMeaningful) { EXPECT_LT(PeakResidentBytes() - before, 32u << 20); }

    const std::pair<const char*, int> framings[] = {
        {"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", 400},
        {"Transfer-Encoding: gzip\r\n", 501},
        {"Content-Length: 5x\r\n", 400},
        {"", 411},
        {"Content-Length: 5\r\nContent-Type: multipart/form-data; boundary=b\r\n", 415}};
    for (const auto& [headers, status] : framings)
        EXPECT_EQ(
            StatusOf(Exchange(std::string("POST /stat.php HTTP/1.1\r\nHost: 127.0.0.1\r\n") + headers + "\r\nhello")),
            status)
            << headers;
    EXPECT_EQ(StatusOf(Exchange("PUT /x HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n")), 411);
}

TEST_F(HostileTest, DeeplyNestedRecordsAreRefusedWithoutBuildingThem) {
    const size_t before = PeakResidentBytes();
    const std::string nested[] = {std::string(190000, '['), "{\"ulke\":" + std::string(190000, '{'),
                                  "{\"ulke\":[" + std::string(190000, '[')};
    for (const auto& text : nested) { EXPECT_EQ(StatusOf(Post("/stat.php", wire::Encrypt(text, kKey))), 400); }
    // A parser that built the tree would hold tens of megabytes for these.
    if (kResidentSizesMeaningful) { EXPECT_LT(PeakResidentBytes() - before, 24u << 20); }
    EXPECT_TRUE(services::JsonDepthWithin("[[]]", 2));
    EXPECT_FALSE(services::JsonDepthWithin("[[[]]]", 2));
    EXPECT_TRUE(services::JsonDepthWithin("[\"[[[[\"]", 1));
}

TEST_F(HostileTest, StrictRecordsRefuseDuplicateKeysBlanksAndAByteOrderMark) {
    const std::string compact = Record("tek").dump();
    std::string twice = compact;
    twice.insert(twice.size() - 1, ",\"olay\":\"ikinci\"");
    const std::pair<const char*, std::string> cases[] = {{"olay twice", twice},
                                                         {"pretty printed", Record("tek").dump(2)},
                                                         {"blank after colon",
                                                          [&] {
                                                              std::string t = compact;
                                                              t.insert(t.find(':') + 1, " ");
                                                              return t;
                                                          }()},
                                                         {"byte order mark", "\xEF\xBB\xBF" + compact},
                                                         {"object as a value", [&] {
                                                              auto r = Record("x");
                                                              r["ip"] = nlohmann::ordered_json::object();
                                                              return r.dump();
                                                          }()}};
    for (const auto& [name, text] : cases)
        EXPECT_EQ(StatusOf(Post("/stat.php", wire::Encrypt(text, kKey))), 400) << name;
    EXPECT_EQ(server_.EventCount(), 0u);
    EXPECT_TRUE(Logged("key \"olay\" appears twice"));
    EXPECT_EQ(StatusOf(Post("/stat.php", wire::Encrypt(compact, kKey))), 200);
    ASSERT_EQ(server_.EventCount(), 1u);
    EXPECT_EQ(server_.Events()[0].Field("olay"), "tek");
}

TEST(HostileDefaults, NothingIsKeptPerRequestAndLoggedFieldsAreCut) {
    services::ServerOptions o;
    auto dir = fs::temp_directory_path() / ("sinkhole-defaults-" + std::to_string(::getpid()));
    WriteFile(dir / "a.txt", "a");
    o.dataDir = dir.string();
    o.cipherKey = kKey;
    o.quiet = true;
    std::vector<std::string> logged;
    std::mutex mutex;
    o.log = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        logged.push_back(line);
    };
    services::Server server;
    int port = server.Start(o);
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    // Long paths and headers: each request used to leave its path and query behind.
    const std::string pad(6000, 'p'), bigHeader(8000, 'h');
    auto ask = [&](int n) {
        for (int i = 0; i < n; ++i)
            client.Get(("/a.txt?n=" + std::to_string(i) + "&pad=" + pad).c_str(), {{"X-Big", bigHeader}});
    };
    ask(100);
    const size_t before = ResidentBytes();
    ask(1000);
    const size_t after = ResidentBytes();
    if (kResidentSizesMeaningful) { EXPECT_LT(after > before ? after - before : 0, 8u << 20); }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(server.LogLines().empty());

    auto record = Record("x");
    nlohmann::ordered_json withHugeKey = nlohmann::ordered_json::object();
    withHugeKey[std::string(1 << 20, 'k')] = "v";
    for (auto it = record.begin(); it != record.end(); ++it) withHugeKey[it.key()] = it.value();
    ASSERT_TRUE(client.Post("/stat.php", wire::Encrypt(withHugeKey.dump(), kKey), "text/plain"));
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_FALSE(logged.empty());
    for (const auto& line : logged) EXPECT_LT(line.size(), 1024u);
    server.Stop();
    fs::remove_all(dir);
}

TEST_F(HostileTest, SlowAndIdleClientsHoldNoWorkerAndStopDoesNotWaitForThem) {
    std::atomic<bool> done{false};
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 12; ++i) {
        slow.push_back(std::make_unique<RawClient>(port_, "127.0.0.2"));
        slow.back()->Send("GET /adManager.txt HTTP/1.1\r\n");
    }
    std::thread trickle([&] {
        for (int round = 0; !done && round < 20; ++round) {
            for (auto& c : slow) c->Send("X-Slow: 1\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // Well-behaved callers are answered at once meanwhile.
    httplib::Client client("127.0.0.1", port_);
    for (int i = 0; i < 10; ++i) {
        auto start = Clock::now();
        auto res = client.Get("/adManager.txt");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(250));
    }
    // The head deadline closes the slow ones.
    for (auto& c : slow) EXPECT_TRUE(c->ClosedWithin(1500));
    done = true;
    trickle.join();
    EXPECT_TRUE(Logged("sent no complete request within 300 ms"));

    // Beyond the per-address bound the next connection is refused; other addresses still served.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 16; ++i) idle.push_back(std::make_unique<RawClient>(port_, "127.0.0.3"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(StatusOf(Get("/adManager.txt", "", "127.0.0.3")), 503);
    EXPECT_EQ(StatusOf(Get("/adManager.txt")), 200);

    // Stop drops the idle ones at once instead of waiting for them.
    auto start = Clock::now();
    server_.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(HostileTest, ManyRangesGetTheWholeBodyOnceAndOneRangeItsSlice) {
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    WriteFile(data_ / "big.bin", big);
    std::string ranges = "Range: bytes=0-";
    for (int i = 0; i < 1000; ++i) ranges += ",0-";
    std::string answer = Get("/big.bin", ranges + "\r\n");
    EXPECT_EQ(StatusOf(answer), 200);
    EXPECT_EQ(BodyOf(answer), big);
    EXPECT_TRUE(Logged("asked for several ranges"));
    // Two Range headers count as several too; on a small in-memory answer as well.
    answer = Get("/adManager.txt", "Range: bytes=0-1\r\nRange: bytes=0-1\r\n");
    EXPECT_EQ(BodyOf(answer), "{\"com.sinkhole.game\":{}}");

    answer = Get("/big.bin", "Range: bytes=26-51\r\n");
    EXPECT_EQ(StatusOf(answer), 206);
    EXPECT_EQ(BodyOf(answer), big.substr(26, 26));
}

TEST_F(HostileTest, ASymlinkSwappedInAtAnyMomentNeverLeadsOutside) {
    const fs::path target = data_ / "swap.txt";
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        const fs::path plain = data_ / "plain.tmp", link = data_ / "link.tmp";
        for (int i = 0; !done; ++i) {
            if (i % 2) {
                WriteFile(plain, "inside");
                ::rename(plain.c_str(), target.c_str());
            } else {
                std::error_code ec;
                fs::remove(link, ec);
                fs::create_symlink(dir_ / "secret.txt", link, ec);
                ::rename(link.c_str(), target.c_str());
            }
        }
    });
    httplib::Client client("127.0.0.1", port_);
    int inside = 0, outside = 0;
    for (int i = 0; i < 1500; ++i) {
        auto res = client.Get("/swap.txt");
        if (!res) continue;
        inside += res->body == "inside";
        outside += res->body.find("outside") != std::string::npos;
    }
    done = true;
    swapper.join();
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);
}

TEST_F(HostileTest, LoggedValuesAreEscaped) {
    const std::string olay = "line\nbreak \x1b[31mred\x1b[0m \x7f end";
    ASSERT_EQ(StatusOf(Post("/stat.php", wire::Encrypt(Record(olay).dump(), kKey))), 200);
    EXPECT_EQ(server_.Events()[0].Field("olay"), olay);  // stored as sent
    ASSERT_EQ(StatusOf(Get("/geo/%1b%5b2J%0a/json")), 400);
    bool found = false;
    for (const auto& line : server_.LogLines()) {
        EXPECT_EQ(line.find_first_of("\n\r\x1b"), std::string::npos) << services::LogText(line);
        found |= line.find("olay \"line\\nbreak \\x1b[31mred\\x1b[0m \\x7f end\"") != std::string::npos;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(services::LogText("ab\xc3\xa7"
                                "cd",
                                3),
              "ab...(6 bytes)");  // never half a letter
    EXPECT_EQ(services::LogText(std::string(500, 'x'), 10), "xxxxxxxxxx...(500 bytes)");
}

TEST_F(HostileTest, InvalidAddressesGet400AndNoInternalText) {
    for (const char* target : {"/geo/%ff/json", "/geo/not-an-address/json", "/geo/1.2.3.4.5/json"}) {
        std::string answer = Get(target);
        EXPECT_EQ(StatusOf(answer), 400) << target;
        EXPECT_EQ(answer.find("EXCEPTION"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("json.exception"), std::string::npos) << answer;
    }
    EXPECT_EQ(StatusOf(Get("/geo/2001:db8::1/json")), 200);
    const std::string token = std::string(services::kAdminTokenHeader) + ": " + server_.AdminToken() + "\r\n";
    EXPECT_EQ(StatusOf(Get("/_events?since=nan", token)), 400);
    EXPECT_EQ(StatusOf(Get("/_events?since=2020-01-01junk", token)), 400);
}

}  // namespace
