// Target cards and compass: counts fall on arrival, a card at zero goes with its arrow, pictures
// flying to a removed card vanish, the empty row opens the win panel at the next check, and the
// compass power-up shows the arrows for 15 s, each pointing at the first group showing its own
// texture object (container order, not distance; not by name).
#include <cmath>

#include "Codes/level/ContentKartlarEmty.h"
#include "Codes/level/PrefDegiskenler.h"
#include "Codes/level/PrefPopupMoveToTarget.h"
#include "Codes/level/PusulaBak.h"
#include "Codes/level/PusulaOklar.h"
#include "RoundFixture.h"
#include "engine/render/Texture.h"

using namespace round_test;

namespace {

// The name is only a label: two calls with the same arguments give two different texture objects,
// which the compass must tell apart.
std::shared_ptr<Texture> Picture(const std::string& name, Color c) {
    auto t = std::make_shared<Texture>(4, 4, c);
    t->setName(name);
    return t;
}

// Members are initialised in the order they are declared, so an object must stand above the
// component that is added to it. The references are to objects that live in the fixture's world.
struct CardsTest : RoundFixture {
    std::shared_ptr<Texture> apple = Picture("apple", {1, 0, 0});
    std::shared_ptr<Texture> pear = Picture("pear", {0, 1, 0});
    std::shared_ptr<Texture> plum = Picture("plum", {0, 0, 1});

    SceneObject& row = Make("Kartlar");
    ContentKartlarEmty& rowWatch = row.AddComponent<ContentKartlarEmty>();
    SceneObject& winPanel = Make("WinPanel");
    SceneObject& arrows = Make("PusulaOklar");
    PusulaOklar& compass = arrows.AddComponent<PusulaOklar>();
    SceneObject& malzemeler = Make("Malzemeler");

    CardsTest() {
        // The panel starts closed, so finding it active later means that the row's check opened
        // it.
        winPanel.SetActive(false);
        rowWatch.winPanelObj = &winPanel;
        arrows.setTag("pusulaOklarEmpty");
    }
    // A card (face with the picture, count text) and its arrow, in the same order.
    SceneObject& Card(const std::shared_ptr<Texture>& tex, const std::string& count) {
        // The new card's index is the number of cards now in the row. It also places the face:
        // card 0 at x = 100, card 1 at 300, card 2 at 500.
        int k = static_cast<int>(row.children().size());
        SceneObject& card = Make("Kart" + std::to_string(k), &row);
        SceneObject& face = Make("Face", &card);
        face.transform().setPosition({100.0f + 200.0f * static_cast<float>(k), 1800, 0});
        face.AddComponent<RawImage>().texture = tex;
        MakeText("Count", count, &card);
        SceneObject& arrow = Make("Ok" + std::to_string(k), &arrows);
        // Arrows start hidden, so a visible one shows that the compass was used.
        arrow.SetActive(false);
        // The arrow shares the card's texture object, not a copy, because matching goes by the
        // object itself.
        arrow.AddComponent<PrefDegiskenler>().yutulanObjeTexture = tex;
        arrow.AddComponent<PusulaBak>().malzemelerObj = &malzemeler;
        return card;
    }
    // FaceOf and CountText rely on the order in which Card adds the children: the face first, the
    // count second.
    static SceneObject& FaceOf(SceneObject& card) { return *card.children()[0]; }
    static std::string CountText(SceneObject& card) { return card.children()[1]->GetComponent<Text>()->text; }
    // Starts a picture the given number of pixels straight below the card's face. The returned
    // handle reads empty once the picture is destroyed, which is how the tests notice an arrival.
    Ref<SceneObject> Fly(SceneObject& card, float distance) {
        SceneObject& p = Make("Picture");
        p.transform().setPosition(FaceOf(card).transform().position() - Vec3{0, distance, 0});
        p.AddComponent<PrefPopupMoveToTarget>().targetObj = &FaceOf(card);
        return Ref<SceneObject>(&p);
    }
    // Runs frames until the handle reads empty; the number of frames it took.
    int Until(const Ref<SceneObject>& gone, int maxFrames = 600) {
        return tw.RunUntil([&] { return !gone; }, maxFrames);
    }
    // Adds a group holding one object. The position and texture are on that child, while the group
    // stays at its default place. The order of calls is the order in the container, which decides
    // the match.
    SceneObject& Group(const std::string& name, const std::shared_ptr<Texture>& tex, Vec3 at) {
        SceneObject& g = Make(name, &malzemeler);
        SceneObject& first = Make(name + "0", &g);
        first.transform().setPosition(at);
        first.AddComponent<PrefDegiskenler>().yutulanObjeTexture = tex;
        return g;
    }
};

}  // namespace

