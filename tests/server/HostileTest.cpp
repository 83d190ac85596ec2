// The stand-in against hostile and careless clients over real loopback sockets: refusals that
// quote nothing, bodies bounded in every encoding, nesting, memory kept by default, slow and
// idle clients, range floods, symlink swaps, log escaping, strict records and bad addresses;
// pages of other origins, rebinding, the admin token, a taken port, profile patches and numbers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <httplib.h>

#include <sys/wait.h>

#include "server/Connections.h"
#include "server/EventStore.h"
#include "server/RequestGuard.h"
#include "server/Text.h"
#include "tests/server/ServerFixture.h"

namespace {

using namespace server_test;
using Clock = std::chrono::steady_clock;

class HostileTest : public StandInTest {
protected:
    void Adjust(services::ServerOptions& o) override {
        // The 300 is the time in milliseconds a client has to complete a request, as the log text
        // in the slow-client test shows. Timings further down are chosen around it.
        TightenLimits(o, 300);
        o.threads = 8;  // fewer workers than the slow clients below
        // The 12 slow clients of one test share an address and stay under this bound; the 16 idle
        // ones of the same test fill it exactly.
        o.limits.maxOpenPerAddress = 16;
    }
    // Content-Length is taken from the body, so the framing is right unless a test spoils it.
    // extraHeaders is put straight before the blank line, so each header in it must end with CRLF
    // itself.
    std::string Post(const std::string& path, const std::string& body, const std::string& extraHeaders = "") {
        return Exchange("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body);
    }
    // from names the local address the connection comes from, which lets a test act as another
    // client on the loopback network. Null leaves the fixture's default.
    std::string Get(const std::string& target, const std::string& extraHeaders = "", const char* from = nullptr) {
        return Exchange("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n", from);
    }
    bool AnyLogLineHas(const std::string& text) const { return Logged(text); }
};

TEST_F(HostileTest, RefusedRecordsQuoteNoBodyBytesAndAllGetOneAnswer) {
    // Each deciphers to text holding a marker; a refusal that quoted what it read would show it.
    const std::string marker = "QZXMARK";
    auto record = Record("x");
    // Turns olay into a number. This record is used below with the marker appended, which makes it
    // a complete object followed by stray bytes.
    record["olay"] = 3;
    // In order: a bare word as value, an array, an unknown key, an object cut short, a plain
    // string, and bytes after the end. They fail at different points of reading a record.
    const std::string texts[] = {"{\"ulke\":" + marker + "}", "[\"" + marker + "\"]", "{\"" + marker + "\":\"a\"}",
                                 "{\"ulke\":\"a\"," + marker, "\"" + marker + "\"",   record.dump() + marker};
    std::string firstBody;
    for (const auto& text : texts) {
        std::string answer = Post("/stat.php", wire::Encrypt(text, kKey));
        EXPECT_EQ(StatusOf(answer), 400) << text;
        EXPECT_EQ(answer.find(marker), std::string::npos) << answer;
        if (firstBody.empty()) firstBody = BodyOf(answer);
        // The first refusal sets the body the others must equal, so a caller can't learn from the
        // answer how far its text was understood.
        EXPECT_EQ(BodyOf(answer), firstBody) << "refusals past the cipher must not differ: " << text;
    }
    // The log may say that a record was rejected but must not carry what was in it, so each line
    // is searched for the marker as well.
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
    // Chunk sizes are sent in hexadecimal: 65536 becomes "10000" followed by CRLF.
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    size_t sent = 0;
    // 256 chunks of 64 KiB make 16 MiB. The loop normally ends earlier, when Send fails because
    // the other side has closed, and sent counts only chunks that went out.
    for (int i = 0; i < 256 && c.Send(size + chunk + "\r\n"); ++i) sent += chunk.size();
    answer = c.ReadAll(2000);
    EXPECT_EQ(StatusOf(answer), 413) << answer.substr(0, 200);
    EXPECT_LT(sent, 8u << 20) << "the stand-in kept reading";
    // Compared only where the fixture says that resident sizes mean something.
    if (kResidentSizesMeaningful) { EXPECT_LT(PeakResidentBytes() - before, 32u << 20); }

    // Each framing has an answer of its own: length and chunked together or a malformed length is
    // 400, an unsupported coding 501, no length at all 411, and a multipart form 415.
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
    // For PUT the chunked coding isn't accepted in place of a length, so the answer is 411
    // although the request is well formed.
    EXPECT_EQ(StatusOf(Exchange("PUT /x HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n")), 411);
}

TEST_F(HostileTest, DeeplyNestedRecordsAreRefusedWithoutBuildingThem) {
    const size_t before = PeakResidentBytes();
    // 190,000 open brackets as an array, as objects, and below a known key. The expected 400
    // rather than 413 means they are refused for their content and not for their size.
    const std::string nested[] = {std::string(190000, '['), "{\"ulke\":" + std::string(190000, '{'),
                                  "{\"ulke\":[" + std::string(190000, '[')};
    for (const auto& text : nested) { EXPECT_EQ(StatusOf(Post("/stat.php", wire::Encrypt(text, kKey))), 400); }
    // A parser that built the tree would hold tens of megabytes for these.
    if (kResidentSizesMeaningful) { EXPECT_LT(PeakResidentBytes() - before, 24u << 20); }
    // The limit is inclusive: depth 2 passes with a limit of 2, and depth 3 doesn't. Brackets
    // inside a string, as in the last case, add no depth.
    EXPECT_TRUE(services::JsonDepthWithin("[[]]", 2));
    EXPECT_FALSE(services::JsonDepthWithin("[[[]]]", 2));
    EXPECT_TRUE(services::JsonDepthWithin("[\"[[[[\"]", 1));
}

TEST_F(HostileTest, StrictRecordsRefuseDuplicateKeysBlanksAndAByteOrderMark) {
    const std::string compact = Record("tek").dump();
    std::string twice = compact;
    // Inserted just before the closing brace, so the text stays valid JSON. A parser that keeps
    // the last of two equal keys would store "ikinci" without complaint.
    twice.insert(twice.size() - 1, ",\"olay\":\"ikinci\"");
    const std::pair<const char*, std::string> cases[] = {{"olay twice", twice},
                                                         {"pretty printed", Record("tek").dump(2)},
                                                         {"blank after colon",
                                                          [&] {
                                                              std::string t = compact;
                                                              // The first colon follows the first key, so this
                                                              // adds a single blank that ordinary JSON allows and
                                                              // the strict reader doesn't.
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
    // The unchanged compact text is accepted by the same server, so the refusals above come from
    // the alterations and not from the record itself.
    EXPECT_EQ(StatusOf(Post("/stat.php", wire::Encrypt(compact, kKey))), 200);
    ASSERT_EQ(server_.EventCount(), 1u);
    EXPECT_EQ(server_.Events()[0].Field("olay"), "tek");
}

TEST(HostileDefaults, NothingIsKeptPerRequestAndLoggedFieldsAreCut) {
    // Runs without the fixture, since its adjusted options would hide the defaults this test is
    // about. Only the directory, key, quiet flag and log callback are set.
    services::ServerOptions o;
    auto dir = fs::temp_directory_path() / ("sinkhole-defaults-" + std::to_string(::getpid()));
    WriteFile(dir / "a.txt", "a");
    o.dataDir = dir.string();
    o.cipherKey = kKey;
    o.quiet = true;
    std::vector<std::string> logged;
    // The log callback can be called from the server's own threads, so logged is guarded. Both
    // objects are declared before the server and so outlive it.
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
    // A first round lets threads, buffers and the allocator reach their working size, so that the
    // second round shows growth per request only.
    ask(100);
    const size_t before = ResidentBytes();
    ask(1000);
    const size_t after = ResidentBytes();
    // The sizes are unsigned and memory can shrink between the readings; a plain subtraction would
    // then wrap to a huge number.
    if (kResidentSizesMeaningful) { EXPECT_LT(after > before ? after - before : 0, 8u << 20); }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(server.LogLines().empty());

    auto record = Record("x");
    nlohmann::ordered_json withHugeKey = nlohmann::ordered_json::object();
    // A key of 1 MiB comes before the regular fields, so a log line that quoted the key in full
    // would be far over the 1024 bytes checked below.
    withHugeKey[std::string(1 << 20, 'k')] = "v";
    for (auto it = record.begin(); it != record.end(); ++it) withHugeKey[it.key()] = it.value();
    // Only asserts that some answer arrived; the status isn't looked at, because the test is about
    // what was logged.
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
        // A header line every 50 ms for up to a second keeps these connections busy without
        // completing a request. A timeout that restarted with each read would not fire during that
        // time, so the deadline has to cover the whole head.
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
        // 250 ms is shorter than the 300 ms deadline, so an answer that had to wait for a full
        // deadline to pass would be too late.
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(250));
    }
    // The head deadline closes the slow ones.
    for (auto& c : slow) EXPECT_TRUE(c->ClosedWithin(1500));
    // The flag is set before the join so that the thread leaves its loop at the next round.
    done = true;
    trickle.join();
    EXPECT_TRUE(Logged("sent no complete request within 300 ms"));

    // Beyond the per-address bound the next connection is refused; other addresses still served.
    std::vector<std::unique_ptr<RawClient>> idle;
    // These connect and send nothing, filling the bound of 16 for 127.0.0.3.
    for (int i = 0; i < 16; ++i) idle.push_back(std::make_unique<RawClient>(port_, "127.0.0.3"));
    // Connecting succeeds before the server has accepted the socket; the pause lets it count all
    // sixteen before the next one arrives.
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
    // The alphabet repeats every 26 bytes, which makes a misplaced slice visible unless it is off
    // by a multiple of 26.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    WriteFile(data_ / "big.bin", big);
    std::string ranges = "Range: bytes=0-";
    // With the one above this makes 1001 ranges, each covering the whole 1 MiB file. Serving them
    // literally would produce about 1 GiB from a request of a few kilobytes.
    for (int i = 0; i < 1000; ++i) ranges += ",0-";
    std::string answer = Get("/big.bin", ranges + "\r\n");
    EXPECT_EQ(StatusOf(answer), 200);
    EXPECT_EQ(BodyOf(answer), big);
    EXPECT_TRUE(Logged("asked for several ranges"));
    // Two Range headers count as several too; on a small in-memory answer as well.
    answer = Get("/adManager.txt", "Range: bytes=0-1\r\nRange: bytes=0-1\r\n");
    EXPECT_EQ(BodyOf(answer), "{\"com.sinkhole.game\":{}}");

    // Range ends are inclusive, so 26-51 is 26 bytes, the second run of the alphabet.
    answer = Get("/big.bin", "Range: bytes=26-51\r\n");
    EXPECT_EQ(StatusOf(answer), 206);
    EXPECT_EQ(BodyOf(answer), big.substr(26, 26));
}

TEST_F(HostileTest, ASymlinkSwappedInAtAnyMomentNeverLeadsOutside) {
    const fs::path target = data_ / "swap.txt";
    std::atomic<bool> done{false};
    // Alternates between a regular file and a link that points out of the served directory. rename
    // replaces the target in one step, so a request can meet either kind, also between a check and
    // the open that follows it.
    std::thread swapper([&] {
        const fs::path plain = data_ / "plain.tmp", link = data_ / "link.tmp";
        for (int i = 0; !done; ++i) {
            if (i % 2) {
                WriteFile(plain, "inside");
                ::rename(plain.c_str(), target.c_str());
            } else {
                std::error_code ec;
                // create_symlink fails when the name exists, so a link left from an earlier round
                // is removed first; errors go into ec and don't end the thread with an exception.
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
        // A request without an answer is passed over; the counts below concern only bodies that
        // arrived.
        if (!res) continue;
        inside += res->body == "inside";
        outside += res->body.find("outside") != std::string::npos;
    }
    done = true;
    swapper.join();
    EXPECT_EQ(outside, 0);
    // Without this the test could pass by serving nothing. At least one request must have reached
    // the regular file.
    EXPECT_GT(inside, 0);
}

TEST_F(HostileTest, LoggedValuesAreEscaped) {
    // A newline could forge a second log line, and the escape sequences would colour a terminal
    // showing the log.
    const std::string olay = "line\nbreak \x1b[31mred\x1b[0m \x7f end";
    ASSERT_EQ(StatusOf(Post("/stat.php", wire::Encrypt(Record(olay).dump(), kKey))), 200);
    EXPECT_EQ(server_.Events()[0].Field("olay"), olay);  // stored as sent
    // The percent codes decode to an escape character, a bracket and a newline, so the request
    // path is a second way for control bytes to reach the log.
    ASSERT_EQ(StatusOf(Get("/geo/%1b%5b2J%0a/json")), 400);
    bool found = false;
    for (const auto& line : server_.LogLines()) {
        EXPECT_EQ(line.find_first_of("\n\r\x1b"), std::string::npos) << services::LogText(line);
        // Bytes in the C++ literal are doubled backslashes: the log must hold the visible
        // characters \n, \x1b and \x7f, with the text around them unchanged.
        found |= line.find("olay \"line\\nbreak \\x1b[31mred\\x1b[0m \\x7f end\"") != std::string::npos;
    }
    EXPECT_TRUE(found);
    // The literal is split because \xa7 followed by c would be read as one longer hex escape. A
    // cut after 3 bytes lands inside the two-byte letter, so the result goes back to "ab"; the
    // size given is that of the full text, 6 bytes.
    EXPECT_EQ(services::LogText("ab\xc3\xa7"
                                "cd",
                                3),
              "ab...(6 bytes)");  // never half a letter
    EXPECT_EQ(services::LogText(std::string(500, 'x'), 10), "xxxxxxxxxx...(500 bytes)");
}

TEST_F(HostileTest, InvalidAddressesGet400AndNoInternalText) {
    // A byte that isn't valid UTF-8, a plain word, and an address with five parts.
    for (const char* target : {"/geo/%ff/json", "/geo/not-an-address/json", "/geo/1.2.3.4.5/json"}) {
        std::string answer = Get(target);
        EXPECT_EQ(StatusOf(answer), 400) << target;
        EXPECT_EQ(answer.find("EXCEPTION"), std::string::npos) << answer;
        // nlohmann's exception messages begin with this prefix, so finding it would mean that an
        // exception text had reached the client.
        EXPECT_EQ(answer.find("json.exception"), std::string::npos) << answer;
    }
    EXPECT_EQ(StatusOf(Get("/geo/2001:db8::1/json")), 200);
    const std::string token = std::string(services::kAdminTokenHeader) + ": " + server_.AdminToken() + "\r\n";
    // Number parsers such as strtod accept "nan", and comparisons with it are false, so it has to
    // be refused explicitly. The next line does the same for a date with trailing characters.
    EXPECT_EQ(StatusOf(Get("/_events?since=nan", token)), 400);
    EXPECT_EQ(StatusOf(Get("/_events?since=2020-01-01junk", token)), 400);
}

}  // namespace

namespace {

// What a page in a browser on the same machine could send, and what the stand-in answers.
TEST_F(HostileTest, OtherOriginsRebindingAndCallersWithoutTheTokenChangeAndReadNothing) {
    const std::string port = std::to_string(port_);
    const std::string token = std::string(services::kAdminTokenHeader) + ": " + server_.AdminToken() + "\r\n";
    const std::string json = "Content-Type: application/json\r\n";
    // Status 503 serves as the trace: finding it in the faults or the profile after the refused
    // requests would show that one of them took effect.
    const std::string patch = R"({"/adManager.txt": {"status": 503}})";
    struct Case {
        // what labels a failure. host goes into the Host header as it stands, port included, and
        // headers is appended raw, which is how one case sends two Host headers.
        const char* what;
        std::string method, path, host, headers;
        int status;
    };
    // A wrong Host gives 421, a foreign origin 403, an absent or wrong token 401, and a wrong
    // content type 415. Several cases carry the valid token and are refused regardless, which
    // shows that the token doesn't override the Host and origin checks.
    const Case cases[] = {
        {"rebinding: a foreign name", "GET", "/api/events", "evil.example:" + port, "", 421},
        {"rebinding: admin read", "GET", "/_events", "evil.example:" + port, token, 421},
        {"another port in Host", "GET", "/adManager.txt", "127.0.0.1:1", "", 421},
        {"another loopback address", "GET", "/adManager.txt", "127.0.0.2:" + port, "", 421},
        {"a name ending in the address", "GET", "/adManager.txt", "127.0.0.1.evil.example", "", 421},
        {"two Host headers", "GET", "/adManager.txt", "127.0.0.1:" + port, "Host: evil.example\r\n", 421},
        {"own address", "GET", "/api/events", "127.0.0.1:" + port, "", 200},
        {"localhost on loopback", "GET", "/adManager.txt", "localhost:" + port, "", 200},
        {"events from a page of another origin", "POST", "/stat.php", "127.0.0.1:" + port,
         "Origin: http://evil.example\r\nContent-Type: text/plain\r\n", 403},
        {"faults from a cross-site fetch", "POST", "/_faults", "127.0.0.1:" + port,
         token + json + "Sec-Fetch-Site: cross-site\r\n", 403},
        {"faults from a same-site page on another port", "POST", "/_faults", "127.0.0.1:" + port,
         token + json + "Origin: http://127.0.0.1:1\r\n", 403},
        {"faults without the token", "POST", "/_faults", "127.0.0.1:" + port, json, 401},
        {"faults with a wrong token", "POST", "/_faults", "127.0.0.1:" + port,
         std::string(services::kAdminTokenHeader) + ": " + std::string(64, '0') + "\r\n" + json, 401},
        {"faults as a form", "POST", "/_faults", "127.0.0.1:" + port, token + "Content-Type: text/plain\r\n", 415},
        {"profile without the token", "POST", "/_ads", "127.0.0.1:" + port, json, 401},
        {"clearing faults without the token", "DELETE", "/_faults", "127.0.0.1:" + port, "", 401},
        {"reading the profile without the token", "GET", "/_ads", "127.0.0.1:" + port, "", 401},
        {"reading the faults without the token", "GET", "/_faults", "127.0.0.1:" + port, "", 401},
    };
    for (const Case& c : cases) {
        const bool post = c.method == "POST";
        // For /stat.php the body is a valid enciphered record, so only the origin stands between
        // it and a stored event.
        const std::string body = c.path == "/stat.php" ? wire::Encrypt(Record("injected").dump(), kKey) : patch;
        std::string request = c.method + " " + c.path + " HTTP/1.1\r\nHost: " + c.host + "\r\n" + c.headers;
        // The conditional spans the whole line: a POST gets its length, the blank line and the
        // body, while other methods get just the blank line.
        request += post ? "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body : "\r\n";
        const std::string answer = Exchange(request);
        EXPECT_EQ(StatusOf(answer), c.status) << c.what << "\n" << answer.substr(0, 200);
        // No answer may reveal the token, including those to requests that had presented it.
        EXPECT_EQ(answer.find(server_.AdminToken()), std::string::npos) << c.what;
    }
    EXPECT_EQ(server_.Faults().ToJson(), "{}") << "a refused request changed the faults";
    EXPECT_EQ(server_.EventCount(), 0u) << "a refused request stored an event";
    EXPECT_EQ(server_.Ads().ProfileJson().find("503"), std::string::npos);
    // The stand-in's own tools with the token still get through.
    const std::string ok = Exchange("POST /_faults HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + token + json +
                                    "Origin: http://127.0.0.1:" + port +
                                    "\r\nContent-Length: " + std::to_string(patch.size()) + "\r\n\r\n" + patch);
    EXPECT_EQ(StatusOf(ok), 200) << ok;
    EXPECT_NE(server_.Faults().ToJson().find("503"), std::string::npos);
    for (const auto& line : server_.LogLines()) EXPECT_EQ(line.find(server_.AdminToken()), std::string::npos) << line;
}

TEST_F(HostileTest, TheTokenIsNewEachRunAndKeptBesideTheDatabaseForItsOwnerOnly) {
    // Follows the server's choice of path: an explicit option wins, otherwise the file lies in the
    // directory of the database.
    const fs::path file = options_.adminTokenFile.empty() ? fs::path(options_.dbPath).parent_path() / "admin-token"
                                                          : fs::path(options_.adminTokenFile);
    ASSERT_EQ(server_.AdminTokenPath(), file.string());
    std::ifstream in(file);
    std::string stored;
    std::getline(in, stored);
    EXPECT_EQ(stored, server_.AdminToken());
    EXPECT_EQ(stored.size(), 64u);
    // An exact comparison, so any permission for group or others fails, and so does an execute bit
    // for the owner.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string first = server_.AdminToken();
    server_.Stop();
    // The second start uses the same options and therefore the same token file; the port is read
    // again because it may differ.
    port_ = server_.Start(options_);
    ASSERT_GT(port_, 0);
    EXPECT_NE(server_.AdminToken(), first);
    // Neither the token file nor the stand-in's own settings and notes are served.
    WriteFile(data_ / "README.md", "notes");
    WriteFile(data_ / "ads" / "profile.json", "{}");
    WriteFile(data_ / ".admin-token", "x");
    WriteFile(data_ / "events.db", "x");
    for (const char* path :
         {"/geo.json", "/ads/profile.json", "/README.md", "/.admin-token", "/events.db", "/faults.json"}) {
        WriteFile(data_ / "faults.json", "{}");
        const std::string answer = Exchange(std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(StatusOf(answer), 404) << path;
    }
    // Removed at the end so that the settings file written in the loop doesn't stay in the data
    // directory.
    fs::remove(data_ / "faults.json");
}

TEST_F(HostileTest, ASecondServerOnATakenPortIsRefusedAndTheCommandExitsTwo) {
    services::Server second;
    std::string error;
    // The copy changes the port and the database only. With a database of its own, the second
    // server can fail on nothing it shares with the first but the port.
    services::ServerOptions o = options_;
    o.port = port_;
    o.dbPath = (dir_ / "second.db").string();
    EXPECT_EQ(second.Start(o, &error), services::Server::kPortTaken);
    EXPECT_NE(error.find("already in use"), std::string::npos) << error;

    // popen reads standard output only, so 2>&1 brings the error messages into the same text.
    const std::string command = std::string(SERVICES_EXE) + " serve --port " + std::to_string(port_) + " --data " +
                                data_.string() + " --db " + (dir_ / "third.db").string() + " --key k 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buffer[512];
    // Reads to the end of the output before pclose waits for the command; a child blocked on a
    // full pipe would otherwise not finish.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = ::pclose(p);
    // pclose gives a wait status and not the exit code, hence the macros; a command killed by a
    // signal fails here as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << out;
    EXPECT_NE(out.find("already in use"), std::string::npos) << out;
    // A command that reported success before binding would mislead whoever started it.
    EXPECT_EQ(out.find("listening"), std::string::npos) << out;
    // Every event still reaches the first server.
    for (int i = 0; i < 10; ++i) Post("/stat.php", wire::Encrypt(Record("e").dump(), kKey));
    // If two sockets shared the port, the system could hand some connections to the other one; ten
    // out of ten shows that this server gets them.
    EXPECT_EQ(server_.EventCount(), 10u);
}

TEST_F(HostileTest, ProfilePatchesAreBoundedAndReplaceInsteadOfGrowing) {
    std::string error;
    // A patch of 7 MiB is refused as a whole, before the memory reading below is taken.
    EXPECT_FALSE(server_.Ads().ApplyProfileJson("{\"x\":\"" + std::string(7 << 20, 'a') + "\"}", &error));
    const size_t before = PeakResidentBytes();
    int accepted = 0;
    for (int i = 0; i < 20; ++i) {
        // Each patch adds a new member of about 60 KiB, so the stored profile grows until its own
        // bound refuses the next one. All twenty would need some 1.2 MB.
        const std::string patch = "{\"pad" + std::to_string(i) + "\":\"" + std::string(60 * 1024, 'a') + "\"}";
        accepted += server_.Ads().ApplyProfileJson(patch, &error);
    }
    EXPECT_LE(accepted, 4);
    EXPECT_LE(server_.Ads().ProfileJson().size(), services::AdServer::kMaxProfileBytes);
    // The same member patched again replaces it.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(server_.Ads().ApplyProfileJson("{\"pad0\":\"" + std::string(1000 + i, 'b') + "\"}", &error))
            << error;
    // The last round has i = 49 and writes 1049 letters; finding them shows that the latest value
    // is the one kept.
    EXPECT_NE(server_.Ads().ProfileJson().find(std::string(1049, 'b')), std::string::npos);
    // Each load consults the profile, so leftovers per request would add up in the peak memory
    // checked next.
    for (int i = 0; i < 200; ++i) Get("/ads/load?format=banner&unit=u");
    if (kResidentSizesMeaningful) { EXPECT_LT(PeakResidentBytes() - before, 24u << 20); }
    // Over HTTP the bound is an answer of its own.
    const std::string big = "{\"x\":\"" + std::string(services::AdServer::kMaxPatchBytes, 'a') + "\"}";
    const std::string answer = Post("/_ads", big,
                                    "Content-Type: application/json\r\n" + std::string(services::kAdminTokenHeader) +
                                        ": " + server_.AdminToken() + "\r\n");
    EXPECT_EQ(StatusOf(answer), 413) << answer.substr(0, 200);
}

TEST_F(HostileTest, AbsurdProfileNumbersFallBackBeforeAnyConversion) {
    std::string error;
    // The same numbers go to two formats. Converting a double such as 1e300 to an integer type it
    // doesn't fit is undefined in C++, so the range has to be checked first.
    for (const char* format : {"banner", "rewarded"}) {
        const std::string f = format;
        ASSERT_TRUE(server_.Ads().ApplyProfileJson(
            R"({"formats":{")" + f +
                R"(":{"fillRate":0,"errorCode":1e300,"latencyMs":-1e300,"closeDelaySeconds":1e300,
                "durationSeconds":-5,"valueMicros":1e300,"rewardAmount":-1e300,"showErrorCode":-1e300}}})",
            &error))
            << error;
    }
    // With exceptions switched off, bad JSON gives a discarded value that isn't an object; the
    // assertion then stops the test before it is indexed.
    auto answer = nlohmann::json::parse(BodyOf(Get("/ads/load?format=banner&unit=u")), nullptr, false);
    ASSERT_TRUE(answer.is_object());
    // A fill rate of 0 leads to an answer with an error code. 3 is the fallback used in place of
    // 1e300.
    EXPECT_EQ(answer["code"], 3);
    // Fill rate 1 brings an ad instead of an error, and showFailure adds the showError part, so
    // the remaining numbers can be read from one answer.
    ASSERT_TRUE(
        server_.Ads().ApplyProfileJson(R"({"formats":{"rewarded":{"fillRate":1,"showFailure":true}}})", &error));
    answer = nlohmann::json::parse(BodyOf(Get("/ads/load?format=rewarded&unit=u")), nullptr, false);
    ASSERT_TRUE(answer.is_object());
    // From here on the expected values are fallbacks: 2 seconds, 10 seconds, 1500 micros, an
    // amount of 10 and code 0, where the first patch had given numbers out of range.
    EXPECT_EQ(answer["closeDelaySeconds"], 2.0);
    EXPECT_EQ(answer["durationSeconds"], 10.0);
    EXPECT_EQ(answer["value"]["micros"], 1500);
    EXPECT_EQ(answer["reward"]["amount"], 10);
    EXPECT_EQ(answer["showError"]["code"], 0);
    EXPECT_TRUE(Logged("ads: rewarded.closeDelaySeconds is not a number from"));
}

TEST_F(HostileTest, SlowSmallBodiesHoldNoWorker) {
    // More slow senders than workers, from three addresses, each a byte at a time.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        for (int i = 0; i < 4; ++i) {
            slow.push_back(std::make_unique<RawClient>(port_, from));
            // The head is complete and declares 200 bytes, of which one is sent, so these clients
            // are past the head stage and are waited for because of their body.
            slow.back()->Send("POST /stat.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 200\r\n\r\nA");
        }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        // At most 100 further bytes follow, 101 with the first, so no body ever reaches its 200
        // bytes and none of these requests completes by itself.
        for (int round = 0; !done && round < 100; ++round) {
            for (auto& c : slow) c->Send("A");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Long enough for the server to take in the twelve connections, yet well under the 300 ms set
    // in Adjust.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A caller from elsewhere is answered while every slow sender is still sending: none of them
    // was given up on to make room.
    const std::string answer = Get("/adManager.txt", "", "127.0.0.5");
    size_t stillOpen = 0;
    for (auto& c : slow) {
        pollfd p{c->Fd(), POLLIN, 0};
        // A poll with no wait returns 0 when there is neither data nor a close to read, so it
        // counts the connections that got no answer and are still open.
        stillOpen += ::poll(&p, 1, 0) == 0;
    }
    done = true;
    trickle.join();
    EXPECT_EQ(StatusOf(answer), 200);
    EXPECT_EQ(stillOpen, slow.size());
    EXPECT_EQ(services::SmallBodyLength("POST / HTTP/1.1\r\nContent-Length: 12\r\n\r\n", 37, 64), 12u);
}

TEST(CsvAndLogEscaping, FormulaCellsAndDirectionControlsAreDefused) {
    // A cell starting with =, +, -, @ or a tab could be run as a formula by a spreadsheet; an
    // apostrophe in front, inside quotes, makes it text. Only the first character matters, so
    // "a=b" stays as it is.
    const std::pair<std::string, std::string> cells[] = {
        {"=cmd|' /C calc'!A0", "\"'=cmd|' /C calc'!A0\""},
        {"+1+1", "\"'+1+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"plain", "plain"},
        {"a=b", "a=b"},
    };
    for (const auto& [value, cell] : cells) {
        services::StoredEvent e;
        e.id = 1;
        e.receivedText = "t";
        e.remoteAddr = "127.0.0.1";
        // Only ulke is set, and its cell comes directly after the address in the line, which is
        // where the check below looks for it.
        e.fields = {{"ulke", value}};
        const std::string line = services::EventCsvLine(e);
        EXPECT_NE(line.find("127.0.0.1," + cell + ","), std::string::npos) << value << " -> " << line;
    }
    // Direction controls can make a logged line display in another order than it is stored, and
    // U+2028 and U+0085 can act as line breaks, so they are shown as codes. An ordinary letter
    // such as U+00E7 passes unchanged.
    const std::pair<std::string, std::string> texts[] = {
        {"a\u202Eb", "a\\u202eb"}, {"\u2066x\u2069", "\\u2066x\\u2069"},
        {"\u200F", "\\u200f"},     {"\u2028", "\\u2028"},
        {"\xC2\x85", "\\u0085"},   {"\u00E7", "\u00E7"},
    };
    for (const auto& [text, logged] : texts) EXPECT_EQ(services::LogText(text), logged) << logged;
}

}  // namespace
