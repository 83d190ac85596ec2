// A few levels played to their end headless: the autopilot, through the stick and the buttons
// only, wins them with at least one star; a player who never touches the screen loses them;
// the first three played in a row, the win panel leading on.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "AppArgs.h"
#include "Codes/level/PrefDegiskenler.h"
#include "Codes/level/SceneChanger.h"
#include "TestWorld.h"
#include "autopilot/Autopilot.h"
#include "autopilot/LevelSweep.h"
#include "engine/audio/Audio.h"
#include "engine/input/Input.h"
#include "engine/platform/Prefs.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/UI.h"
#include "tests/support/ServiceAddresses.h"

namespace {
using namespace autopilot;

TEST(Autopilot, ClockReadsAsShown) {
    struct Case {
        const char* text;
        int seconds;
        bool ok;
    } cases[] = {
        {"01:15", 75, true}, {"00:00", 0, true}, {"10:05", 605, true},
        {"00:60", 0, false}, {"1:2x", 0, false}, {"", 0, false},
    };
    for (const Case& c : cases) {
        auto got = ParseClock(c.text);
        EXPECT_EQ(got.has_value(), c.ok) << c.text;
        if (got) { EXPECT_EQ(*got, c.seconds) << c.text; }
    }
}

TEST(Autopilot, WinsWhereTheIdlePlayerLoses) {
    RunOptions o;
    o.gameDir = testing_support::SourceDir() + "/game";
    o.settingsFile = testing_support::ClosedServicesSettings();
    for (int scene : {3, 4}) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        o.idle = false;
        RunResult won = PlayLevel(scene, o);
        ASSERT_TRUE(won.loaded);
        EXPECT_EQ(won.outcome, Outcome::Won) << won.Text();
        EXPECT_GE(won.stars, 1);
        EXPECT_GT(won.secondsLeft, 0);
        o.idle = true;
        RunResult idle = PlayLevel(scene, o);
        EXPECT_EQ(idle.outcome, Outcome::Lost) << idle.Text();
        EXPECT_EQ(idle.powerUps, 0);
        EXPECT_GE(idle.played, idle.levelSeconds) << "lost only when the clock ran out";
    }
}

}  // namespace

namespace {

// Levels one, two, three in a row: the autopilot wins each, the win panel's next button (pressed
// as a person would) leads on, and the reached level is stored.
TEST(Autopilot, PlaysThroughTheFirstLevelsWithTheWinPanelLeadingOn) {
    engine::Audio::SelectOutput(engine::AudioOutput::Null);
    engine::WorldOptions o;
    o.gameDir = "game";
    o.screenWidth = 540;
    o.screenHeight = 960;
    testing_support::TestWorld tw(o);
    tw.dt = 1.0 / 30.0;
    tw->GetSystem<Autopilot>();
    ASSERT_TRUE(tw->LoadSceneNow(2));
    LevelScreen screen(*tw);
    for (int scene = 2; scene <= 4; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        ASSERT_EQ(tw->activeScene().buildIndex, scene);
        for (int i = 0; i < 30 * 200 && screen.Result() == Outcome::Playing; ++i) tw.Frames(1);
        ASSERT_EQ(screen.Result(), Outcome::Won);
        EXPECT_EQ(tw->prefs().GetInt(SceneChanger::kLevelKey), scene - 1);
        tw.Frames(2);
        auto at = tw->GetSystem<engine::UI>().ScreenCentreOf("GameCanvas/GamePanel/WinPanel/SonrakiBtn");
        ASSERT_TRUE(at.has_value());
        auto& input = tw->GetSystem<engine::Input>();
        input.FeedPointer(engine::PointerKind::Down, at->x, at->y);
        tw.Frames(1);
        input.FeedPointer(engine::PointerKind::Up, at->x, at->y);
        tw.Frames(2);
    }
    EXPECT_EQ(tw->activeScene().buildIndex, 5);
}

}  // namespace

namespace {
using namespace autopilot;

// sinkhole --autopilot plays the sweep's game: the same level for the same number of frames ends
// with the hole on the same spot and the same panel open, without the app being told the sweep's
// frame time or screen.
TEST(Autopilot, TheAppPlaysTheSweepsGame) {
    RunOptions o;
    o.gameDir = testing_support::SourceDir() + "/game";
    RunResult swept = PlayLevel(3, o);
    ASSERT_EQ(swept.outcome, Outcome::Won) << swept.Text();
    std::string dir = testing_support::MakeTempDir("sinkhole-app-sweep");
    int rc = testing_support::RunArgs({"--headless", "--autopilot", "--game", o.gameDir, "--scene", "3", "--frames",
                                       std::to_string(swept.frames), "--data-dir", dir + "/data", "--dump",
                                       dir + "/dump.json"});
    ASSERT_EQ(rc, 0);
    auto dump = nlohmann::json::parse(testing_support::Slurp(dir + "/dump.json"));
    const nlohmann::json* hole = nullptr;
    bool won = false;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        if (j.value("tag", "") == "hole") hole = &j;
        if (j.value("name", "") == "WinPanel") won = j.value("active", false);
        for (const auto& c : j.value("children", nlohmann::json::array())) walk(c);
    };
    for (const auto& j : dump["objects"]) walk(j);
    ASSERT_NE(hole, nullptr);
    EXPECT_TRUE(won);
    const auto& p = (*hole)["position"];
    EXPECT_NEAR(p[0].get<float>(), swept.hole.x, 1e-4);
    EXPECT_NEAR(p[2].get<float>(), swept.hole.z, 1e-4);
    std::filesystem::remove_all(dir);
}

