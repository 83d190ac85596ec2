// A few levels played to their end headless: the autopilot, through the stick and the buttons
// only, wins them with at least one star; a player who never touches the screen loses them;
// the first three played in a row, the win panel leading on.
#include <gtest/gtest.h>

#include "Codes/level/SceneChanger.h"
#include "TestWorld.h"
#include "autopilot/Autopilot.h"
#include "autopilot/LevelSweep.h"
#include "engine/audio/Audio.h"
#include "engine/input/Input.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/UI.h"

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
