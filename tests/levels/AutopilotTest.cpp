// A few levels played to their end headless: the autopilot, through the stick and the buttons
// only, wins them with at least one star; a player who never touches the screen loses them.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "autopilot/LevelSweep.h"

namespace {
using namespace autopilot;

TEST(Autopilot, ClockReadsAsShown) {
    struct Case { const char* text; int seconds; bool ok; } cases[] = {
        {"01:15", 75, true}, {"00:00", 0, true}, {"10:05", 605, true}, {"00:60", 0, false}, {"1:2x", 0, false}, {"", 0, false},
    };
    for (const Case& c : cases) {
        auto got = ParseClock(c.text);
        EXPECT_EQ(got.has_value(), c.ok) << c.text;
        if (got) EXPECT_EQ(*got, c.seconds) << c.text;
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
