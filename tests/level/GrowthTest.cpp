// Hole levels from the score: strict thresholds, one level per growth-and-zoom cycle, none past
// the last; the label and slider under the hole; the grow power-up and its end 10 s later.
#include <cmath>

#include "LevelFixture.h"
#include "engine/render/Camera.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

using namespace engine;
using level_test::Level;
using Durum = DelikTextTakip::Durum;

namespace {

// The level with thresholds [10, 25, 50] from the start.
struct Thresholds : ::testing::Test {
    Level lv{false};
    void SetUp() override {
        // Entry i is the score that must be exceeded to leave level i, so three entries give
        // levels 0 to 2. The last entry, 50, only closes the slider range of level 2. The list is
        // filled in before this fixture runs its first frame.
        lv.takip().delikLevelPuanEsikler = {10, 25, 50};
        lv.Frames(1);
    }
    DelikTextTakip& t() { return lv.takip(); }
    // Writes the total straight onto the trigger, so no object has to be swallowed; the level
    // logic reacts when the next frame runs.
    void Score(float s) { lv.trigger().toplamPuan = s; }
    // Frames until the state machine waits again (growth, then zoom); false if it never does.
    bool UntilWaiting(int maxFrames = 600) {
        // RunUntil gives a negative number when maxFrames run out. Call this after the state has
        // left Bekle, since a machine that is already waiting meets the condition without any
        // cycle having run.
        return lv.RunUntil([&] { return t().GetAktifDurum() == Durum::Bekle; }, maxFrames) >= 0;
    }
    std::string Label() { return t().GetTextObj()->GetComponent<Text>()->text; }
};

}  // namespace

TEST_F(Thresholds, LevelRisesOnlyStrictlyAboveTheThreshold) {
    Vec3 scale = lv.holeObj().transform().localScale();
    float fov = lv.camera().fieldOfView();
    // Exactly on the threshold: three frames give a level-up every chance to appear, and none may.
    Score(10);
    lv.Frames(3);
    EXPECT_EQ(t().delikAktifLevel, 0);
    EXPECT_EQ(Label(), "Size 1");
    Score(11);
    // One frame is enough for level, next threshold, label and speed to change. Scale and field of
    // view are checked only after UntilWaiting, because they move toward their targets over
    // several frames.
    lv.Frames(1);
    EXPECT_EQ(t().delikAktifLevel, 1);
    EXPECT_EQ(t().aktifPuanEsik, 25);
    EXPECT_EQ(t().GetAktifDurum(), Durum::DelikBuyuyor);
    EXPECT_EQ(Label(), "Size 2");
    EXPECT_NEAR(lv.hole().moveSpeed, 5 * 1.15f, 1e-5f);
    ASSERT_TRUE(UntilWaiting());
    EXPECT_NEAR(lv.holeObj().transform().localScale().x, scale.x * 1.2f, 1e-5f);
    EXPECT_NEAR(lv.holeObj().transform().localScale().y, scale.y * 1.2f, 1e-5f);
    EXPECT_FLOAT_EQ(lv.camera().fieldOfView(), fov + 6);
    auto grows = lv.Plays("BuyumeSesi");
    ASSERT_EQ(grows.size(), 1u);
    EXPECT_EQ(grows[0].clip, "grow");
}

TEST_F(Thresholds, ScoreJumpClimbsOneLevelPerCycleAndStopsAtTheLast) {
    // 30 is above both 10 and 25, yet the first frame may climb only to level 1.
    Score(30);
    lv.Frames(1);
    EXPECT_EQ(t().delikAktifLevel, 1);
    // Growth first, then the zoom; the next level waits for both.
    bool sawZoom = false;
    // The lambda also checks on the frames it looks at: until the machine waits again, the level
    // must stay at 1 even though the score already justifies 2.
    lv.RunUntil(
        [&] {
            if (t().GetAktifDurum() == Durum::Bekle) return true;
            sawZoom |= t().GetAktifDurum() == Durum::KameraAciyor;
            EXPECT_EQ(t().delikAktifLevel, 1);
            return false;
        },
        600);
    EXPECT_TRUE(sawZoom);
    lv.Frames(1);
    EXPECT_EQ(t().delikAktifLevel, 2);
    ASSERT_TRUE(UntilWaiting());
    // Above the final threshold of 50 as well, so only the end of the list can hold the level at
    // 2.
    Score(1000);
    lv.Frames(30);
    EXPECT_EQ(t().delikAktifLevel, 2);  // the last index
    EXPECT_EQ(t().GetAktifDurum(), Durum::Bekle);
    EXPECT_NEAR(lv.hole().moveSpeed, 5 * 1.15f * 1.15f, 1e-4f);
    // Two level-ups multiply the scale, 1.2 * 1.2 = 1.44, but add to the field of view, 60 + 6 + 6
    // = 72.
    EXPECT_NEAR(lv.holeObj().transform().localScale().z, 1.44f, 1e-4f);
    EXPECT_FLOAT_EQ(lv.camera().fieldOfView(), 72);
}

TEST_F(Thresholds, SliderShowsProgressWithinTheLevel) {
    struct Case {
        int level;
        float score;
        float ratio;
    } cases[] = {
        {0, 5, 0.5f}, {0, 0, 0}, {1, 17.5f, 0.5f}, {1, 10, 0}, {2, 37.5f, 0.5f}, {2, 60, 1.4f},
    };
    // The ratio is measured from the previous threshold, or from 0 at level 0. At level 1 a score
    // of 17.5 gives (17.5 - 10) / (25 - 10) = 0.5; at level 2 a score of 60 gives (60 - 25) / 25 =
    // 1.4, which SliderYuzde returns unclamped.
    for (const Case& c : cases) {
        t().delikAktifLevel = c.level;
        t().aktifPuanEsik = 1000000;  // no level-up while we look
        Score(c.score);
        lv.Frames(1);
        EXPECT_NEAR(t().SliderYuzde(), c.ratio, 1e-5f) << c.level << " " << c.score;
        // The slider's own range bounds what is shown.
        EXPECT_NEAR(t().GetSliderObj()->GetComponent<Slider>()->value(), std::min(c.ratio, 1.0f), 1e-5f);
    }
}

