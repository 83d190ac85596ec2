// A headless World on the in-process services stand-in (statistics, configuration, geolocation
// and the SDK's ad server on loopback) that loads the fixture start scene: the application
// object with AppManager, VeriGonderme and AdmobManager, a consent controller, a loading cover,
// the main canvas with body panel, band and two rewarded buttons, and the facade. Scene 1 is a
// level-like fixture with its own canvas and facade. Waits are bounded so a lost event fails.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Codes/services/ads/AdmobManager.h"
#include "Codes/services/ads/AdsManager.h"
#include "Codes/services/app/AppManager.h"
#include "TestWorld.h"
#include "engine/ads/AdsSdk.h"
#include "engine/ads/Adverts.h"
#include "engine/input/Input.h"
#include "engine/platform/Http.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Settings.h"
#include "engine/ui/UI.h"
#include "server/Server.h"
#include "tests/support/ServicesStandIn.h"

namespace admob_test {

inline const std::string kKey = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

// Short adverts answered at once: the close button after 0.5 s, the reward after 1 s on screen.
inline const char* kQuickProfile = R"({
  "device": {"consentRegion": false, "initFailure": false},
  "formats": {
    "banner": {"fillRate": 1, "latencyMs": 0},
    "appOpen": {"fillRate": 1, "latencyMs": 0, "durationSeconds": 1, "closeDelaySeconds": 0.5},
    "interstitial": {"fillRate": 1, "latencyMs": 0, "durationSeconds": 1, "closeDelaySeconds": 0.5},
    "rewarded": {"fillRate": 1, "latencyMs": 0, "durationSeconds": 1, "closeDelaySeconds": 0.5,
                 "rewardType": "coins", "rewardAmount": 10}
  }
})";

class AdmobFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::WorldOptions o;
        tw = std::make_unique<testing_support::TestWorld>(o);
        tw->dt = 0.05;
        testing_support::StandInOptions so;
        so.data = testing_support::StandInOptions::Data::Shipped;
        so.cipherKey = kKey;
        so.dbPath = tw->dataDir + "/events.db";
        so.threads = 64;
        std::string startError;
        ASSERT_TRUE(server.Start(so, &startError)) << startError;
        server.PointAt(world(), kKey);
        Profile(kQuickProfile);
        world().SetSceneList({"../tests/admob/scenes/AdmobStart.json", "../tests/admob/scenes/AdmobLevel.json"});
    }
    void TearDown() override {
        for (const auto& line : world().log().Lines())
            EXPECT_EQ(line.text.find(kKey), std::string::npos) << "the key was logged: " << line.text;
        tw.reset();
        server.Stop();
    }

    engine::World& world() { return **tw; }
    engine::AdsSdk& sdk() { return world().GetSystem<engine::AdsSdk>(); }

    void Profile(const std::string& patch) {
        std::string error;
        ASSERT_TRUE(server.Ads().ApplyProfileJson(patch, &error)) << error;
    }

    // Loads the start scene and finds its parts; nothing has run a first frame yet.
    void Start() {
        ASSERT_TRUE(world().LoadSceneNow(0));
        Find();
    }
    void Find() {
        admob = world().FindComponent<AdmobManager>();
        app = world().FindComponent<AppManager>();
        ads = world().FindComponent<AdsManager>();
        ASSERT_NE(admob, nullptr);
        ASSERT_NE(app, nullptr);
        ASSERT_NE(ads, nullptr);
    }
    // Loads scene 1 at the end of a frame and finds the new facade.
    void LoadLevel() {
        world().LoadScene(1);
        Step();
        Find();
    }

    // One frame; while transfers are under way, a short real wait for their answers.
    void Step() {
        tw->Frames(1);
        if (world().http().InFlight() > 0) world().http().WaitForActivity(2);
    }
    // Steps until pred holds; false when it did not within maxSeconds of game time.
    bool RunUntil(const std::function<bool()>& pred, double maxSeconds = 20) {
        for (double t = 0; t <= maxSeconds; t += tw->dt) {
            if (pred()) return true;
            Step();
        }
        return pred();
    }
    // Steps until pred holds or realSeconds of wall time passed (answers the server delays).
    bool RunUntilReal(const std::function<bool()>& pred, double realSeconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!pred() && std::chrono::steady_clock::now() < end) {
            tw->Frames(1);
            world().http().WaitForActivity(20);
        }
        return pred();
    }
    void RunFor(double seconds) {
        for (double t = 0; t + 1e-9 < seconds; t += tw->dt) Step();
    }
    // Runs until nothing is in flight, then two more frames for the waiting routines.
    void Settle() {
        for (int i = 0; i < 2000 && world().http().InFlight() > 0; ++i) Step();
        tw->Frames(2);
    }

    // Start-up until the app-open advert of the start-up is on screen.
    void StartUntilAppOpenShown() {
        Start();
        ASSERT_TRUE(RunUntil([&] { return FullScreen() == "appOpen"; })) << Dump();
    }
    // Start-up through the app-open advert, closed, until the first banner is up.
    void StartAndCloseAppOpen() {
        StartUntilAppOpenShown();
        CloseFullScreen();
        ASSERT_TRUE(RunUntil([&] { return admob->bannerAd && admob->bannerAd->loaded(); })) << Dump();
    }

    // The format of the full-screen advert on screen, or "".
    std::string FullScreen() {
        if (!sdk().fullScreenShowing()) return {};
        for (auto* ad : {static_cast<engine::FullScreenAd*>(admob->appOpenAd.get()),
                         static_cast<engine::FullScreenAd*>(admob->interstitialAd.get()),
                         static_cast<engine::FullScreenAd*>(admob->rewardedAd.get())})
            if (ad && ad->showing()) return engine::AdFormatName(ad->format());
        return "other";
    }

    // Presses and releases the pointer at the centre of an object found by path.
    bool Click(const std::string& path) {
        auto centre = world().GetSystem<engine::UI>().ScreenCentreOf(path);
        if (!centre) return false;
        auto& input = world().GetSystem<engine::Input>();
        input.FeedPointer(engine::PointerKind::Down, centre->x, centre->y);
        input.FeedPointer(engine::PointerKind::Up, centre->x, centre->y);
        Step();
        return true;
    }
    // Waits for the close button of the advert on screen and clicks it.
    void CloseFullScreen() {
        const std::string path = "AdsOverlay/FullScreenAd/CloseButton";
        ASSERT_TRUE(RunUntil([&] {
            auto* b = world().FindByPath(path, false);
            return b && b->activeInHierarchy();
        })) << Dump();
        ASSERT_TRUE(Click(path));
        ASSERT_TRUE(RunUntil([&] { return !sdk().fullScreenShowing(); }));
        Step();  // the closed event is delivered at the next frame's step 2
    }

    size_t LogCount(const std::string& text) { return world().log().Count(text); }
    bool Logged(const std::string& text) { return world().log().Contains(text); }
    // The captured lines that begin with prefix, in order.
    std::vector<std::string> LinesStartingWith(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& l : world().log().Lines())
            if (l.text.rfind(prefix, 0) == 0) out.push_back(l.text);
        return out;
    }

    // The event names the stand-in stored, after every send has been answered.
    std::vector<std::string> Olaylar() {
        Settle();
        std::vector<std::string> out;
        for (const auto& e : server.Events()) out.push_back(e.Field("olay"));
        return out;
    }
    size_t OlayCount(const std::string& olay) {
        auto all = Olaylar();
        return static_cast<size_t>(std::count(all.begin(), all.end(), olay));
    }
    // How many load requests of a format the ad server saw.
    size_t Loads(const std::string& format) {
        size_t n = 0;
        for (const auto& r : server.Requests())
            if (r.path == "/ads/load" && r.query.find("format=" + format) != std::string::npos) ++n;
        return n;
    }
    // Live SDK banner objects on the SDK's banner canvas.
    int BannerObjects() {
        int n = 0;
        if (auto* overlay = world().FindByPath("AdsBanners", true))
            for (auto* c : overlay->children())
                if (!c->destroyRequested() && c->name().rfind("Banner", 0) == 0) ++n;
        return n;
    }

    static void Tree(engine::SceneObject* o, int depth, std::string& out) {
        out += std::string(depth * 2, ' ') + o->name() + (o->activeInHierarchy() ? "" : " (inactive)") +
               (o->destroyRequested() ? " (destroyed)" : "") + "\n";
        for (auto* c : o->children()) Tree(c, depth + 1, out);
    }
    std::string Dump() {
        std::string out = "\n--- overlay:\n";
        for (auto* r : world().keptObjects())
            if (r->name().rfind("Ads", 0) == 0) Tree(r, 1, out);
        out += "--- full screen: " + FullScreen() + ", time " + std::to_string(world().time().time()) + "\n";
        out += "--- log tail:\n";
        const auto& lines = world().log().Lines();
        size_t from = lines.size() > 80 ? lines.size() - 80 : 0;
        for (size_t i = from; i < lines.size(); ++i) out += lines[i].text + "\n";
        return out;
    }

    std::unique_ptr<testing_support::TestWorld> tw;
    testing_support::ServicesStandIn server;
    AdmobManager* admob = nullptr;
    AppManager* app = nullptr;
    AdsManager* ads = nullptr;
};

}  // namespace admob_test
