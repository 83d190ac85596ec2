// The in-level, win and fail panels against a real countdown and the real telemetry path (the
// services stand-in on loopback): star boundaries, one level per win-panel opening, the event
// texts, and the fail panel's extra time with its advert marker shown again at each opening.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Codes/feedback/OyunYoneticisi.h"
#include "Codes/level/CountdownTimer.h"
#include "Codes/level/SceneChanger.h"
#include "Codes/panels/FailPanel.h"
#include "Codes/panels/GamePanel.h"
#include "Codes/panels/WinPanel.h"
#include "TelemetryFixture.h"
#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/Graphic.h"
#include "wire/Events.h"

namespace {
using namespace engine;

// Plays the level timer and the win, fail and game panels frame by frame and checks what they
// leave behind: the star shown, the stored level index, the clock, and the events that reach the
// test server. SetUp builds the objects by hand and gives the timer and the win panel the same
// label, so the time the clock holds is the time the win is judged by. Tests open the win panel
// with SetActive and the fail panel by letting the time run out. Events pile up on the server
// during a test, so event checks compare the whole list so far.
class PanelTest : public telemetry_test::TelemetryFixture {
protected:
    // The null audio output is chosen before the base SetUp runs. BuildApp has to come before the
    // tag lookup, whose result is used without a null check.
    void SetUp() override {
        Audio::SelectOutput(AudioOutput::Null);
        TelemetryFixture::SetUp();
        BuildApp();
        SceneObject* sceneObj = world().FindWithTag("sceneObj");
        changer = &sceneObj->AddComponent<SceneChanger>();
        auto& oyun = sceneObj->AddComponent<OyunYoneticisi>();

        gamePanel = world().CreateObject("GamePanel");
        label = world().CreateObject("GeriSayimTxt", &gamePanel->transform());
        text = &label->AddComponent<Text>();
        timer = &label->AddComponent<CountdownTimer>();
        timer->geriSayimText = text;
        timer->gamePanelObj = gamePanel;
        timer->failPanelPrefab = world().LoadTemplate("FailPanel");
        oyun.geriSayimTxtObj = label;

        winPanel = world().CreateObject("WinPanel", &gamePanel->transform());
        // Switched off before WinPanel is added, so the first SetActive(true) in a test is the
        // panel's first opening.
        winPanel->SetActive(false);
        auto& win = winPanel->AddComponent<WinPanel>();
        win.geriSayimTxtObj = label;
        stars = world().CreateObject("Yildizlar", &winPanel->transform());
        // The stars start hidden and in rising order: a child's position, 0 to 2, is the number
        // ActiveStar reports.
        for (int i = 0; i < 3; ++i)
            world().CreateObject("Yildiz" + std::to_string(i + 1), &stars->transform())->SetActive(false);
        win.yildizlarEmpty = stars;
        win.puanTimerTxt = &world().CreateObject("PuanTimerTxt", &winPanel->transform())->AddComponent<Text>();
        winBehaviour = &win;
        tw->Frames(1);  // first frames: the timer starts from sure
    }
    int LevelIndex() { return world().prefs().GetInt(SceneChanger::kLevelKey); }
    // Gives the index of the one active star, or -1 when none or several are active, so a star
    // left on from an earlier opening fails the test too. It reads activeSelf, which does not
    // depend on the parent panel being open.
    int ActiveStar() {
        int active = -1, count = 0;
        for (size_t i = 0; i < stars->children().size(); ++i)
            if (stars->children()[i]->activeSelf()) active = static_cast<int>(i), ++count;
        return count == 1 ? active : -1;
    }
    // n is the total since the test began, not the number of new events; the result holds the
    // "olay" text of each event in the order WaitForEvents returns them.
    std::vector<std::string> Olaylar(size_t n) {
        std::vector<std::string> out;
        for (const auto& e : WaitForEvents(n)) out.push_back(e.Field("olay"));
        return out;
    }