TEST_F(Thresholds, LabelAndSliderFloatBelowTheHole) {
    lv.PutHoleAt(2, -4);
    lv.Frames(2);
    // Recomputed on each call because hole and camera change. At scale 1 and field of view 60 the
    // label sits 250 pixels below the hole; after one level-up it is 250 * 1.2 / 1.1, about 273.
    auto place = [&] {
        Vec3 s = lv.camera().WorldToScreenPoint(lv.holeObj().transform().position());
        float grow = lv.holeObj().transform().localScale().z;
        float zoom = lv.camera().fieldOfView() / 60.0f;
        return Vec2{s.x, s.y - 250 * grow / zoom};
    };
    Vec2 want = place();
    Vec3 label = t().GetTextObj()->transform().position();
    Vec3 slider = t().GetSliderObj()->transform().position();
    EXPECT_NEAR(label.x, want.x, 0.01f);
    EXPECT_NEAR(label.y, want.y, 0.01f);
    EXPECT_NEAR(slider.x, label.x, 0.01f);
    EXPECT_NEAR(slider.y, label.y - 100, 0.01f);
    EXPECT_EQ(t().GetTextObj()->parent(), t().gamePanel.get());
    Score(11);
    ASSERT_TRUE(UntilWaiting());
    lv.Frames(1);
    want = place();
    EXPECT_NEAR(t().GetTextObj()->transform().position().y, want.y, 0.01f);
}

TEST_F(Thresholds, GrowPowerUpLastsTenSecondsAndCountsDown) {
    SceneObject* button = lv.world().Find("GameCanvas/GamePanel/BuyutmeButonu");
    ASSERT_NE(button, nullptr);
    // The count is found by child order: the button's second child, then that one's first child.
    // Reordering the button's children breaks this lookup.
    Text& count = *button->children()[1]->children()[0]->GetComponent<Text>();
    Vec3 base = lv.holeObj().transform().localScale();
    ASSERT_EQ(count.text, "3");
    // Click runs the handler at once, so the count, state and targets below are checked without a
    // frame in between.
    button->GetComponent<Button>()->Click();
    EXPECT_EQ(count.text, "2");
    EXPECT_EQ(t().GetAktifDurum(), Durum::DelikBuyuyor);
    EXPECT_NEAR(t().GetHedefScale().x, base.x * 1.2f, 1e-5f);
    EXPECT_FLOAT_EQ(t().GetHedefFieldOfView(), 66);
    ASSERT_TRUE(UntilWaiting());
    EXPECT_EQ(t().delikAktifLevel, 0);
    EXPECT_FLOAT_EQ(lv.hole().moveSpeed, 5);
    // A level-up during the power-up multiplies with it.
    Score(11);
    lv.Frames(1);
    ASSERT_TRUE(UntilWaiting());
    EXPECT_NEAR(lv.holeObj().transform().localScale().x, base.x * 1.44f, 1e-4f);
    // Brings the world clock to 10.02 s. The click came after the fixture's single frame, at about
    // 0.017 s, so the end falls just before that.
    lv.Seconds(10.0 - lv.world().time().time() + 0.02);  // the end, 10 s after the click
    ASSERT_TRUE(UntilWaiting());
    // The end takes back only the power-up's share: 1.44 / 1.2 = 1.2 for the scale and 72 - 6 = 66
    // for the field of view. The level-up stays.
    EXPECT_NEAR(lv.holeObj().transform().localScale().x, base.x * 1.2f, 1e-4f);
    EXPECT_NEAR(lv.camera().fieldOfView(), 66, 1e-4f);
    EXPECT_EQ(t().delikAktifLevel, 1);
    EXPECT_EQ(lv.Plays("BuyumeSesi").size(), 3u);  // grow, level-up, shrink
}

TEST_F(Thresholds, GrowPowerUpWithNoUsesLeftDoesNothing) {
    SceneObject* button = lv.world().Find("GameCanvas/GamePanel/BuyutmeButonu");
    Text& count = *button->children()[1]->children()[0]->GetComponent<Text>();
    count.text = "0";
    t().DelikGenislet(Ref<SceneObject>(button));
    EXPECT_EQ(count.text, "0");
    EXPECT_EQ(t().GetAktifDurum(), Durum::Bekle);
    // Longer than the 10 s of the power-up, so a shrink scheduled despite the empty count would
    // show in the scale or the sounds.
    lv.Seconds(11);
    EXPECT_EQ(lv.holeObj().transform().localScale(), Vec3(1, 1, 1));
    EXPECT_TRUE(lv.Plays("BuyumeSesi").empty());
}

TEST_F(Thresholds, GrowthSoundsTooCloseTogetherPlayOnce) {
    t().EffectPlaywithPitch(0, 1.0f);
    lv.Frames(2);  // 0.033 s
    t().EffectPlaywithPitch(0, 1.0f);
    lv.Frames(2);  // 0.067 s after the first
    t().EffectPlaywithPitch(0, 1.3f);
    auto plays = lv.Plays("BuyumeSesi");
    // The call at 0.033 s is dropped and the one at 0.067 s plays. The pitch of 1.3 proves that
    // the second sound heard came from the third call.
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_FLOAT_EQ(plays[1].pitch, 1.3f);
}
