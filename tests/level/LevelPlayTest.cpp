// Whole-level checks: the scene as written, and a scripted headless run of it.
#include "LevelFixture.h"

using namespace engine;
using level_test::Level;

TEST(LevelScene, LoadsWithEverythingWired) {
    Level lv;
    EXPECT_FALSE(lv.world().log().Contains("unknown")) ;
    for (auto& l : lv.world().log().Lines())
        if (l.level >= LogLevel::Warning) ADD_FAILURE() << l.text;
    EXPECT_GE(lv.Swallowables().size(), 60u);
    EXPECT_LE(lv.Swallowables().size(), 150u);
}
