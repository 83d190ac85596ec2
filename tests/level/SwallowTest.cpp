// Swallowing through the real triggers and physics: rim layer switch, the level check, the
// ramping swallow sound, pictures to cards, popups, removal with groups, score and haptics.
#include <cmath>

#include "Codes/level/PrefPopupMoveToTarget.h"
#include "Codes/level/ScorePopupMovement.h"
#include "Codes/level/YutulmaHareketi.h"
#include "LevelFixture.h"
#include "engine/platform/Device.h"
#include "engine/ui/Graphic.h"

using namespace engine;
using level_test::Level;

namespace {

std::vector<SceneObject*> FxChildren(Level& lv, const std::string& name) {
    std::vector<SceneObject*> out;
    for (SceneObject* c : lv.trigger().uiCanvas->object().children())
        if (c->name() == name && !c->destroyRequested()) out.push_back(c);
    return out;
}

}  // namespace

// Each kind is sized between two openings: it rests on the rim one level below its own and
// drops through from its own level on.
TEST(SwallowSizes, EachKindFitsFromItsOwnLevelOnly) {
    struct Case {
        const char* kind;
        int level;
        bool falls;
    } cases[] = {
        {"Kiraz", 0, true},      {"Seker", 0, true},     {"Elma", 0, false},   {"Elma", 1, true},
        {"Karpuz", 1, false},    {"Karpuz", 2, true},    {"Hediye", 1, false}, {"Hediye", 2, true},
        {"Balkabagi", 2, false}, {"Balkabagi", 3, true}, {"Pasta", 2, false},  {"Pasta", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " at level " + std::to_string(c.level));
        Level lv;
        lv.SetHoleLevel(c.level);
        SceneObject* o = lv.FirstOfKind(c.kind);
        ASSERT_NE(o, nullptr);
        int points = o->GetComponent<PrefDegiskenler>()->puanIndex;
        Ref<SceneObject> ref(o);
        EXPECT_EQ(lv.DropIn(*o, {0.3f, 0, 0.15f}), c.falls);
        EXPECT_FLOAT_EQ(lv.trigger().toplamPuan, c.falls ? static_cast<float>(points) : 0.0f);
        if (!c.falls) {
            // Resting on the rim, on the falling layer, above the hole's own trigger.
            EXPECT_EQ(ref->layer(), 9);
            EXPECT_GT(ref->transform().position().y, 0.0f);
            EXPECT_FALSE(lv.world().log().Contains("Yutuldu: " + ref->name()));
        }
    }
}

TEST(SwallowDecision, RefusedBelowTheRequiredLevelAndSwallowedFromIt) {
    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE("hole level " + std::to_string(level));
        Level lv;
        lv.SetHoleLevel(level);
        SceneObject* o = lv.FirstOfKind("Kiraz");  // small enough to fall at any level
        o->GetComponent<PrefDegiskenler>()->yenilecegiDelikLevel = 2;
        std::string name = o->name();
        bool gone = lv.DropIn(*o);
        const auto& log = lv.world().log();
        EXPECT_TRUE(log.Contains("Yutuldu: " + name));  // reached the hole's own trigger
        if (level < 2) {
            EXPECT_FALSE(gone);
            EXPECT_EQ(log.Count("slimeLog yenilecegiDelikLevel > delikLevel else  " + name), 1u);
            EXPECT_EQ(log.Count("slimeLog yenilecegiDelikLevel=2"), 1u);
            EXPECT_EQ(log.Count("slimeLog delikLevel=" + std::to_string(level)), 1u);
            EXPECT_FLOAT_EQ(lv.trigger().toplamPuan, 0);
            EXPECT_TRUE(lv.Plays("YutmaSesi").empty());
            EXPECT_TRUE(FxChildren(lv, "ScorePopup1").empty());
        } else {
            EXPECT_TRUE(gone);
            EXPECT_FALSE(log.Contains("slimeLog yenilecegiDelikLevel"));
            EXPECT_TRUE(log.Contains("Yutuldu ve merkeze çekiliyor: " + name));
            EXPECT_FLOAT_EQ(lv.trigger().toplamPuan, 1);
        }
    }
}

TEST(SwallowDecision, UntaggedObjectsFallButAreNeitherKeptNorScored) {
    Level lv;
    SceneObject* o = lv.FirstOfKind("Seker");
    o->setTag("Untagged");
    std::string name = o->name();
    Ref<SceneObject> ref(o);
    SceneObject* group = o->parent();
    lv.DropIn(*o, {}, 0);
    const auto& log = lv.world().log();
    lv.RunUntil([&] { return log.Contains("slimeLog yutulacakObj else " + name); }, 120);
    ASSERT_TRUE(ref);
    EXPECT_TRUE(log.Contains("slimeLog yutulacakObj else " + name));
    EXPECT_EQ(ref->layer(), 9);  // the rim switches any object
    EXPECT_EQ(ref->parent(), group);
    EXPECT_TRUE(log.Contains("Yutulmadı: " + name));
    EXPECT_FLOAT_EQ(lv.trigger().toplamPuan, 0);
}

