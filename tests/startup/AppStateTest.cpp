// Background and foreground as the advertising SDK reports them, from its own thread: reported
// and acted on only when the start-up phase is over and no full-screen advert is open; an
// advert's own trip to the background and back changes nothing.
#include <chrono>
#include <thread>

#include "Codes/services/ads/AdmobManager.h"
#include "Codes/services/ads/BannerAdsImg.h"
#include "StartupFixture.h"
#include "engine/ads/AdsSdk.h"
#include "wire/Events.h"

using startup_test::StartupFixture;

namespace {

// No consent form, the SDK's app-state calls from its own thread, no app-open fill (so the
// start-up phase ends at once), quick interstitials that may be closed after 0.2 s.
const char* kProfile = R"({
  "device": {"consentRegion": false, "offThreadAppState": true},
  "formats": {
    "appOpen": {"fillRate": 0, "latencyMs": 0},
    "banner": {"latencyMs": 0},
    "interstitial": {"fillRate": 1, "latencyMs": 0, "durationSeconds": 0.2, "closeDelaySeconds": 0.2},
    "rewarded": {"fillRate": 0, "latencyMs": 0}
  }
})";

}  // namespace

class AppStateTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        std::string error;
        ASSERT_TRUE(server.Ads().ApplyProfileJson(kProfile, &error)) << error;
        Launch([](engine::World& w) { w.prefs().SetString("ulke", "TR"); });
        BuildApp(
            [](AppManager& a) {
                a.reklamyuzdesi = 1;
                a.reklamsuresi = 0;
                a.reklamFirmalariGecis = {"admob"};
                a.reklamFirmalariBanner = {"admob"};
            },
            [&](engine::SceneObject& o) { admob = &o.AddComponent<AdmobManager>(); });
        ASSERT_TRUE(WaitFor([&] { return admob->ilkAcilisBittiMi && admob->IsLoadedInterstitial(); }));
        Settle();
    }

    size_t Events(const std::string& olay) {
        size_t n = 0;
        for (const auto& e : server.Events()) n += e.Field("olay") == olay;
        return n;
    }
    // Lets the SDK's thread hand the work over and the executor run it.
    void Pass(double seconds = 0.5) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) Step();
        Settle();
    }
    // Frames until `text` was logged n times in all; the SDK's thread needs real time to run.
    bool WaitForLog(const std::string& text, size_t n) {
        for (int i = 0; i < 5000 && LogCount(text) < n; ++i) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return LogCount(text) >= n;
    }

    AdmobManager* admob = nullptr;
};

TEST_F(AppStateTest, QuietReturnsAreReportedAndAskForAnAppOpenAdvert) {
    world().RaiseAppState(0);
    ASSERT_TRUE(WaitForLog("Uygulama Background oldu.", 1));
    Pass();
    EXPECT_EQ(LogCount("xxx OnAppStateChanged - state=Background"), 1u);
    EXPECT_EQ(LogCount("Uygulama Background oldu."), 1u);
    EXPECT_EQ(Events(wire::EventText(wire::Event::Background)), 1u);
    EXPECT_GE(LogCount("xxx -- BannerReklamGizle  "), 1u);

    const size_t notReady = LogCount("App open ad is not ready yet.");
    world().RaiseAppState(1);
    ASSERT_TRUE(WaitForLog("Uygulama Foreground oldu.", 1));
    for (int i = 0; i < 4; ++i) Step();  // less than the 0.2 s the app-open request waits
    EXPECT_EQ(LogCount("Uygulama Foreground oldu."), 1u);
    EXPECT_EQ(LogCount("App open ad is not ready yet."), notReady);
    Pass();
    EXPECT_EQ(Events(wire::EventText(wire::Event::Foreground)), 1u);
    EXPECT_EQ(LogCount("App open ad is not ready yet."), notReady + 1);
}

TEST_F(AppStateTest, NothingHappensWhileAnAdvertIsOpenNorWhenItsOwnCloseReturns) {
    App().GecisReklamGoster();
    ASSERT_TRUE(WaitFor([&] { return world().GetSystem<engine::AdsSdk>().fullScreenShowing(); }));
    Pass(0.1);
    ASSERT_TRUE(admob->reklamAcikMi);
    // The player leaves and comes back while the interstitial is up.
    const size_t backs = LogCount("Uygulama Background oldu."), fores = LogCount("Uygulama Foreground oldu.");
    world().RaiseAppState(0);
    ASSERT_TRUE(WaitForLog("Uygulama Background oldu.", backs + 1));
    world().RaiseAppState(1);
    ASSERT_TRUE(WaitForLog("Uygulama Foreground oldu.", fores + 1));
    const size_t notReady = LogCount("App open ad is not ready yet.");
    // The advert's close sends the application back to the foreground by itself.
    Pass(0.3);
    Click("AdsOverlay/FullScreenAd/CloseButton");
    ASSERT_TRUE(WaitForLog("Uygulama Foreground oldu.", fores + 2));
    Pass(2.0);
    EXPECT_FALSE(world().GetSystem<engine::AdsSdk>().fullScreenShowing());
    EXPECT_FALSE(admob->reklamAcikMi);
    EXPECT_GE(LogCount("Uygulama Foreground oldu."), 2u);
    EXPECT_EQ(Events(wire::EventText(wire::Event::Background)), 0u);
    EXPECT_EQ(Events(wire::EventText(wire::Event::Foreground)), 0u);
    EXPECT_EQ(LogCount("App open ad is not ready yet."), notReady);

    // Afterwards a player's own trip is reported again.
    world().RaiseAppState(0);
    ASSERT_TRUE(WaitForLog("Uygulama Background oldu.", backs + 2));
    world().RaiseAppState(1);
    ASSERT_TRUE(WaitForLog("Uygulama Foreground oldu.", fores + 3));
    Pass();
    EXPECT_EQ(Events(wire::EventText(wire::Event::Background)), 1u);
    EXPECT_EQ(Events(wire::EventText(wire::Event::Foreground)), 1u);
}

TEST_F(AppStateTest, HidingTheBannerPlaceholderAsksForAnAppOpenAdvertAndGetsABanner) {
    auto img = world().CreateObject("BannerAdsImg");
    img->AddComponent<BannerAdsImg>();
    tw->Frames(1);
    const size_t notReady = LogCount("App open ad is not ready yet.");
    const size_t bannerLoads = LogCount("Creating banner view");
    img->SetActive(false);
    EXPECT_EQ(LogCount("App open ad is not ready yet."), notReady + 1);
    EXPECT_GT(LogCount("Creating banner view"), bannerLoads) << "a banner comes instead";
    img->SetActive(true);
    EXPECT_EQ(LogCount("App open ad is not ready yet."), notReady + 1) << "activation only logs";
}
