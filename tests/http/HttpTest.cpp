// The polled HTTP client against the services stand-in on loopback: text, texture, file and POST
// requests, error kinds for every injected fault, refusals, admission bounds under 1,000 requests.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/platform/Http.h"
#include "engine/platform/Image.h"
#include "engine/platform/Logger.h"
#include "server/Server.h"
#include "tests/support/ServicesStandIn.h"
#include "wire/Wire.h"

namespace fs = std::filesystem;
using engine::Http;
using engine::HttpResult;
using Status = engine::HttpResult::Status;

namespace {

// Serves a small temporary directory from a loopback server and compares what the HTTP client
// delivers with the bytes the fixture wrote there. Every test builds its own client in the body,
// so that client is gone before TearDown stops the server. A request moves forward as the test
// calls Poll, usually through Wait, which repeats Poll until the request is done. Failures are
// provoked either by setting a fault on one path of the server or by asking for something that
// cannot work.
const std::string kKey = "9a8b7c6d5e4f30211203f4e5d6c7b8a9";

// Builds RGBA pixels whose red follows the checker pattern while green and blue encode x and y, so
// a flipped, transposed or channel-swapped decode gives different bytes. Pixel (1, 0) is 255, 10,
// 0, 255. Green and blue stay below 256 only up to 26 columns and 13 rows; larger sizes wrap.
engine::Image Checker(int w, int h) {
    engine::Image img;
    img.width = w;
    img.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t v = ((x + y) % 2) ? 255 : 0;
            img.rgba.insert(img.rgba.end(), {v, uint8_t(x * 10), uint8_t(y * 20), 255});
        }
    return img;
}

// Reads in binary so the bytes compare exactly. A file that cannot be opened yields an empty
// string, which then fails the comparison with the expected content.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps test processes running in parallel apart; remove_all
        // then clears what an earlier run under the same name may have left.
        dir_ = fs::temp_directory_path() / ("sinkhole-http-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data" / "media");
        fs::create_directories(dir_ / "out");
        png_ = engine::EncodePng(Checker(6, 4));
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the server can be asked for it.
        std::ofstream(dir_ / "data" / "media" / "pic.png", std::ios::binary) << png_;
        std::ofstream(dir_ / "data" / "hello.txt", std::ios::binary) << kHello;
        video_.assign(300000, '\0');
        // Keeps the low byte of i * 7, so the content runs through all 256 byte values, zeros and
        // line ends included, before repeating. Index 37 gives 259, stored as 3.
        for (size_t i = 0; i < video_.size(); ++i) video_[i] = static_cast<char>(i * 7);
        std::ofstream(dir_ / "data" / "media" / "ad.mp4", std::ios::binary) << video_;
        testing_support::StandInOptions o;
        o.dataDir = (dir_ / "data").string();
        o.cipherKey = kKey;
        o.threads = 64;
        std::string error;
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(server_.Start(o, &error)) << error;
        base_ = server_.BaseUrl();
        log_.SetEchoToStderr(false);
        log_.SetCapture(true);
    }
    void TearDown() override {
        // The server goes first because it serves files from the directory removed next.
        server_.Stop();
        fs::remove_all(dir_);
    }
    // Polls until the request is done; bounded so a hang fails instead of blocking the suite.
    // Returns a copy: the request itself may be gone once the client has delivered it.
    HttpResult Wait(Http& http, const std::shared_ptr<engine::HttpRequest>& r) {
        for (int i = 0; i < 4000 && !r->Done(); ++i) {
            http.Poll();
            // Done is asked again because Poll may just have finished the request; waiting then
            // would only delay the return.
            if (!r->Done()) http.WaitForActivity(20);
        }
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this method must
        // return one. A request that never finished is reported here and its result is still
        // returned.
        EXPECT_TRUE(r->Done()) << r->Url();
        return r->Result();
    }
    // Directory iteration has no fixed order, so comparing the whole list is dependable only when
    // a single name is expected.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / "out")) names.push_back(e.path().filename());
        return names;
    }

    // The two escaped bytes are one UTF-8 letter, so a body that was re-encoded on the way would
    // no longer match.
    static constexpr const char* kHello = "merhaba d\xC3\xBCnya";
    fs::path dir_;
    std::string png_, video_, base_;
    testing_support::ServicesStandIn server_;
    engine::Logger log_;
};