TEST(SwallowEffects, OneSwallowRunsEveryStep) {
    Level lv;
    SceneObject* o = lv.FirstOfKind("Kiraz");
    std::string name = o->name();
    SceneObject& open = *lv.trigger().slimeAgizAcikObj;
    SceneObject& closed = *lv.trigger().slimeAgizKapaliObj;
    int ticks = lv.world().device().Record(Buzz::HapticSelection).count;
    Ref<SceneObject> ref(o);
    Vec3 spot = lv.ClearSpot(4);
    o->transform().setPosition({spot.x, o->transform().position().y, spot.z});
    lv.Frames(3);
    lv.PutHoleAt(spot.x, spot.z);
    lv.RunUntil([&] { return lv.trigger().toplamPuan != 0; }, 120);
    ASSERT_FLOAT_EQ(lv.trigger().toplamPuan, 1);
    EXPECT_TRUE(lv.world().log().Contains("Yutuldu ve merkeze çekiliyor: " + name));
    EXPECT_TRUE(open.activeSelf());
    EXPECT_FALSE(closed.activeSelf());
    EXPECT_EQ(lv.world().device().Record(Buzz::HapticSelection).count, ticks + 1);
    auto plays = lv.Plays("YutmaSesi");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].clip, "swallow");
    EXPECT_TRUE(plays[0].oneShot);
    EXPECT_FLOAT_EQ(plays[0].pitch, 1.0f);
    // The kiraz card gets the picture; a score popup rises above the object.
    auto pictures = FxChildren(lv, "YutulanResim");
    ASSERT_EQ(pictures.size(), 1u);
    auto* fly = pictures[0]->GetComponent<PrefPopupMoveToTarget>();
    ASSERT_NE(fly, nullptr);
    EXPECT_EQ(fly->targetObj->parent()->name(), "Kart_kiraz");
    EXPECT_EQ(pictures[0]->GetComponent<RawImage>()->texture->name(), "kiraz");
    auto popups = FxChildren(lv, "ScorePopup1");
    ASSERT_EQ(popups.size(), 1u);
    ASSERT_NE(popups[0]->GetComponent<ScorePopupMovement>(), nullptr);
    float y0 = popups[0]->transform().position().y;
    Ref<SceneObject> popup(popups[0]);
    EXPECT_NE(ref->GetComponent<YutulmaHareketi>(), nullptr);
    lv.Frames(2);
    EXPECT_FALSE(ref);  // removed once its removal ran
    lv.Frames(5);       // 0.1 s after the swallow the mouth closes
    EXPECT_FALSE(open.activeSelf());
    EXPECT_TRUE(closed.activeSelf());
    lv.Frames(30);
    ASSERT_TRUE(popup);
    EXPECT_NEAR(popup->transform().position().y - y0, 100.0f * 37 / 60, 1.0f);
    lv.Frames(25);
    EXPECT_FALSE(popup);  // one second old
}

TEST(SwallowEffects, PictureOnlyForTheFirstMatchingCard) {
    Level lv;
    SceneObject& cards = *lv.trigger().kartlarEmptyObj;
    // The third card shows kiraz too; the first kiraz card keeps every picture.
    auto kiraz = cards.children()[0]->children()[0]->GetComponent<RawImage>()->texture;
    cards.children()[2]->children()[0]->GetComponent<RawImage>()->texture = kiraz;
    auto& trigger = lv.trigger();
    trigger.YutulanObjeUcur({0, 0, -10}, kiraz);
    trigger.YutulanObjeUcur({0, 0, -10}, kiraz);
    auto pictures = FxChildren(lv, "YutulanResim");
    ASSERT_EQ(pictures.size(), 2u);
    for (SceneObject* p : pictures)
        EXPECT_EQ(p->GetComponent<PrefPopupMoveToTarget>()->targetObj.get(), cards.children()[0]->children()[0]);
    // A picture starts 50 pixels above the object's screen point one unit up.
    Vec3 s = lv.camera().WorldToScreenPoint({0, 1, -10});
    EXPECT_NEAR(pictures[0]->transform().position().x, s.x, 1e-3f);
    EXPECT_NEAR(pictures[0]->transform().position().y, s.y + 50, 1e-3f);
}

