// Escape and the window's focus in real scenes: in a level they open the pause panel, which
// holds the game's time until Escape or "Devam Et" closes it; a result panel on screen leaves the
// key alone; in the slime scene Escape presses its "Geri" and the menu opens.
#include <gtest/gtest.h>

#include "Codes/panels/DuraklatmaPaneli.h"
#include "TestWorld.h"
#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/platform/Settings.h"

namespace {
using namespace engine;

class BackKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        Audio::SelectOutput(AudioOutput::Null);
        const std::string refused = "http://127.0.0.1:" + std::to_string(testing_support::UnusedLoopbackPort());
        for (const char* key : {"statsUrl", "configUrl", "adListUrl", "adServerUrl", "ipEchoUrl", "geoUrl"})
            tw->settings().Set(key, refused);
    }
    Input& input() { return tw->GetSystem<Input>(); }
    void Escape() {
        input().FeedKey("Escape", true);
        tw.Frames(1);
        input().FeedKey("Escape", false);
        tw.Frames(1);
    }
    SceneObject* Pause() {
        auto panels = tw->FindComponents<DuraklatmaPaneli>(true);
        return panels.empty() ? nullptr : &panels.front()->object();
    }
    bool Paused() { return Pause() && Pause()->activeInHierarchy(); }
    // Game time over a second of frames.
    double TimeRunning() {
        const double before = tw->time().time();
        tw.Seconds(1);
        return tw->time().time() - before;
    }
    testing_support::TestWorld tw;
};

TEST_F(BackKeyTest, InALevelEscapeAndFocusLossPauseBehindThePanel) {
    ASSERT_TRUE(tw->LoadSceneNow(2));
    tw.Frames(5);
    EXPECT_FALSE(Paused());
    EXPECT_GT(TimeRunning(), 0.9);

    Escape();
    EXPECT_TRUE(Paused()) << "Escape";
    EXPECT_DOUBLE_EQ(TimeRunning(), 0) << "game time under the pause panel";
    Escape();
    EXPECT_FALSE(Paused()) << "Escape again";
    EXPECT_GT(TimeRunning(), 0.9);

    input().FeedFocus(false);
    tw.Frames(1);
    EXPECT_TRUE(Paused()) << "focus lost";
    input().FeedFocus(true);
    tw.Frames(1);
    EXPECT_TRUE(Paused()) << "the focus coming back does not resume by itself";
    Pause()->GetComponent<DuraklatmaPaneli>()->Devam();
    tw.Frames(1);
    EXPECT_FALSE(Paused());
    EXPECT_GT(TimeRunning(), 0.9);

    // A win panel on screen: the level is over, Escape opens nothing.
    SceneObject* win = tw->FindByPath("GameCanvas/GamePanel/WinPanel");
    ASSERT_NE(win, nullptr);
    win->SetActive(true);
    tw.Frames(1);
    Escape();
    EXPECT_FALSE(Paused()) << "Escape over the win panel";
}

TEST_F(BackKeyTest, TheSlimeScenesGeriAnswersEscape) {
    ASSERT_TRUE(tw->LoadSceneNow(42));
    tw.Frames(5);
    Escape();
    tw.Frames(2);
    EXPECT_EQ(tw->activeScene().buildIndex, 1) << "Escape did not go back to the menu";
}

}  // namespace
