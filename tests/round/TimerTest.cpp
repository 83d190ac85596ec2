// Level countdown and button cooldown bars: label format, bar, time-out with the fail panel made
// once and reused, capped extra time and revival, freeze by the power-up button, cooldowns.
#include <cmath>

#include "Codes/level/ButonSliderGeriSayim.h"
#include "Codes/level/CountdownTimer.h"
#include "RoundFixture.h"

using namespace round_test;

namespace {

// Stands in for the fail panel's own behaviour: counts how often the panel was opened.
struct PanelProbe : Behaviour {
    static constexpr const char* kTypeName = "PanelProbe";
    const char* TypeName() const override { return kTypeName; }
    int opened = 0;
    // Runs at each change from hidden to shown, so a panel that is made, hidden and shown again
    // counts 2.
    void OnEnable() override { ++opened; }
};

}  // namespace

// Copies of the fail panel template carry the probe.
void round_test::RegisterRoundTestTypes(TypeRegistry& types) { types.Add<PanelProbe>(); }

namespace {

// Wires up a complete timer by hand: label, bar, parent panel, freeze overlay and fail template.
// The label must come before the text and the timer, which are added to it.
struct TimerTest : RoundFixture {
    SceneObject& label = Make("GeriSayimTxt");
    Text& text = label.AddComponent<Text>();
    Slider& bar = MakeSlider("ZamanSlider");
    SceneObject& gamePanel = Make("GamePanel");
    SceneObject& freezeOverlay = Make("DonmaPanel");
    SceneObject& failTemplate = Make("FailPanel");
    CountdownTimer& timer = label.AddComponent<CountdownTimer>();

    TimerTest() {
        failTemplate.AddComponent<PanelProbe>();
        // A hidden template lets the tests tell it from its copy: only the copy may ever become
        // visible.
        failTemplate.SetActive(false);
        freezeOverlay.SetActive(false);
        timer.geriSayimText = &text;
        timer.zamanSlider = &bar;
        timer.gamePanelObj = &gamePanel;
        timer.donmaPanelObj = &freezeOverlay;
        timer.failPanelPrefab = &failTemplate;
    }
    // Works once per test, since the timer reads its level time on its first frame. That frame
    // also counts down, so Start(60) leaves slightly less than 60 s.
    void Start(int seconds) {
        timer.sure = seconds;
        tw.Frames(1);
    }
};

}  // namespace

// Seconds are cut off, not rounded: 75.4 is one minute and 15 whole seconds, and 59.99 does not
// become 01:00. Two digits are the least and not the limit, so 6000 s shows 100 minutes.
TEST(TimerLabel, MinutesAndSecondsRoundedDownWithTwoDigitsEach) {
    struct Case {
        float seconds;
        const char* shown;
    } cases[] = {{75.4f, "01:15"}, {0, "00:00"},   {59.99f, "00:59"},  {60, "01:00"},
                 {9.5f, "00:09"},  {600, "10:00"}, {3599.9f, "59:59"}, {6000, "100:00"}};
    for (auto& c : cases) EXPECT_EQ(CountdownTimer::SureYazisi(c.seconds), c.shown) << c.seconds;
}

TEST_F(TimerTest, StartsFullAndCountsDownLabelAndBar) {
    timer.sure = 60;
    // Fills the label and the bar at once, before any frame has run.
    timer.ResetTimer();
    EXPECT_EQ(text.text, "01:00");
    EXPECT_FLOAT_EQ(bar.value(), 1);
    tw.Seconds(30.5);
    // After 30.5 s there are 29.5 s left, shown as 29. The bar holds the share of the starting
    // time, 29.5 / 60 or about 0.49.
    EXPECT_EQ(text.text, "00:29");
    EXPECT_NEAR(bar.value(), 29.5 / 60, 0.002);
    EXPECT_EQ(timer.baslangicSure, 60);
    EXPECT_TRUE(timer.GetSayacAktif());
}

TEST_F(TimerTest, FirstFrameTakesTheLevelTimeAsStartingTime) {
    // A value that cannot be mistaken for the level time, to show that the first frame overwrites
    // it.
    timer.baslangicSure = 999;
    Start(90);
    EXPECT_EQ(timer.baslangicSure, 90);
    EXPECT_NEAR(timer.kalanSure, 90 - tw.dt, 1e-4);
    EXPECT_EQ(text.text, "01:29");
}