TEST_F(HttpTest, GetTextRunsItsCallbackOnlyInsidePoll) {
    Http http(log_);
    int calls = 0;
    auto r = http.Get(base_ + "/hello.txt", [&](const HttpResult& res) {
        ++calls;
        EXPECT_EQ(res.body, kHello);
    });
    // Checked before the first Poll: the request must be counted as in flight already, yet cannot
    // have completed inside Get.
    EXPECT_FALSE(r->Done());
    EXPECT_EQ(http.InFlight(), 1u);
    // Wait returns by value; binding the temporary to a const reference keeps it alive until the
    // end of the scope.
    const auto& res = Wait(http, r);
    EXPECT_EQ(res.status, Status::Success);
    EXPECT_EQ(res.code, 200);
    EXPECT_TRUE(res.error.empty());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(http.InFlight(), 0u);
}

// The second request transfers without trouble and fails only when its body is decoded, so it must
// end as DataError with no image, not as a connection or protocol error.
TEST_F(HttpTest, GetTextureDecodesThePngAndReportsUndecodableBodies) {
    Http http(log_);
    const auto& ok = Wait(http, http.GetTexture(base_ + "/media/pic.png"));
    ASSERT_EQ(ok.status, Status::Success) << ok.error;
    ASSERT_TRUE(ok.image);
    EXPECT_EQ(ok.image->width, 6);
    EXPECT_EQ(ok.image->height, 4);
    EXPECT_EQ(ok.image->rgba, Checker(6, 4).rgba);

    const auto& bad = Wait(http, http.GetTexture(base_ + "/hello.txt"));
    EXPECT_EQ(bad.status, Status::DataError);
    EXPECT_TRUE(bad.Failed());
    EXPECT_FALSE(bad.image);
    EXPECT_NE(bad.error.find("cannot decode image"), std::string::npos) << bad.error;
}

TEST_F(HttpTest, GetFileStoresOnSuccessAndLeavesTheTargetAloneOnFailure) {
    Http http(log_);
    const fs::path target = dir_ / "out" / "adVideo.mp4";
    const auto& ok = Wait(http, http.GetFile(base_ + "/media/ad.mp4", target.string()));
    ASSERT_EQ(ok.status, Status::Success) << ok.error;
    EXPECT_EQ(ok.filePath, target.string());
    EXPECT_EQ(ReadAll(target), video_);
    // The bytes went to the file, so they must not be held in the body as well.
    EXPECT_TRUE(ok.body.empty());

    // Replaces the stored video with a short marker text, so that a failed download which wrote
    // to, emptied or deleted the target would show in the comparison below.
    std::ofstream(target, std::ios::binary) << "previous";
    services::Fault truncate;
    truncate.truncate = true;
    server_.SetFault("/media/ad.mp4", truncate);
    EXPECT_EQ(Wait(http, http.GetFile(base_ + "/media/ad.mp4", target.string())).status, Status::ConnectionError);
    EXPECT_EQ(Wait(http, http.GetFile(base_ + "/media/none.mp4", target.string())).status, Status::ProtocolError);
    EXPECT_EQ(ReadAll(target), "previous");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"adVideo.mp4"});  // no temporary files left

    // The directory "no" is never created, so the failure is a local one and must be told apart
    // from a transfer error.
    const auto& nowhere = Wait(http, http.GetFile(base_ + "/media/ad.mp4", (dir_ / "no" / "x.mp4").string()));
    EXPECT_EQ(nowhere.status, Status::DataError);
    EXPECT_NE(nowhere.error.find("Cannot create file"), std::string::npos);
}

