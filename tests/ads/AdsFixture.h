// A headless World whose ad server is an in-process services stand-in on loopback, serving the
// repository's data folder with the profile patched per test (no latency). Waits are bounded by
// iterations, so a lost event fails the test instead of hanging it.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestWorld.h"
#include "engine/ads/AdsSdk.h"
#include "engine/ads/Adverts.h"
#include "engine/ads/Consent.h"
#include "engine/input/Input.h"
#include "engine/platform/Device.h"
#include "engine/platform/Http.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Settings.h"
#include "engine/ui/RectTransform.h"
#include "server/Server.h"
#include "tests/support/ServicesStandIn.h"

namespace ads_test {

inline const char* kUnit = "ca-app-pub-0000000000000000/1234567890";

class AdsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::StandInOptions o;
        o.cipherKey = "00112233445566778899aabbccddeeff";
        o.data = testing_support::StandInOptions::Data::Shipped;
        std::string startError;
        ASSERT_TRUE(server.Start(o, &startError)) << startError;
        Patch(R"({"device": {"consentRegion": false},
                  "formats": {"banner": {"latencyMs": 0}, "appOpen": {"latencyMs": 0},
                              "interstitial": {"latencyMs": 0}, "rewarded": {"latencyMs": 0}}})");
        NewWorld();
    }
    void TearDown() override {
        tw.reset();
        server.Stop();
    }

    // A World on dataDir (empty: a fresh one), pointed at the stand-in, URLs recorded.
    void NewWorld(const std::string& dataDir = {}) {
        tw.reset();
        engine::WorldOptions options;
        options.dataDir = dataDir;
        options.screenWidth = 1080;
        options.screenHeight = 1920;
        tw = std::make_unique<testing_support::TestWorld>(options);
        world().settings().Set("adServerUrl", server.BaseUrl());
        world().device().SetLauncher([](const std::vector<std::string>&) { return true; });
        mainThread = std::this_thread::get_id();
    }

    void Patch(const std::string& json) {
        std::string error;
        ASSERT_TRUE(server.Ads().ApplyProfileJson(json, &error)) << error;
    }

    engine::World& world() { return **tw; }
    engine::AdsSdk& sdk() { return world().GetSystem<engine::AdsSdk>(); }

    void Step() {
        tw->Frames(1);
        if (world().http().InFlight() > 0) world().http().WaitForActivity(2);
    }
    // Frames until done() or a generous bound.
    bool Until(const std::function<bool()>& done, int frames = 3000) {
        for (int i = 0; i < frames && !done(); ++i) Step();
        return done();
    }
    // Presses and releases the pointer at the centre of the object at path, as a finger would.
    bool Tap(const std::string& path) {
        engine::SceneObject* o = world().Find(path);
        if (!o) return false;
        auto* rt = dynamic_cast<engine::RectTransform*>(&o->transform());
        if (!rt) return false;
        engine::Vec2 c = rt->screenRect().center();
        auto& input = world().GetSystem<engine::Input>();
        input.FeedPointer(engine::PointerKind::Down, c.x, c.y);
        tw->Frames(1);
        input.FeedPointer(engine::PointerKind::Up, c.x, c.y);
        tw->Frames(1);
        return true;
    }

    std::unique_ptr<testing_support::TestWorld> tw;
    testing_support::ServicesStandIn server;
    std::thread::id mainThread;
};

}  // namespace ads_test
