// The round's templates, and scripted headless runs of the first level with real physics, UI
// and input: one steers the hole through the joystick's axes until the card row is empty and
// the win panel opens; another leaves the hole still until the time runs out.
#include <algorithm>
#include <limits>

#include "Codes/feedback/OyunYoneticisi.h"
#include "Codes/level/ButonSliderGeriSayim.h"
#include "Codes/level/CountdownTimer.h"
#include "Codes/level/DelikTextTakip.h"
#include "Codes/level/HoleyiTakipEt.h"
#include "Codes/level/Miknatis.h"
#include "Codes/level/PrefDegiskenler.h"
#include "Codes/level/PusulaBak.h"
#include "Codes/level/PusulaOklar.h"
#include "RoundFixture.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"

using namespace round_test;

namespace {

// Adds nothing to RoundFixture. The template test builds its few objects by hand and needs no
// loaded level.
struct TemplatesTest : RoundFixture {};

// The first level, loaded from its scene file, and a small steering script.
struct LevelRun : RoundFixture {
    // These pointers are null until Load has run. The loaded scene owns what they point to, so
    // they must not be used after another scene replaces it.
    SceneObject* hole = nullptr;
    SceneObject* holeContainer = nullptr;  // what the hole has caught
    SceneObject* cards = nullptr;
    SceneObject* arrows = nullptr;
    SceneObject* winPanel = nullptr;
    SceneObject* gamePanel = nullptr;
    CountdownTimer* timer = nullptr;
    DelikTextTakip* level = nullptr;
    Input* input = nullptr;

    // Must be the first call of a test. It is a void method and not the constructor because the
    // ASSERT macros leave with a return, which a constructor does not allow them.
    void Load() {
        ASSERT_TRUE(world().LoadSceneNow(2));
        hole = world().FindWithTag("hole");
        ASSERT_NE(hole, nullptr);
        level = hole->GetComponent<DelikTextTakip>();
        holeContainer = world().FindByPath("Hole/DelikIci");
        cards = world().FindByPath("GameCanvas/GamePanel/Kartlar");
        arrows = world().FindWithTag("pusulaOklarEmpty");
        winPanel = world().FindByPath("GameCanvas/GamePanel/WinPanel");
        gamePanel = world().FindByPath("GameCanvas/GamePanel");
        SceneObject* sceneObj = world().FindWithTag("sceneObj");
        ASSERT_TRUE(level && holeContainer && cards && arrows && winPanel && gamePanel && sceneObj);
        // The timer is reached through the manager's own reference and not by a path, so a scene
        // file in which that link is unset stops here.
        auto* oy = sceneObj->GetComponent<OyunYoneticisi>();
        ASSERT_NE(oy, nullptr);
        ASSERT_TRUE(oy->geriSayimTxtObj);
        timer = oy->geriSayimTxtObj->GetComponent<CountdownTimer>();
        ASSERT_NE(timer, nullptr);
        input = &world().GetSystem<Input>();
    }
    // Lists the picture names of the cards still in play, in row order. A card marked for
    // destruction can still be among the children, so it is left out. The picture sits on the
    // card's first child.
    std::vector<std::string> CardKinds() const {
        std::vector<std::string> kinds;
        for (SceneObject* c : cards->children())
            if (!c->destroyRequested()) kinds.push_back(c->children()[0]->GetComponent<RawImage>()->texture->name());
        return kinds;
    }
    // The nearest object the hole can swallow now, kinds still on a card first.
    SceneObject* NextTarget() {
        auto kinds = CardKinds();
        SceneObject* best = nullptr;
        float bestScore = std::numeric_limits<float>::max();
        Vec3 h = hole->transform().position();
        for (SceneObject* o : world().FindAllWithTag("yutulacakObj")) {
            // A caught object keeps its tag and now hangs under the hole. Without this check it
            // would be the nearest target, and the hole would chase its own catch.
            if (o->transform().IsChildOf(holeContainer->transform())) continue;
            auto* pd = o->GetComponent<PrefDegiskenler>();
            // Passes over objects without the needed data, those that ask for a higher hole level
            // than the present one, and those with no picture to compare with the cards.
            if (!pd || pd->yenilecegiDelikLevel > level->delikAktifLevel || !pd->yutulanObjeTexture) continue;
            Vec3 d = o->transform().position() - h;
            // Only the distance along the ground counts, since the hole cannot move up or down to
            // reach an object.
            d.y = 0;
            bool wanted = std::find(kinds.begin(), kinds.end(), pd->yutulanObjeTexture->name()) != kinds.end();
            // An unwanted kind costs 25 extra units. A wanted object 20 away scores 20 and beats
            // an unwanted one right beside the hole at 25, but a wanted one 30 away loses to an
            // unwanted one at 4, which scores 29.
            float score = d.Length() + (wanted ? 0.0f : 25.0f);
            if (score < bestScore) bestScore = score, best = o;
        }
        return best;
    }
    // Feeds the direction to the target as joystick axes, world x as horizontal and z as vertical.
    // An offset of (3, 0, 4) gives 0.6 and 0.8, so the push is equally strong at any distance. A
    // null target gives a zero offset.
    void Steer(SceneObject* target) {
        Vec3 d = target ? target->transform().position() - hole->transform().position() : Vec3{};
        d.y = 0;
        Vec3 n = d.Normalized();
        input->FeedAxis("Horizontal", n.x);
        input->FeedAxis("Vertical", n.z);
    }
    // A click on a UI object by its path, through the pointer routing.
    void Click(const std::string& path) {
        // The click is timed 10 ms ahead of the present, so it is still to come when the script is
        // handed over. It takes effect only once frames have run, which is why the callers step
        // the world before they check.
        double t = world().time().realtime() + 0.01;
        // The path goes into the JSON text as it is, so it must not contain quotes or backslashes.
        input->Play(InputScript::Parse("{\"t\": " + std::to_string(t) + ", \"click\": \"" + path + "\"}"));
    }
    // Hides the fixture's CountOf, which takes a button object, and looks the button up by path
    // instead. An unknown path gives "?", which matches no count, so the comparison fails with a
    // readable message.
    std::string CountOf(const std::string& buttonPath) {
        SceneObject* b = world().FindByPath(buttonPath);
        return b ? b->children()[1]->children()[0]->GetComponent<Text>()->text : "?";
    }
};

}  // namespace

