// The round's templates, and scripted headless runs of the first level: one wins by emptying the
// card row, another runs out of time and opens the fail panel.
#include "ButonSliderGeriSayim.h"
#include "CountdownTimer.h"
#include "RoundFixture.h"

using namespace round_test;

namespace {
struct TemplatesTest : RoundFixture {};
}  // namespace

TEST_F(TemplatesTest, PowerUpButtonKeepsTheSharedLayoutAndItsCooldownBar) {
    SceneObject* t = world().LoadTemplate("PowerUpButton");
    ASSERT_NE(t, nullptr);
    Ref<SceneObject> b = world().Instantiate(*t);
    ASSERT_TRUE(b);
    Text* count = ButonSliderGeriSayim::HakTexti(b.get(), world().log(), "test");
    ASSERT_NE(count, nullptr);
    auto* cooldown = b->GetComponent<ButonSliderGeriSayim>();
    ASSERT_NE(cooldown, nullptr);
    EXPECT_EQ(cooldown->hakText.get(), count) << "the bar reads the same count the power-up lowers";
    ASSERT_TRUE(cooldown->zamanSlider);
    EXPECT_TRUE(cooldown->zamanSlider->transform().IsChildOf(b->transform())) << "the copy's own bar";
    tw.Frames(1);
    cooldown->SayaciBaslat();
    EXPECT_FLOAT_EQ(cooldown->zamanSlider->value(), 10);
}

TEST_F(TemplatesTest, FailPanelTemplateIsCreatedUnderTheGamePanelWithItsExtraTimeButton) {
    SceneObject& label = Make("GeriSayimTxt");
    auto& timer = label.AddComponent<CountdownTimer>();
    timer.geriSayimText = &label.AddComponent<Text>();
    SceneObject& gamePanel = Make("GamePanel");
    timer.gamePanelObj = &gamePanel;
    timer.failPanelPrefab = world().LoadTemplate("FailPanel");
    ASSERT_TRUE(timer.failPanelPrefab);
    timer.sure = 1;
    tw.Seconds(1.1);
    Ref<SceneObject> panel = timer.GetFailPanelObj();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->activeInHierarchy());
    EXPECT_EQ(panel->parent(), &gamePanel);
    SceneObject* freeBtn = world().FindByPath("GamePanel/FailPanel/Box/FreeBtn");
    ASSERT_NE(freeBtn, nullptr);
    EXPECT_EQ(freeBtn->children()[0]->tag(), "odulluImg");
    EXPECT_FALSE(world().log().Contains("unknown component"));
}