// What the screen shows of an object is what it draws: a child mesh's size counts, a turned box
// reads as wide as its side, the object's own scale and anything not drawn do not; the floor is
// the drawn flat boxes level with the hole, not the invisible ones.
TEST(LevelScreenSees, DrawnShapesNotScalesOrHiddenParts) {
    engine::Audio::SelectOutput(engine::AudioOutput::Null);
    engine::WorldOptions wo;
    wo.screenWidth = 540;
    wo.screenHeight = 960;
    testing_support::TestWorld tw(wo);
    auto& w = *tw.world;
    auto cam = w.CreateObject("Cam");
    cam->setTag("MainCamera");
    cam->AddComponent<engine::Camera>();
    cam->transform().setPosition({0, 16, -12});
    cam->transform().setEulerAngles({50, 0, 0});
    auto thing = [&](const std::string& name, engine::Vec3 at, engine::MeshKind kind, engine::Vec3 meshScale, float yaw,
                     bool drawn) {
        auto o = w.CreateObject(name);
        o->setTag("yutulacakObj");
        o->transform().setPosition(at);
        auto child = w.CreateObject(name + "Mesh", &o->transform());
        child->transform().setLocalScale(meshScale);
        child->transform().setLocalEulerAngles({0, yaw, 0});
        auto& m = child->AddComponent<engine::MeshRenderer>();
        m.setMesh(kind);
        if (!drawn) m.setEnabled(false);
        return o;
    };
    thing("Ball", {-3, 1, 4}, engine::MeshKind::Sphere, {2, 2, 2}, 0, true);
    thing("TurnedBox", {3, 0.5f, 4}, engine::MeshKind::Box, {1, 1, 1}, 45, true);
    thing("Hidden", {0, 0.5f, 2}, engine::MeshKind::Box, {1, 1, 1}, 0, false);
    thing("Behind", {0, 0.5f, -40}, engine::MeshKind::Box, {1, 1, 1}, 0, true);
    auto floor = w.CreateObject("Floor");
    floor->transform().setPosition({0, -0.5f, 0});
    floor->transform().setLocalScale({20, 1, 30});
    floor->AddComponent<engine::MeshRenderer>().setMesh(engine::MeshKind::Box);
    auto unseen = w.CreateObject("Invisible");
    unseen->transform().setPosition({30, -0.5f, 0});
    unseen->transform().setLocalScale({20, 1, 30});
    tw.Frames(1);

    LevelScreen screen(w);
    std::map<std::string, float> widths;
    std::set<Look> looks;
    for (const SeenObject& s : screen.VisibleObjects()) widths[s.object->name()] = s.width, looks.insert(s.look);
    EXPECT_EQ(widths.size(), 2u);
    EXPECT_NEAR(widths["Ball"], 2.0f, 0.05f);
    EXPECT_NEAR(widths["TurnedBox"], 1.0f, 0.05f);
    EXPECT_EQ(looks.size(), 2u) << "a ball and a box look different";
    auto parts = screen.Floor();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_NEAR(parts[0].x, -10, 1e-4);
    EXPECT_NEAR(parts[0].w, 15, 1e-4);
}

// Which look goes with which card is learnt from the pictures flying out of the hole: after a
// won level every look it took for a card is the look of that card's objects.
TEST(Autopilot, LearnsTheCardsLooksFromWhatFliesOut) {
    engine::Audio::SelectOutput(engine::AudioOutput::Null);
    engine::WorldOptions wo;
    wo.screenWidth = kScreenWidth;
    wo.screenHeight = kScreenHeight;
    testing_support::TestWorld tw(wo);
    tw.dt = kFrameTime;
    auto& pilot = tw->GetSystem<Autopilot>();
    ASSERT_TRUE(tw->LoadSceneNow(3));
    tw.Frames(1);
    LevelScreen screen(*tw);
    // The truth, read from the objects' data (the autopilot never reads it).
    std::map<Look, std::string> truth;
    for (const SeenObject& s : screen.VisibleObjects())
        if (auto* pref = s.object->GetComponent<PrefDegiskenler>(); pref && pref->yutulanObjeTexture)
            truth[s.look] = pref->yutulanObjeTexture->name();
    ASSERT_FALSE(truth.empty());
    for (int i = 0; i < 60 * 200 && screen.Result() == Outcome::Playing; ++i) tw.Frames(1);
    ASSERT_EQ(screen.Result(), Outcome::Won);
    auto learnt = pilot.Learnt();
    EXPECT_GE(learnt.size(), 2u);
    for (const auto& [look, picture] : learnt) {
        ASSERT_NE(picture, nullptr);
        if (truth.count(look)) { EXPECT_EQ(truth[look], picture->name()); }
    }
}

}  // namespace