TEST_F(HttpTest, PostSendsBodyAndHeaders) {
    Http http(log_);
    std::string json = "{";
    // Builds a JSON object with every telemetry field empty. The text starts as "{" with size 1,
    // so the first field gets no comma and later ones do: names a and b would give
    // {"a":"","b":""}.
    for (auto name : wire::TelemetryFieldNames())
        json += std::string(json.size() > 1 ? "," : "") + "\"" + std::string(name) + "\":\"\"";
    json += "}";
    const auto& res =
        Wait(http, http.Post(base_ + "/stat.php", wire::Encrypt(json, kKey), {{"Content-Type", "application/json"}}));
    ASSERT_EQ(res.status, Status::Success) << res.error;
    EXPECT_EQ(res.body, "OK");
    EXPECT_EQ(server_.EventCount(), 1u);
    auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].contentType, "application/json");

    // The exclamation mark is outside the Base64 alphabet. The reply's body must reach the caller
    // even though the status makes the result a failure, because it carries the reason.
    const auto& refused = Wait(http, http.Post(base_ + "/stat.php", "junk!", {{"Content-Type", "application/json"}}));
    EXPECT_EQ(refused.status, Status::ProtocolError);
    EXPECT_EQ(refused.code, 400);
    EXPECT_NE(refused.body.find("not Base64"), std::string::npos);
}

TEST_F(HttpTest, EachInjectedFaultIsSeenAsItsErrorKind) {
    struct Case {
        const char* name;
        services::Fault fault;
        bool texture;
        Status expected;
        const char* errorText;
    };
    // The fault values are positional, so a field added to or moved within Fault would silently
    // shift them. The malformed case asks for a texture because its error comes from decoding the
    // image.
    const Case cases[] = {
        {"delay", {150, 0, false, false, false, -1}, true, Status::Success, ""},
        {"status", {0, 503, false, false, false, -1}, false, Status::ProtocolError, "503"},
        {"reset", {0, 0, true, false, false, -1}, false, Status::ConnectionError, "reset"},
        {"truncate", {0, 0, false, true, false, -1}, false, Status::ConnectionError, "bytes remaining"},
        {"malformed", {0, 0, false, false, true, -1}, true, Status::DataError, "cannot decode image"},
    };
    Http http(log_);
    for (const auto& c : cases) {
        // Drops the previous case's fault, so each row is tested alone.
        server_.ClearFaults();
        server_.SetFault("/media/pic.png", c.fault);
        auto r = c.texture ? http.GetTexture(base_ + "/media/pic.png") : http.Get(base_ + "/media/pic.png");
        const auto& res = Wait(http, r);
        EXPECT_EQ(res.status, c.expected) << c.name << ": " << res.error;
        // The delay row has an empty errorText, which find locates at position 0 in any string, so
        // this check passes there.
        EXPECT_NE(res.error.find(c.errorText), std::string::npos) << c.name << ": " << res.error;
        if (c.expected == Status::ProtocolError) { EXPECT_EQ(res.code, 503); }
    }
    EXPECT_FALSE(log_.Contains("failed")) << "the caller reports a failure, not the HTTP layer";
}

TEST_F(HttpTest, NotFoundTimeoutAndRefusedConnectionCarryStatusAndText) {
    engine::HttpOptions options;
    options.timeoutSeconds = 0.3;
    Http http(log_, options);

    const auto& missing = Wait(http, http.Get(base_ + "/nothing.txt"));
    EXPECT_EQ(missing.status, Status::ProtocolError);
    EXPECT_EQ(missing.code, 404);
    EXPECT_EQ(missing.error, "HTTP/1.1 404 Not Found");

    services::Fault slow;
    // Five times the 0.3 s timeout set above, so the client gives up well before the answer comes.
    slow.delayMs = 1500;
    server_.SetFault("/hello.txt", slow);
    const auto& late = Wait(http, http.Get(base_ + "/hello.txt"));
    EXPECT_EQ(late.status, Status::ConnectionError);
    EXPECT_NE(late.error.find("Timeout"), std::string::npos) << late.error;

    // A port that was just free and now has nobody listening.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the system choose a free one. getsockname writes that
    // port back in network byte order, hence ntohs below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    const auto& refused = Wait(http, http.Get("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x"));
    EXPECT_EQ(refused.status, Status::ConnectionError);
    // No HTTP reply arrived, so there is no status code to report.
    EXPECT_EQ(refused.code, 0);
    EXPECT_NE(refused.error.find("Couldn't connect"), std::string::npos) << refused.error;

    // A URL that is not HTTP must fail like an unreachable server instead of returning a local
    // file.
    const auto& scheme = Wait(http, http.Get("file:///etc/passwd"));
    EXPECT_EQ(scheme.status, Status::ConnectionError);
}