TEST_F(TimerTest, TimeOutCreatesTheFailPanelOnceAndReusesIt) {
    Start(2);
    tw.Seconds(2.1);
    EXPECT_EQ(text.text, "00:00");
    // Exactly 0: the last frame oversteps the end, and the rest must not be left as a small
    // negative time.
    EXPECT_EQ(timer.kalanSure, 0);
    EXPECT_TRUE(timer.GetZamanBitti());
    EXPECT_FALSE(timer.GetSayacAktif());
    Ref<SceneObject> panel = timer.GetFailPanelObj();
    ASSERT_TRUE(panel);
    // What is shown has to be a copy; opening the template itself would change it for later use.
    EXPECT_NE(panel.get(), &failTemplate);
    EXPECT_EQ(panel->parent(), &gamePanel);
    EXPECT_TRUE(panel->activeInHierarchy());
    ASSERT_NE(panel->GetComponent<PanelProbe>(), nullptr);
    EXPECT_EQ(panel->GetComponent<PanelProbe>()->opened, 1);
    EXPECT_FALSE(failTemplate.activeSelf()) << "the template itself is never shown";

    timer.KalanSureEkle();  // the fail panel's extra-time reward
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(timer.GetSayacAktif());
    EXPECT_FALSE(timer.GetZamanBitti());
    // The reward would give 0 + 60 s, but a 2 s level allows no more than 2.
    EXPECT_FLOAT_EQ(timer.kalanSure, 2) << "capped by the starting time";
    tw.Seconds(2.1);
    EXPECT_EQ(timer.GetFailPanelObj(), panel) << "the same panel comes back";
    EXPECT_TRUE(panel->activeSelf());
    // Two time-outs have passed and the game panel still has one child, so no second copy was
    // made.
    EXPECT_EQ(gamePanel.children().size(), 1u);
    EXPECT_EQ(panel->GetComponent<PanelProbe>()->opened, 2);
}

// Having no template is allowed: the clock still stops and reports the time-out, and the game
// panel stays empty.
TEST_F(TimerTest, TimeOutWithoutTemplateOrPanelStillEndsTheClock) {
    timer.failPanelPrefab.reset();
    Start(1);
    tw.Seconds(1.1);
    EXPECT_TRUE(timer.GetZamanBitti());
    EXPECT_FALSE(timer.GetFailPanelObj());
    EXPECT_TRUE(gamePanel.children().empty());
}

// The result is the smaller of the time left plus 60 and the starting time: 10 + 60 = 70 is cut to
// 60 in a 60 s level but fits into 120, and 45 + 60 = 105 is cut to 90. The label follows at once,
// without a frame.
TEST_F(TimerTest, ExtraTimeIsCappedByTheStartingTime) {
    struct Case {
        int start;
        float left;
        float after;
    } cases[] = {{60, 10, 60}, {120, 10, 70}, {90, 45, 90}, {200, 0.5f, 60.5f}};
    for (auto& c : cases) {
        timer.baslangicSure = c.start;
        timer.kalanSure = c.left;
        timer.KalanSureEkle();
        EXPECT_FLOAT_EQ(timer.kalanSure, c.after) << c.start << " " << c.left;
        EXPECT_EQ(text.text, CountdownTimer::SureYazisi(c.after));
    }
}

TEST_F(TimerTest, ExtraTimeAfterATimeOutRevivesTheCountdownAndLeavesTheBarToTheNextFrame) {
    Start(60);
    // Less than one frame's worth of time, so the next frame ends the countdown without a minute
    // of simulated play.
    timer.kalanSure = 0.01f;
    tw.Frames(1);
    ASSERT_TRUE(timer.GetZamanBitti());
    float barAtTimeOut = bar.value();
    timer.KalanSureEkle();
    EXPECT_FLOAT_EQ(timer.kalanSure, 60);
    EXPECT_EQ(text.text, "01:00");
    // Extra time updates the label itself but leaves the bar alone, which catches up when the
    // running clock next ticks.
    EXPECT_FLOAT_EQ(bar.value(), barAtTimeOut);
    tw.Frames(1);
    EXPECT_NEAR(bar.value(), 1, 0.001);
    tw.Seconds(10);
    // Ten seconds and one earlier frame have passed since the revival, leaving just under 50 s,
    // which is cut down to 49.
    EXPECT_EQ(text.text, "00:49");
}

