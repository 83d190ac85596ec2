// A headless World whose statistics endpoint is an in-process services stand-in on loopback,
// with the application object (AppManager + VeriGonderme) and the scene facade built by code.
// Waits are bounded by iterations so a lost event fails the test instead of hanging it.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Codes/services/ads/AdsManager.h"
#include "Codes/services/app/AppManager.h"
#include "Codes/services/telemetry/VeriGonderme.h"
#include "TestWorld.h"
#include "engine/platform/Http.h"
#include "engine/platform/Settings.h"
#include "server/Server.h"
#include "tests/support/ServicesStandIn.h"

namespace telemetry_test {

// 32 lower-case hexadecimal characters, different from the game's default key.
inline const std::string kKey = "3f9c0a7e5b2d41c6e8f01a2b3c4d5e6f";

class TelemetryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        tw = std::make_unique<testing_support::TestWorld>();
        testing_support::StandInOptions o;
        o.cipherKey = kKey;
        o.dbPath = tw->dataDir + "/events.db";
        o.threads = 64;
        std::string error;
        ASSERT_TRUE(server.Start(o, &error)) << error;
        // Only the statistics service answers; every other address stays closed.
        world().settings().Set("statsUrl", server.BaseUrl());
        world().settings().Set("cipherKey", kKey);
    }
    void TearDown() override {
        for (const auto& line : world().log().Lines())
            EXPECT_EQ(line.text.find(kKey), std::string::npos) << "the key was logged: " << line.text;
        server.Stop();
        tw.reset();
    }

    engine::World& world() { return **tw; }

    // The application object as the start scene carries it, and the scene's facade.
    void BuildApp() {
        auto appObj = world().CreateObject("AppObject");
        appObj->setTag("appObj");
        sender = &appObj->AddComponent<VeriGonderme>();
        app = &appObj->AddComponent<AppManager>();
        // The sender's own behaviour: no start-up lookups or per-frame totals, a blank record.
        app->setEnabled(false);
        app->kullaniciVeri = VeriGonderme::KullaniciVeri{};
        auto sceneObj = world().CreateObject("SceneObject");
        sceneObj->setTag("sceneObj");
        ads = &sceneObj->AddComponent<AdsManager>();
        tw->Frames(1);  // first frame: the facade finds the application object
    }

    // Runs frames until the stand-in stored n events in all (or a generous bound passes).
    std::vector<services::StoredEvent> WaitForEvents(size_t n) {
        tw->RunUntil([&] { return server.EventCount() >= n; }, 20000, [&] { WaitForNetwork(); });
        return server.Events();
    }
    // Runs frames until nothing is in flight and the waiting routines had their frame.
    void Settle() {
        tw->RunUntil([&] { return world().http().InFlight() == 0; }, 20000, [&] { WaitForNetwork(); });
        tw->Frames(2);
    }
    void WaitForNetwork() {
        if (world().http().InFlight() > 0) world().http().WaitForActivity(2);
    }
    size_t LogCount(const std::string& text) { return world().log().Count(text); }
    // The first captured line containing text, or "".
    std::string LineWith(const std::string& text) {
        for (const auto& line : world().log().Lines())
            if (line.text.find(text) != std::string::npos) return line.text;
        return {};
    }

    std::unique_ptr<testing_support::TestWorld> tw;
    testing_support::ServicesStandIn server;
    AppManager* app = nullptr;
    VeriGonderme* sender = nullptr;
    AdsManager* ads = nullptr;
};

}  // namespace telemetry_test
