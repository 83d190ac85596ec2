// The game's executable running the start scene headless against the in-process stand-in: the
// player closes the app-open advert through the overlay, and the stand-in's event store holds
// the start-up events in the order they happened.
#include <cstdlib>
#include <fstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "StartupFixture.h"
#include "wire/Events.h"

using startup_test::StartupFixture;

namespace {

const char* kProfile = R"({
  "device": {"consentRegion": false},
  "formats": {
    "appOpen": {"fillRate": 1, "latencyMs": 200, "durationSeconds": 0.5, "closeDelaySeconds": 0.5},
    "banner": {"latencyMs": 100},
    "interstitial": {"latencyMs": 100},
    "rewarded": {"latencyMs": 100}
  }
})";

}  // namespace

TEST_F(StartupFixture, HeadlessStartSceneStoresTheStartUpEventsInOrder) {
    std::string error;
    ASSERT_TRUE(server.Ads().ApplyProfileJson(kProfile, &error)) << error;
    const std::string base = server.BaseUrl();
    const std::string settings = appData + "/settings.json";
    std::ofstream(settings) << "{\"statsUrl\": \"" << base << "\", \"configUrl\": \"" << base << "\", \"adListUrl\": \""
                            << base << "\", \"adServerUrl\": \"" << base << "\", \"ipEchoUrl\": \"" << base
                            << "/ip\", \"geoUrl\": \"" << base << "/geo\", \"cipherKey\": \"" << startup_test::kKey
                            << "\"}";
    const std::string script = appData + "/input.jsonl";
    std::ofstream(script) << "{\"t\": 5.0, \"click\": \"AdsOverlay/FullScreenAd/CloseButton\"}\n";
    const std::string logFile = appData + "/run.log";
    const std::string command = std::string(SINKHOLE_EXE) + " --headless --scene 0 --seconds 8 --game " +
                                testing_support::SourceDir() + "/game --data-dir " + appData + "/device --settings " +
                                settings + " --input " + script + " --log " + logFile + " > " + appData +
                                "/out.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::vector<std::string> olaylar;
    for (const auto& e : server.Events()) olaylar.push_back(e.Field("olay"));
    auto at = [&](const std::string& olay) {
        for (size_t i = 0; i < olaylar.size(); ++i)
            if (olaylar[i] == olay) return static_cast<long>(i);
        return -1L;
    };
    std::string all;
    for (const auto& o : olaylar) all += "[" + o + "] ";
    SCOPED_TRACE(all);
    // Pairs that a network round trip or game time separates, so the store sees them in order
    // (events sent in one frame travel side by side and may arrive either way round).
    const std::pair<wire::Event, wire::Event> before[] = {
        {wire::Event::ConsentUpdated, wire::Event::AdmobAppOpenLoaded},
        {wire::Event::SdkInitComplete, wire::Event::AdmobAppOpenLoaded},
        {wire::Event::AdmobAppOpenLoaded, wire::Event::AdmobAppOpenClosed},
        {wire::Event::AdmobAppOpenShow, wire::Event::AdmobAppOpenClosed},
        {wire::Event::AdmobAppOpenClosed, wire::Event::LoadingCoverClosed},
    };
    for (const auto& [a, b] : before) {
        const std::string first = wire::EventText(a), second = wire::EventText(b);
        EXPECT_GE(at(first), 0) << first;
        EXPECT_GT(at(second), at(first)) << first << " before " << second;
    }
    // The lookup's own event, with the place of the stand-in's default answer.
    bool place = false;
    for (const auto& e : server.Events()) place |= e.Field("olay").empty() && e.Field("ulke") == "TR";
    EXPECT_TRUE(place);
    EXPECT_GE(at(wire::EventText(wire::Event::AdmobBannerInitialize)), 0);
    // Every event is the same device's first run.
    for (const auto& e : server.Events()) EXPECT_EQ(e.Field("oturum"), "0");

    // The dashboard reads the same run out of the one store: every start-up stage up to the
    // app-open advert on screen, and the app-open advert filled and shown once. (Stages found
    // blank in play came from two stand-ins sharing a port, each holding part of the events.)
    httplib::Client dashboard("127.0.0.1", server.Port());
    auto funnelAnswer = dashboard.Get("/api/funnel");
    ASSERT_TRUE(funnelAnswer && funnelAnswer->status == 200);
    const auto funnel = nlohmann::json::parse(funnelAnswer->body);
    ASSERT_EQ(funnel["runs"].size(), 1u) << funnel;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(funnel["runs"][0]["stages"][i].is_number()) << funnel["stages"][i]["label"] << " left blank";
    auto advertsAnswer = dashboard.Get("/api/adverts");
    ASSERT_TRUE(advertsAnswer && advertsAnswer->status == 200);
    bool appOpenRow = false;
    const auto adverts = nlohmann::json::parse(advertsAnswer->body);
    for (const auto& row : adverts["rows"]) {
        if (row["network"] != "admob" || row["format"] != "app-open") continue;
        appOpenRow = true;
        EXPECT_GE(row["filled"], 1) << row;
        EXPECT_EQ(row["shown"], 1) << row;
    }
    EXPECT_TRUE(appOpenRow) << adverts;

    std::ifstream log(logFile);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("xxx  ftpler yüklendi "), std::string::npos);
    EXPECT_EQ(text.find(startup_test::kKey), std::string::npos) << "the cipher key was logged";
}