TEST_F(CardsTest, ACardOfThreeNeedsThreeArrivals) {
    SceneObject& c0 = Card(apple, "3");
    SceneObject& c1 = Card(pear, "1");
    // The handles are taken before anything is removed, since the indexes in both lists shift when
    // a card and its arrow go.
    Ref<SceneObject> card(&c0), arrow0(arrows.children()[0]), arrow1(arrows.children()[1]);
    // At about 16.7 px a frame, these distances take roughly 6, 24 and 42 frames, so the arrivals
    // come one at a time and the count can be read between them.
    Ref<SceneObject> a = Fly(c0, 100), b = Fly(c0, 400), c = Fly(c0, 700);
    EXPECT_EQ(CountText(c0), "3") << "the count falls on arrival, not at launch";
    ASSERT_GT(Until(a), 0);
    EXPECT_EQ(CountText(c0), "2");
    ASSERT_GT(Until(b), 0);
    EXPECT_EQ(CountText(c0), "1");
    EXPECT_TRUE(card);
    ASSERT_GT(Until(c), 0);
    EXPECT_FALSE(card);
    EXPECT_FALSE(arrow0) << "the card's arrow goes with it";
    EXPECT_TRUE(arrow1);
    EXPECT_EQ(CountText(c1), "1");
    // A removed object leaves its parent's child list at the end of the frame, so the sizes are
    // right only after another one.
    tw.Frames(1);
    ASSERT_EQ(row.children().size(), 1u);
    EXPECT_EQ(arrows.children().size(), 1u);
    EXPECT_FALSE(winPanel.activeSelf());
}

TEST_F(CardsTest, PictureArrivesAtItsFaceAtMoveSpeed) {
    SceneObject& c0 = Card(apple, "5");
    Ref<SceneObject> p = Fly(c0, 500);
    int frames = Until(p);
    // 1000 px/s at 60 frames a second: 16.7 px a frame, arrival within 10 px of the face.
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(CountText(c0), "4");
}

TEST_F(CardsTest, PictureInFlightToARemovedCardVanishesWithoutEffect) {
    SceneObject& c0 = Card(apple, "1");
    SceneObject& c1 = Card(pear, "2");
    Ref<SceneObject> card0(&c0), arrow1(arrows.children()[1]);
    // The far picture updates first, so in the arrival frame it has already moved on.
    Ref<SceneObject> second = Fly(c0, 900);
    // This one needs 3 frames for its 50 px, when the other still has about 850 px to go.
    Ref<SceneObject> first = Fly(c0, 50);
    ASSERT_GT(Until(first), 0);
    EXPECT_FALSE(card0);
    ASSERT_TRUE(second) << "still on its way";
    tw.Frames(1);
    EXPECT_FALSE(second) << "vanishes on its next frame";
    // Once the first card is gone its neighbour moves to index 0. A late picture that went by
    // index would lower this count or remove this arrow.
    EXPECT_EQ(CountText(c1), "2");
    EXPECT_TRUE(arrow1);
    EXPECT_EQ(row.children().size(), 1u);
    EXPECT_EQ(arrows.children().size(), 1u);
}

TEST_F(CardsTest, WinPanelOpensAtTheFirstCheckThatFindsTheRowEmpty) {
    SceneObject& c0 = Card(apple, "1");
    SceneObject& c1 = Card(pear, "1");
    SceneObject& c2 = Card(plum, "1");
    // A start 30 px away arrives on the second frame: the first leaves 13.3 px, still over the
    // limit of 10.
    ASSERT_GT(Until(Fly(c0, 30)), 0);
    ASSERT_GT(Until(Fly(c1, 30)), 0);
    tw.Frames(3);
    EXPECT_FALSE(winPanel.activeSelf());
    // Two arrows have gone with their cards, so the third card's arrow is now at index 0.
    Ref<SceneObject> arrow2(arrows.children()[0]);
    ASSERT_EQ(arrows.children().size(), 1u);
    ASSERT_GT(Until(Fly(c2, 30)), 0);
    EXPECT_FALSE(arrow2) << "the third arrow goes with the third card";
    EXPECT_FALSE(winPanel.activeSelf()) << "the removed card is still a child until the frame ends";
    tw.Frames(1);
    EXPECT_TRUE(row.children().empty());
    EXPECT_TRUE(winPanel.activeSelf());
}

TEST_F(CardsTest, MalformedCountIsLoggedAndLeavesTheCard) {
    SceneObject& c0 = Card(apple, "lots");
    Ref<SceneObject> card(&c0);
    Ref<SceneObject> p = Fly(c0, 30);
    // The picture still disappears on arrival although its card's count cannot be lowered.
    ASSERT_GT(Until(p), 0);
    EXPECT_TRUE(card);
    // The Turkish message says that the card's count text is missing or is not a whole number.
    EXPECT_TRUE(Logged("kartın sayı yazısı yok ya da tam sayı değil"));
}