    SceneChanger* changer = nullptr;
    Ref<SceneObject> gamePanel, label, winPanel, stars;
    Text* text = nullptr;
    CountdownTimer* timer = nullptr;
    WinPanel* winBehaviour = nullptr;
};

// The cases sit on both sides of each boundary: 40 s still earns star 2 and 39 s does not, 20 s
// still earns star 1 and 19 s does not. Half a second left is still a win with star 0, shown as
// 00:00.
TEST_F(PanelTest, StarsFollowTheShareOfTimeLeftAndEachOpeningRecordsOneLevel) {
    struct Case {
        float left;
        int star;
        const char* label;
    } cases[] = {
        {45, 2, "00:45"}, {40, 2, "00:40"}, {39, 1, "00:39"}, {20, 1, "00:20"}, {19, 0, "00:19"}, {0.5f, 0, "00:00"},
    };
    int before = LevelIndex();
    for (const Case& c : cases) {
        // The previous round left the clock stopped. It is set going again so that the
        // GetSayacAktif check below shows this opening stopping it.
        timer->DevamEt();
        timer->kalanSure = c.left;
        // No frame runs between setting kalanSure and opening the panel, so the label is refreshed
        // by hand; otherwise it would still hold the old time.
        timer->UpdateTimerText();
        winPanel->SetActive(true);
        EXPECT_EQ(ActiveStar(), c.star) << c.left << " s left";
        EXPECT_FALSE(timer->GetSayacAktif()) << "the win stops the clock";
        EXPECT_EQ(winBehaviour->puanTimerTxt->text, c.label);
        EXPECT_EQ(LevelIndex(), ++before) << "one level per opening";
        tw->Frames(1);
        EXPECT_FLOAT_EQ(timer->kalanSure, c.left) << "a stopped clock keeps its time";
        // The panel must be closed here, or the next round's SetActive(true) would change nothing
        // and record no level.
        winPanel->SetActive(false);
    }
}

// The empty server after 0.1 s is what proves the delay; without that check an event sent at once
// would pass as well.
TEST_F(PanelTest, WinEventFollowsTheOpeningAfterAFifthOfASecond) {
    winPanel->SetActive(true);
    tw->Seconds(0.1);
    Settle();
    EXPECT_EQ(server.EventCount(), 0u) << "nothing before 0.2 s";
    EXPECT_EQ(Olaylar(1), (std::vector<std::string>{wire::EventText(wire::Event::WinPanelOpened)}));
}

// The number is the stored index modulo 40, plus one: 39 gives 40, while 52 leaves 12 and gives
// 13. The first case stores nothing and must read as index 0. The trailing space belongs to the
// event text.
TEST_F(PanelTest, GamePanelReportsTheLevelNumberItWrapsTo) {
    struct Case {
        int stored;
        bool set;
        const char* olay;
    } cases[] = {
        {0, false, "(Level 1) "},
        {12, true, "(Level 13) "},
        {39, true, "(Level 40) "},
        {52, true, "(Level 13) "},
    };
    std::vector<std::string> want;
    for (const Case& c : cases) {
        if (c.set) world().prefs().SetInt(SceneChanger::kLevelKey, c.stored);
        world().CreateObject("Panel")->AddComponent<GamePanel>();
        want.push_back(c.olay);
        tw->Seconds(0.25);
        // The full history is compared, so an earlier panel reporting a second time would show up
        // here as well.
        ASSERT_EQ(Olaylar(want.size()), want);
    }
}

TEST_F(PanelTest, FailPanelBuysTimeAndShowsItsAdvertMarkerAgainAtEachOpening) {
    // Steps of 0.1 s keep a minute of play to about 600 frames; the tolerances on the remaining
    // time below are sized to this step.
    tw->dt = 0.1;
    tw->Seconds(60.5);
    Ref<SceneObject> panel = timer->GetFailPanelObj();
    ASSERT_TRUE(panel && panel->activeInHierarchy());
    auto* fail = panel->GetComponent<FailPanel>();
    ASSERT_NE(fail, nullptr);
    ASSERT_TRUE(fail->FreeBtnObj);
    SceneObject* marker = fail->FreeBtnObj->children()[0];
    EXPECT_EQ(marker->tag(), "odulluImg");
    EXPECT_TRUE(marker->activeSelf()) << "first opening shows the marker";
    // Being both the first and the last child, the marker is the button's single child.
    EXPECT_EQ(fail->FreeBtnObj->children().back(), marker) << "the marker is the button's last child";

    marker->SetActive(false);  // as a watched rewarded advert leaves it
    fail->KalanSureEkle();
    EXPECT_FALSE(panel->activeSelf()) << "extra time hides the panel";
    EXPECT_FLOAT_EQ(timer->kalanSure, 60.0f);
    EXPECT_TRUE(timer->GetSayacAktif());
    tw->Seconds(10);
    EXPECT_NEAR(timer->kalanSure, 50.0f, 0.2f);

    // About 50 s are left at this point, so 51 s carry the clock past zero once more.
    tw->Seconds(51);
    ASSERT_TRUE(panel->activeSelf()) << "the same panel opens at the next time-out";
    EXPECT_EQ(timer->GetFailPanelObj(), panel);
    EXPECT_TRUE(marker->activeSelf()) << "every revival asks for an advert again";
    EXPECT_EQ(Olaylar(2), (std::vector<std::string>{wire::EventText(wire::Event::FailPanelOpened),
                                                    wire::EventText(wire::Event::FailPanelOpened)}));
    EXPECT_EQ(LevelIndex(), 0) << "failing records no level";
}

}  // namespace

