// Every request the start-up makes (statistics, IP echo, geolocation, configuration, the ad
// server, house-advert lists, their images and video) against each fault of the stand-in:
// refused, slower than the time-out, 404, 500, reset, cut short, malformed. Whatever fails, the
// failure is logged, no call-back throws, and the game goes on to scene 1 and keeps running.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "StartupFixture.h"
#include "engine/core/World.h"

namespace startup_test {
namespace {

enum class Kind { Refused, Slow, NotFound, ServerError, Reset, Truncated, Malformed };

struct Service {
    const char* name;
    const char* path;                 // fault pattern on the stand-in
    const char* setting;              // the setting that points at it ("" when the path comes from a list)
    const char* suffix;               // what the setting adds after the base address
    std::vector<const char*> logged;  // the line its failure writes (any one of them)
};

const Service kServices[] = {
    // A malformed answer to a statistics post is still an answer: it is logged as one.
    {"statistics", "/stat.php", "statsUrl", "", {"Veri gönderme hatası: ", "Sunucu cevabı: "}},
    {"ip", "/ip", "ipEchoUrl", "/ip", {"IP adresi alınamadı: "}},
    {"geo", "/geo/*", "geoUrl", "/geo", {"Coğrafi konum alınamadı: ", "Ülke bilgisi çıkarılamadı."}},
    {"config",
     "/adManager*",
     "configUrl",
     "",
     {"AppManager: the default advertising configuration could not be fetched",
      "AppManager: the advertising configuration has no entry"}},
    {"adserver", "/ads/*", "adServerUrl", "", {"Failed to gather consent with error: "}},
    {"lists",
     "/vornaxAd*",
     "adListUrl",
     "",
     {"VornaxAdManager: list ", "VornaxAdManager: the house-advert list is not JSON"}},
    // A malformed video is stored and refused by the player when it is shown; the images say it.
    {"media", "/media/*", "", "", {"VornaxAdManager: image ", "Video indirme hatası: "}},
};

struct Case {
    Service service;
    Kind kind;
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    static const char* kinds[] = {"refused", "slow", "notfound", "servererror", "reset", "truncated", "malformed"};
    return std::string(info.param.service.name) + "_" + kinds[static_cast<int>(info.param.kind)];
}

std::vector<Case> AllCases() {
    std::vector<Case> out;
    for (const Service& s : kServices)
        for (Kind k : {Kind::Refused, Kind::Slow, Kind::NotFound, Kind::ServerError, Kind::Reset, Kind::Truncated,
                       Kind::Malformed})
            if (k != Kind::Refused || *s.setting) out.push_back({s, k});
    return out;
}

class FaultMatrix : public StartupFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(FaultMatrix, TheFailureIsLoggedAndTheGameGoesOn) {
    const Case& c = GetParam();
    services::Fault f;
    switch (c.kind) {
        case Kind::Slow: f.delayMs = 1500; break;  // the test's HTTP time-out is 0.6 s
        case Kind::NotFound: f.status = 404; break;
        case Kind::ServerError: f.status = 500; break;
        case Kind::Reset: f.reset = true; break;
        case Kind::Truncated: f.truncate = true; break;
        case Kind::Malformed: f.malformed = true; break;
        case Kind::Refused: break;
    }
    if (c.kind != Kind::Refused) server.SetFault(c.service.path, f);
    Launch([&](engine::World& w) {
        if (c.kind == Kind::Refused)
            w.settings().Set(
                c.service.setting,
                "http://127.0.0.1:" + std::to_string(testing_support::UnusedLoopbackPort()) + c.service.suffix);
    });
    ASSERT_TRUE(world().LoadSceneNow(0));
    ASSERT_TRUE(WaitFor([&] { return world().activeScene().buildIndex == 1; }, 3000))
        << "the start scene hands over to scene 1 whatever failed";
    const int64_t frame = world().time().frameCount();
    for (int i = 0; i < 120; ++i) Step();  // two more seconds: later requests (banner, video) go out
    EXPECT_GE(world().time().frameCount(), frame + 120);
    Settle();

    bool logged = false;
    for (const auto& l : world().log().Lines()) {
        EXPECT_EQ(l.text.rfind("error in ", 0), std::string::npos) << "a call-back threw: " << l.text;
        for (const char* text : c.service.logged) logged = logged || l.text.rfind(text, 0) == 0;
    }
    EXPECT_TRUE(logged) << "the failure is logged";
    if (c.kind != Kind::Refused) {
        size_t hits = 0;
        std::string prefix = c.service.path;
        if (prefix.back() == '*') prefix.pop_back();
        for (const std::string& p : Paths()) hits += p.rfind(prefix, 0) == 0;
        EXPECT_GT(hits, 0u) << "the start-up asks for " << c.service.path;
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, FaultMatrix, ::testing::ValuesIn(AllCases()), Name);

}  // namespace
}  // namespace startup_test