TEST_F(CardsTest, CompassShowsEveryArrowFor15SecondsWhenTheButtonHasUses) {
    Card(apple, "1");
    Card(pear, "1");
    SceneObject& none = Button("None", "0");
    // With no uses left the press shows nothing, and the count stays at 0 and does not go
    // negative.
    compass.PusulaOklarAltObjeAc(&none);
    for (SceneObject* a : arrows.children()) EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(CountOf(none), "0");

    SceneObject& one = Button("One", "1");
    compass.PusulaOklarAltObjeAc(&one);
    EXPECT_EQ(CountOf(one), "0");
    for (SceneObject* a : arrows.children()) EXPECT_TRUE(a->activeSelf());
    // The two waits bracket the limit: at 14.9 s the arrows must still show, and at 15.1 s they
    // must be hidden.
    tw.Seconds(14.9);
    for (SceneObject* a : arrows.children()) EXPECT_TRUE(a->activeSelf());
    tw.Seconds(0.2);
    for (SceneObject* a : arrows.children()) EXPECT_FALSE(a->activeSelf());
}

TEST_F(CardsTest, ArrowPointsAtTheFirstGroupWithItsOwnTextureNotTheNearest) {
    Card(apple, "1");
    Card(pear, "1");
    auto lookalike = Picture("apple", {1, 0, 0});  // same name, another texture object
    // The decoy comes first in the container, so a match by name would pick it.
    Group("Decoy", lookalike, {1, 0, 1});
    // This group is about 10.4 units away and the next one 2, but it was added earlier and so
    // wins.
    SceneObject& far = Group("FarApples", apple, {10, 3, 0});
    Group("NearApples", apple, {0, 0, -2});
    SceneObject& pears = Group("Pears", pear, {0, 0, 5});
    SceneObject& button = Button("Compass", "2");
    compass.PusulaOklarAltObjeAc(&button);
    tw.Frames(1);

    auto* arrow0 = arrows.children()[0]->GetComponent<PusulaBak>();
    auto* arrow1 = arrows.children()[1]->GetComponent<PusulaBak>();
    EXPECT_EQ(arrow0->targetObj.get(), far.children()[0]);
    EXPECT_EQ(arrow1->targetObj.get(), pears.children()[0]);
    // Only a turn about the vertical axis: the target's height is ignored.
    Vec3 f = arrow0->transform().forward();
    // The arrow is at the origin and its target at (10, 3, 0), so a flat heading is exactly +X.
    // Tilting up to the target would give a y of about 0.29.
    EXPECT_NEAR(f.x, 1, 1e-4);
    EXPECT_NEAR(f.y, 0, 1e-4);
    EXPECT_NEAR(arrow0->transform().up().y, 1, 1e-4);
    Vec3 g = arrow1->transform().forward();
    EXPECT_NEAR(g.z, 1, 1e-4);
}

TEST_F(CardsTest, ObjectUnderTheHolesContainerIsNoLongerFound) {
    Card(apple, "1");
    SceneObject& holeContainer = Make("DelikTransform");
    SceneObject& group = Group("Apples", apple, {5, 0, 0});
    SceneObject& other = Group("MoreApples", apple, {0, 0, 5});
    SceneObject& swallowed = *group.children()[0];
    // The group stays in the container with no children, so the search has to pass over an empty
    // group and go on to the next.
    swallowed.transform().SetParent(&holeContainer.transform());
    SceneObject& button = Button("Compass", "3");
    compass.PusulaOklarAltObjeAc(&button);
    tw.Frames(1);
    auto* arrow = arrows.children()[0]->GetComponent<PusulaBak>();
    EXPECT_EQ(arrow->targetObj.get(), other.children()[0]);

    // With no match left the arrow keeps its target, and keeps its heading once that is gone.
    Ref<SceneObject> last(other.children()[0]);
    last->transform().SetParent(&holeContainer.transform());
    // Closing and reopening starts the compass afresh with no match left. The button began with 3
    // uses, so the second opening still has one to spend.
    compass.PusulaOklarAltObjeKapat();
    compass.PusulaOklarAltObjeAc(&button);
    EXPECT_EQ(arrow->targetObj.get(), last.get());
    tw.Frames(1);
    // The heading is taken after a frame has turned the arrow and before the target is destroyed,
    // so it is the value that has to be kept.
    Vec3 heading = arrow->transform().forward();
    world().Destroy(last);
    tw.Frames(2);
    // The arrow's handle empties when its target is destroyed, and the frames that follow must
    // cope with having no target.
    EXPECT_FALSE(arrow->targetObj);
    EXPECT_NEAR(Distance(arrow->transform().forward(), heading), 0, 1e-6);
}