namespace {

// The fail panel's advert buttons through the real facade: extra time waits for a watched
// rewarded advert (the marker is the button's last child), the reward pays the button once,
// and the restart button asks the dispatch for an interstitial.
TEST_F(PanelTest, FailPanelAdvertButtonsGoThroughTheFacade) {
    // One frame is 0.1 s, which fits inside the 0.15 s tolerance used after the reward.
    tw->dt = 0.1;
    tw->Seconds(60.5);
    Ref<SceneObject> panel = timer->GetFailPanelObj();
    ASSERT_TRUE(panel && panel->activeInHierarchy());
    auto* fail = panel->GetComponent<FailPanel>();
    ASSERT_TRUE(fail && fail->FreeBtnObj);
    Ref<SceneObject> freeBtn = fail->FreeBtnObj;
    SceneObject* marker = freeBtn->children().back();
    ASSERT_EQ(marker->tag(), "odulluImg");
    ASSERT_TRUE(marker->activeSelf());

    // With the marker still showing, the press must not pay: the panel stays open and the clock
    // rests at zero until the reward report arrives.
    fail->OdulleKilitAc(freeBtn);
    tw->Frames(1);
    EXPECT_TRUE(panel->activeSelf()) << "no time before the advert was watched";
    EXPECT_FLOAT_EQ(timer->kalanSure, 0.0f);

    ads->OdulluGecisIzlendi();  // the rewarded advert's reward report
    tw->Frames(1);
    EXPECT_FALSE(marker->activeSelf()) << "the watched advert unlocks the button";
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_NEAR(timer->kalanSure, 60.0f, 0.15f) << "up to 60 s more, one frame of it gone";
    EXPECT_TRUE(timer->GetSayacAktif());
    float left = timer->kalanSure;
    // The first report used up the waiting request. No frame runs before the comparison, so the
    // running clock cannot hide an extra payment.
    ads->OdulluGecisIzlendi();  // a second report pays nothing
    EXPECT_FLOAT_EQ(timer->kalanSure, left);

    tw->Seconds(61);
    ASSERT_TRUE(panel->activeSelf());
    EXPECT_TRUE(marker->activeSelf()) << "the next revival asks for an advert again";
    // The counter may already have moved during the test, so the check is on the increase by one.
    int asked = app->reklamsayisi;
    fail->GecisReklamGoster();
    EXPECT_EQ(app->reklamsayisi, asked + 1) << "the interstitial request reached the dispatch";
}

}  // namespace