TEST_F(TemplatesTest, FailPanelTemplateIsCreatedUnderTheGamePanelWithItsExtraTimeButton) {
    SceneObject& label = Make("GeriSayimTxt");
    auto& timer = label.AddComponent<CountdownTimer>();
    timer.geriSayimText = &label.AddComponent<Text>();
    SceneObject& gamePanel = Make("GamePanel");
    timer.gamePanelObj = &gamePanel;
    timer.failPanelPrefab = world().LoadTemplate("FailPanel");
    ASSERT_TRUE(timer.failPanelPrefab);
    // One second is the whole level time and must be set before the first frame, when the timer
    // reads it. The 1.1 s below then carries it past the time-out.
    timer.sure = 1;
    tw.Seconds(1.1);
    Ref<SceneObject> panel = timer.GetFailPanelObj();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->activeInHierarchy());
    EXPECT_EQ(panel->parent(), &gamePanel);
    // Finding the button by this path also shows that the copy keeps the plain name FailPanel,
    // with nothing added to it.
    SceneObject* freeBtn = world().FindByPath("GamePanel/FailPanel/Box/FreeBtn");
    ASSERT_NE(freeBtn, nullptr);
    EXPECT_EQ(freeBtn->children()[0]->tag(), "odulluImg");
    // A component name in the template that the registry does not know would be logged, so this
    // covers the parts that are not looked at one by one.
    EXPECT_FALSE(world().log().Contains("unknown component"));
}