TEST(SwallowEffects, NoCardNoPictureButScoreAndPopup) {
    Level lv;
    SceneObject* seker = lv.FirstOfKind("Seker");  // no card shows sugar
    ASSERT_TRUE(lv.DropIn(*seker, {}, 0.8));
    EXPECT_FLOAT_EQ(lv.trigger().toplamPuan, 1);
    EXPECT_EQ(lv.Plays("YutmaSesi").size(), 1u);
    EXPECT_TRUE(FxChildren(lv, "YutulanResim").empty());
    EXPECT_EQ(FxChildren(lv, "ScorePopup1").size(), 1u);
}

TEST(SwallowEffects, ZeroPointsShowPopupZeroAndAddNothing) {
    Level lv;
    SceneObject* o = lv.FirstOfKind("Uzum");
    o->GetComponent<PrefDegiskenler>()->puanIndex = 0;
    Vec3 spot = lv.ClearSpot(4);
    o->transform().setPosition({spot.x, o->transform().position().y, spot.z});
    lv.Frames(3);
    lv.PutHoleAt(spot.x, spot.z);
    lv.RunUntil([&] { return !FxChildren(lv, "ScorePopup0").empty(); }, 120);
    EXPECT_EQ(FxChildren(lv, "ScorePopup0").size(), 1u);
    EXPECT_FLOAT_EQ(lv.trigger().toplamPuan, 0);
}

// Plays of the swallow sound at chosen game times (frames of 1/60 s).
TEST(SwallowSound, GatedRampingAndResetPitch) {
    Level lv;
    auto& t = lv.trigger();
    auto playAfter = [&](int frames) {
        lv.Frames(frames);
        t.EffectPlaywithPitch(0, 1.0f);
    };
    playAfter(60);                              // long after the start: 1.0
    playAfter(2);                               // 0.033 s later: too soon, silent, but the pitch still climbs to 1.05
    playAfter(2);                               // 0.067 s after the last played sound: heard at 1.10
    playAfter(66);                              // 1.1 s later: back to 1.0
    for (int i = 0; i < 20; ++i) playAfter(6);  // every 0.1 s: +0.05 up to 1.8
    auto plays = lv.Plays("YutmaSesi");
    ASSERT_EQ(plays.size(), 23u);
    EXPECT_FLOAT_EQ(plays[0].pitch, 1.0f);
    EXPECT_NEAR(plays[1].pitch, 1.10f, 1e-5f);
    EXPECT_FLOAT_EQ(plays[2].pitch, 1.0f);
    for (size_t i = 3; i < plays.size(); ++i)
        EXPECT_NEAR(plays[i].pitch, std::min(1.0f + 0.05f * static_cast<float>(i - 2), 1.8f), 1e-4f) << i;
    for (const auto& p : plays) EXPECT_EQ(p.clip, "swallow");
}

TEST(SwallowRemoval, LastMemberTakesItsGroupAlong) {
    Level lv;
    SceneObject* group = nullptr;
    for (SceneObject* g : lv.world().Find("Malzemeler")->children())
        if (g->children().size() >= 3) {
            group = g;
            break;
        }
    ASSERT_NE(group, nullptr);
    Ref<SceneObject> groupRef(group);
    std::vector<SceneObject*> members = group->children();
    // All but the last, one per frame: the group stays.
    for (size_t i = 0; i + 1 < members.size(); ++i) {
        members[i]->AddComponent<YutulmaHareketi>();
        lv.Frames(2);
        EXPECT_TRUE(groupRef);
    }
    EXPECT_EQ(group->children().size(), 1u);
    members.back()->AddComponent<YutulmaHareketi>();
    lv.Frames(2);
    EXPECT_FALSE(groupRef);

    // Two members going in the same frame still take the group with them.
    SceneObject* pair = nullptr;
    for (SceneObject* g : lv.world().Find("Malzemeler")->children())
        if (g->children().size() == 2) {
            pair = g;
            break;
        }
    if (!pair) {
        pair = &*lv.world().CreateObject("Ikili", &lv.world().Find("Malzemeler")->transform());
        lv.world().CreateObject("a", &pair->transform());
        lv.world().CreateObject("b", &pair->transform());
    }
    Ref<SceneObject> pairRef(pair);
    for (SceneObject* m : std::vector<SceneObject*>(pair->children())) m->AddComponent<YutulmaHareketi>();
    lv.Frames(2);
    EXPECT_FALSE(pairRef);

    // The hole's container always keeps its anchor child, so swallowing never removes it.
    Transform& container = *lv.hole().delikTransform;
    auto o = lv.FirstOfKind("Kiraz");
    o->transform().SetParent(&container, true);
    o->AddComponent<YutulmaHareketi>();
    lv.Frames(2);
    EXPECT_TRUE(lv.hole().delikTransform);
    EXPECT_EQ(container.childCount(), 1);
}