// All cases share one timer, so the one that freezes has to be last; before it the clock must
// still be running. Zero, negative and unreadable counts leave the button text as it was, and only
// the unreadable one is logged.
TEST_F(TimerTest, FreezeNeedsAPositiveCountAndHoldsTheClockFor15Seconds) {
    Start(60);
    struct Case {
        const char* count;
        bool freezes;
        const char* after;
    } cases[] = {{"0", false, "0"}, {"-3", false, "-3"}, {"two", false, "two"}, {"2", true, "1"}};
    for (auto& c : cases) {
        SceneObject& button = Button(std::string("Freeze") + c.count, c.count);
        timer.SureDondur(&button);
        EXPECT_EQ(CountOf(button), c.after) << c.count;
        EXPECT_EQ(!timer.GetSayacAktif(), c.freezes) << c.count;
        EXPECT_EQ(freezeOverlay.activeSelf(), c.freezes) << c.count;
    }
    EXPECT_TRUE(Logged("hak sayısı tam sayı değil: 'two'"));
    float held = timer.kalanSure;
    tw.Seconds(14.9);
    // A frozen clock loses nothing, not even a fraction, over 14.9 s. At 15.1 s it runs again by
    // itself and the overlay is gone.
    EXPECT_FLOAT_EQ(timer.kalanSure, held);
    EXPECT_TRUE(freezeOverlay.activeSelf());
    tw.Seconds(0.2);
    EXPECT_TRUE(timer.GetSayacAktif());
    EXPECT_FALSE(freezeOverlay.activeSelf());
    EXPECT_LT(timer.kalanSure, held);
}

TEST_F(TimerTest, StopAndContinue) {
    Start(60);
    timer.Durdur();
    float held = timer.kalanSure;
    tw.Seconds(1);
    EXPECT_FLOAT_EQ(timer.kalanSure, held);
    // Durdur is not expected to show the overlay, so the test does it by hand to see DevamEt hide
    // it.
    freezeOverlay.SetActive(true);
    timer.DevamEt();
    EXPECT_FALSE(freezeOverlay.activeSelf());
    tw.Seconds(1);
    EXPECT_LT(timer.kalanSure, held);

    // After a time-out, continuing only hides the overlay.
    timer.kalanSure = 0.001f;
    tw.Frames(1);
    freezeOverlay.SetActive(true);
    timer.DevamEt();
    EXPECT_FALSE(timer.GetSayacAktif());
    EXPECT_TRUE(timer.GetZamanBitti());
    EXPECT_FALSE(freezeOverlay.activeSelf());
}

TEST_F(TimerTest, ResetStartsOverAndHidesTheFailPanel) {
    Start(1);
    tw.Seconds(1.1);
    ASSERT_TRUE(timer.GetFailPanelObj());
    timer.ResetTimer();
    // The panel is hidden and not destroyed, so the next time-out can use it again.
    EXPECT_FALSE(timer.GetFailPanelObj()->activeSelf());
    EXPECT_TRUE(timer.GetSayacAktif());
    EXPECT_FALSE(timer.GetZamanBitti());
    EXPECT_FLOAT_EQ(timer.kalanSure, 1);
    EXPECT_FLOAT_EQ(bar.value(), 1);
}

// Needs only the plain builders; the cooldown bars work without a timer.
struct CooldownTest : RoundFixture {};

TEST_F(CooldownTest, BarFillsToTheLengthAndDrainsOnlyWhileUsesRemain) {
    Text& empty = MakeText("HakA", "0");
    Text& one = MakeText("HakB", "1");
    Slider& barA = MakeSlider("BarA");
    Slider& barB = MakeSlider("BarB");
    auto& a = Make("A").AddComponent<ButonSliderGeriSayim>();
    auto& b = Make("B").AddComponent<ButonSliderGeriSayim>();
    a.hakText = &empty;
    a.zamanSlider = &barA;
    b.hakText = &one;
    b.zamanSlider = &barB;
    // Any value other than 0 would do; it makes the emptying on the first frame visible.
    barA.setValue(0.7f);
    tw.Frames(1);
    EXPECT_FLOAT_EQ(barA.value(), 0) << "first frame empties the bar";

    // Both are started alike, but A has no uses left. It must refuse, and its bar stays empty.
    a.SayaciBaslat();
    b.SayaciBaslat();
    EXPECT_FALSE(a.GetSayacBasladi());
    EXPECT_FLOAT_EQ(barA.value(), 0);
    EXPECT_TRUE(b.GetSayacBasladi());
    EXPECT_FLOAT_EQ(barB.maxValue(), 10);
    EXPECT_FLOAT_EQ(barB.value(), 10);
    tw.Seconds(5);
    EXPECT_NEAR(barB.value(), 5, 0.05);
    tw.Seconds(5.1);
    // After 10.1 s the cooldown has gone past its 10 s, and both the bar and the time left must
    // stop at exactly 0.
    EXPECT_FLOAT_EQ(barB.value(), 0);
    EXPECT_FLOAT_EQ(b.GetKalanSure(), 0);

    // Restarted while the count is still positive.
    b.SayaciBaslat();
    EXPECT_FLOAT_EQ(barB.value(), 10);
}