TEST_F(LevelRun, SteeringOverTheTargetsEmptiesTheCardRowAndOpensTheWinPanel) {
    Load();
    tw.Frames(1);
    const std::string panel = "GameCanvas/GamePanel/";
    ASSERT_EQ(CardKinds(), (std::vector<std::string>{"kiraz", "elma", "karpuz", "pasta"}));
    ASSERT_EQ(arrows->children().size(), 4u);

    // Compass: every arrow shows and points at the first group of its own picture.
    Click(panel + "PusulaButonu");
    // Gives the click time to fall due and its handler time to run.
    tw.Frames(2);
    EXPECT_EQ(CountOf(panel + "PusulaButonu"), "1");
    for (SceneObject* a : arrows->children()) {
        EXPECT_TRUE(a->activeSelf());
        auto* bak = a->GetComponent<PusulaBak>();
        ASSERT_TRUE(bak->targetObj) << a->name();
        // Arrow and target must share the very same texture, which ties each arrow to the kind of
        // object its card asks for.
        EXPECT_EQ(bak->targetObj->GetComponent<PrefDegiskenler>()->yutulanObjeTexture,
                  a->GetComponent<PrefDegiskenler>()->yutulanObjeTexture);
        EXPECT_EQ(bak->targetObj->siblingIndex(), 0) << "a group's current object";
    }
    auto* magnet = world().FindByPath("Hole/Miknatis")->GetComponent<Miknatis>();
    ASSERT_NE(magnet, nullptr);
    ASSERT_FALSE(magnet->object().activeSelf());

    int frames = 0, followersSeen = 0;
    bool magnetUsed = false;
    // Ends on a win, on a time-out or after 7200 frames, which is 120 s at 60 frames a second. The
    // last limit keeps a round that gets stuck from running for ever.
    while (!winPanel->activeSelf() && !timer->GetZamanBitti() && frames < 60 * 120) {
        // Chooses the target anew every sixth frame, ten times a second, so that the steering
        // follows objects being swallowed and cards leaving the row.
        if (frames % 6 == 0) Steer(NextTarget());
        // True for exactly one frame, 5 s into the run, so a single use is spent. A round won
        // sooner would never reach it, and the ASSERT after the loop would report that.
        if (frames == 60 * 5) {
            Click(panel + "MiknatisButonu");
            magnetUsed = true;
        }
        tw.Frames(1);
        ++frames;
        for (SceneObject* o : world().FindAllWithTag("yutulacakObj"))
            if (o->GetComponent<HoleyiTakipEt>()) {
                // Counts the frames in which at least one object had a follower, not the followers
                // themselves; the loop stops at the first one it finds.
                ++followersSeen;
                break;
            }
    }
    ASSERT_TRUE(magnetUsed);
    EXPECT_TRUE(winPanel->activeSelf()) << "won after " << frames / 60.0 << " s";
    EXPECT_FALSE(timer->GetZamanBitti());
    EXPECT_FALSE(timer->GetFailPanelObj()) << "no fail panel in a won round";
    EXPECT_TRUE(cards->children().empty());
    EXPECT_TRUE(arrows->children().empty()) << "each card took its arrow along";
    EXPECT_EQ(CountOf(panel + "MiknatisButonu"), "1");
    EXPECT_GT(followersSeen, 0) << "the magnet's field pulled objects";
    EXPECT_GT(timer->kalanSure, 0);
    // The label must still agree with the remaining time after the win, whatever that time happens
    // to be.
    EXPECT_EQ(timer->geriSayimText->text, CountdownTimer::SureYazisi(timer->kalanSure));
}

TEST_F(LevelRun, StandingStillRunsOutOfTimeAndOpensTheFailPanelAfterTheFreeze) {
    Load();
    tw.Frames(1);
    const std::string freezePath = "GameCanvas/GamePanel/DondurmaButonu";
    // Read after the first frame, because that is when the timer takes the level time as its
    // starting time.
    const int start = timer->baslangicSure;
    EXPECT_EQ(timer->geriSayimText->text, CountdownTimer::SureYazisi(timer->kalanSure));
    Click(freezePath);
    tw.Frames(2);
    EXPECT_EQ(CountOf(freezePath), "1");
    SceneObject* overlay = world().FindByPath("GameCanvas/GamePanel/DonmaPanel");
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->activeSelf());
    auto* cooldown = world().FindByPath(freezePath)->GetComponent<ButonSliderGeriSayim>();
    ASSERT_NE(cooldown, nullptr);
    EXPECT_TRUE(cooldown->GetSayacBasladi());
    // The button's bar starts at 10 and has drained for a frame or two by now, which the tolerance
    // allows for. It runs apart from the freeze, which lasts 15 s.
    EXPECT_NEAR(cooldown->zamanSlider->value(), 10, 0.05);

    // Frozen for 15 s, then the rest of the level time.
    tw.Seconds(15.0 + start - 1.0);
    EXPECT_FALSE(timer->GetFailPanelObj());
    EXPECT_FALSE(overlay->activeSelf());
    tw.Seconds(1.5);
    Ref<SceneObject> failPanel = timer->GetFailPanelObj();
    ASSERT_TRUE(failPanel);
    EXPECT_TRUE(failPanel->activeInHierarchy());
    EXPECT_EQ(failPanel->parent(), gamePanel);
    EXPECT_EQ(timer->geriSayimText->text, "00:00");
    EXPECT_FALSE(winPanel->activeSelf());
    EXPECT_EQ(cards->children().size(), 4u);

    // The fail panel's reward: up to 60 s more, the panel hides and comes back at the next time-out.
    timer->KalanSureEkle();
    EXPECT_FALSE(failPanel->activeSelf());
    // The clock stood at 0, so adding 60 s gives 60, or the starting time if the level is shorter
    // than that.
    EXPECT_FLOAT_EQ(timer->kalanSure, static_cast<float>(std::min(60, start)));
    tw.Seconds(std::min(60, start) + 0.5);
    EXPECT_EQ(timer->GetFailPanelObj(), failPanel);
    EXPECT_TRUE(failPanel->activeSelf());
    size_t failPanels = 0;
    // Each comparison adds 0 or 1, so the sum is the number of fail panels under the game panel.
    // The second time-out must show the old one again and not add another.
    for (SceneObject* c : gamePanel->children()) failPanels += c->name() == "FailPanel";
    EXPECT_EQ(failPanels, 1u);
}