TEST_F(HttpTest, AThousandRequestsCompleteWithinTheAdmissionBounds) {
    engine::HttpOptions options;
    options.maxAdmitPerPoll = 25;
    options.maxActive = 120;
    Http http(log_, options);
    size_t completed = 0, wrong = 0;
    for (int i = 0; i < 1000; ++i)
        http.Get(base_ + "/hello.txt", [&](const HttpResult& r) {
            ++completed;
            wrong += r.body != kHello;
        });  // handles dropped on purpose: the client keeps them
    // No Poll has run yet, so requests still waiting for admission count as in flight too. At 25
    // per poll, admitting all 1,000 takes at least 40 polls.
    EXPECT_EQ(http.InFlight(), 1000u);
    for (int i = 0; i < 20000 && http.InFlight() > 0; ++i) {
        http.Poll();
        ASSERT_LE(http.stats().admittedLastPoll, 25u);
        ASSERT_LE(http.Active(), 120u);
        http.WaitForActivity(5);
    }
    EXPECT_EQ(completed, 1000u);
    EXPECT_EQ(wrong, 0u);
    // Exactly 25 shows that the limit was reached as well as kept. How many requests overlap
    // depends on timing, so mostActive is only held to its upper bound.
    EXPECT_EQ(http.stats().mostAdmittedInOnePoll, 25u);
    EXPECT_LE(http.stats().mostActive, 120u);
    // One arrival per request: none was lost and none was sent twice.
    EXPECT_EQ(server_.RequestCount("/hello.txt"), 1000u);
}

TEST_F(HttpTest, CallbacksMayChainRequestsAndCancelAllSilencesTheRest) {
    Http http(log_);
    std::string second;
    std::shared_ptr<engine::HttpRequest> chained;
    // The callback starts another request while Poll is still delivering this one, so the client
    // must accept new work at that point. The handle is kept outside the lambda so the test can
    // wait on it.
    auto first = http.Get(base_ + "/ip?format=text", [&](const HttpResult& r) {
        chained = http.Get(base_ + "/hello.txt", [&](const HttpResult& r2) { second = r2.body; });
        EXPECT_EQ(r.body, "127.0.0.1");
    });
    Wait(http, first);
    ASSERT_TRUE(chained);
    Wait(http, chained);
    EXPECT_EQ(second, kHello);

    services::Fault slow;
    // Long enough that the first request is still unanswered when CancelAll runs.
    slow.delayMs = 2000;
    server_.SetFault("/hello.txt", slow);
    bool called = false;
    auto a = http.Get(base_ + "/hello.txt", [&](const HttpResult&) { called = true; });
    http.Poll();                                                                         // a is running
    auto b = http.Get(base_ + "/hello.txt", [&](const HttpResult&) { called = true; });  // queued
    http.CancelAll();
    // One more Poll gives a wrongly kept callback its chance to run before the flag is checked.
    http.Poll();
    EXPECT_FALSE(called);
    for (const auto& r : {a, b}) {
        EXPECT_TRUE(r->Done());
        EXPECT_EQ(r->Result().status, Status::ConnectionError);
        EXPECT_EQ(r->Result().error, "cancelled");
    }
    EXPECT_EQ(http.InFlight(), 0u);
}

// The exception must be caught inside the client: leaving Poll, it would pass through Wait and
// fail the test. The throwing request must still become done, or the second Wait would run out of
// rounds.
TEST_F(HttpTest, AThrowingCallbackIsLoggedAndOthersStillRun) {
    Http http(log_);
    bool otherRan = false;
    auto thrower = http.Get(base_ + "/hello.txt", [](const HttpResult&) { throw std::runtime_error("boom"); });
    auto r = http.Get(base_ + "/hello.txt", [&](const HttpResult&) { otherRan = true; });
    Wait(http, r);
    Wait(http, thrower);
    EXPECT_TRUE(otherRan);
    EXPECT_TRUE(log_.Contains("threw: boom"));
}

}  // namespace
