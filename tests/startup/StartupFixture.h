// A services stand-in on loopback serving a private copy of server/data (so a case can replace
// a configuration document or the geolocation answers), and "launches": Worlds that share one
// persistent data folder, as runs of the game on one device do. Waits are bounded by frames.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Codes/services/app/AppManager.h"
#include "Codes/services/telemetry/VeriGonderme.h"
#include "TestWorld.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/Http.h"
#include "engine/platform/Logger.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Settings.h"
#include "engine/ui/UI.h"
#include "server/Server.h"
#include "tests/support/ServicesStandIn.h"

namespace startup_test {

inline const std::string kKey = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
inline const std::string kAppId = "com.sinkhole.game";

class StartupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        appData = testing_support::MakeTempDir("sinkhole-startup-app");
        testing_support::StandInOptions o;
        o.cipherKey = kKey;
        o.data = testing_support::StandInOptions::Data::Copy;
        std::string startError;
        ASSERT_TRUE(server.Start(o, &startError)) << startError;
        serverData = server.dataDir();
    }
    void TearDown() override {
        if (HasFailure() && tw) {
            const auto& lines = world().log().Lines();
            const size_t from = lines.size() > 400 ? lines.size() - 400 : 0;
            for (size_t i = from; i < lines.size(); ++i)
                std::cerr << "  log " << lines[i].frame << ": " << lines[i].text << "\n";
        }
        tw.reset();
        server.Stop();
        std::error_code ec;
        std::filesystem::remove_all(appData, ec);
    }

    // A new run on the same device: a fresh World over the shared data folder. The previous
    // World goes first (its store is flushed as a quitting game does).
    void Launch(std::function<void(engine::World&)> before = {}) {
        tw.reset();
        engine::WorldOptions wo;
        wo.dataDir = appData;
        tw = std::make_unique<testing_support::TestWorld>(wo);
        server.PointAt(world(), kKey);
        world().settings().Set("httpTimeout", "0.6");
        world().clock().Set(today);
        if (before) before(world());
    }

    // The application object as the start scene carries it, fields set before its creation.
    AppManager& BuildApp(std::function<void(AppManager&)> fields = {},
                         std::function<void(engine::SceneObject&)> more = {}) {
        auto obj = world().CreateObject("AppObj");
        obj->setTag("appObj");
        obj->SetActive(false);
        obj->AddComponent<VeriGonderme>();
        if (more) more(*obj);
        AppManager& m = obj->AddComponent<AppManager>();
        if (fields) fields(m);
        obj->SetActive(true);
        app = &m;
        return m;
    }

    engine::World& world() { return **tw; }
    AppManager& App() { return *app; }

    void Step() {
        tw->Frames(1);
        if (world().http().InFlight() > 0) world().http().WaitForActivity(2);
    }
    // Frames until nothing is in flight and waiting routines had their frame.
    void Settle() {
        for (int i = 0; i < 20000 && world().http().InFlight() > 0; ++i) Step();
        tw->Frames(2);
        for (int i = 0; i < 20000 && world().http().InFlight() > 0; ++i) Step();
        tw->Frames(2);
    }
    bool WaitFor(const std::function<bool()>& done, int frames = 20000) {
        for (int i = 0; i < frames && !done(); ++i) Step();
        return done();
    }
    std::vector<services::StoredEvent> WaitForEvents(size_t n) {
        WaitFor([&] { return server.EventCount() >= n; });
        return server.Events();
    }

    // The stand-in's data folder: replace or remove a served file.
    void Serve(const std::string& name, const std::string& content) {
        std::ofstream(serverData + "/" + name, std::ios::binary | std::ios::trunc) << content;
    }
    void Unserve(const std::string& name) { std::filesystem::remove(serverData + "/" + name); }

    std::vector<std::string> Paths() {
        std::vector<std::string> out;
        for (const auto& r : server.Requests()) out.push_back(r.path);
        return out;
    }
    size_t Count(const std::string& path) { return server.RequestCount(path); }
    size_t LogCount(const std::string& text) { return world().log().Count(text); }
    bool Logged(const std::string& text) { return LogCount(text) > 0; }

    // Press and release at the centre of an object's screen rectangle, as a player's tap.
    void Click(const std::string& path) {
        auto& input = world().GetSystem<engine::Input>();
        auto at = world().GetSystem<engine::UI>().ScreenCentreOf(path);
        ASSERT_TRUE(at) << path;
        input.FeedPointer(engine::PointerKind::Down, at->x, at->y);
        tw->Frames(1);
        input.FeedPointer(engine::PointerKind::Up, at->x, at->y);
        tw->Frames(1);
    }

    // A reader of the store file beside the running game: what reached the disk.
    std::unique_ptr<engine::Prefs> DiskPrefs() { return std::make_unique<engine::Prefs>(appData, readerLog); }

    std::string serverData, appData;
    testing_support::ServicesStandIn server;
    std::unique_ptr<testing_support::TestWorld> tw;
    AppManager* app = nullptr;
    engine::Logger readerLog;
    engine::Clock::TimePoint today = engine::Clock::FromLocal(2026, 3, 10, 12, 0, 0);
};

}  // namespace startup_test
