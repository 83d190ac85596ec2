// The small layout and animation helpers, each on a fixture built by code: the phone frame fit,
// the square raw image, the finger-following sign, the texture scroll, the sprite cycler and
// the group switcher.
#include "Codes/widgets/GridPanel.h"
#include "Codes/widgets/ImageSpriteAnimator.h"
#include "Codes/widgets/PhoneScaler.h"
#include "Codes/widgets/ScrollImage.h"
#include "Codes/widgets/SignMover.h"
#include "Codes/widgets/SquareRawImage.h"
#include "MenuFixture.h"
#include "engine/render/MeshRenderer.h"

using namespace menu_test;

// The bound is 90 % of the panel, and the child's width over height decides which side meets it.
// Ratio 4 at 900 wide gives 900 / 4 = 225 high. Ratio 0.25 in the {1000, 500} panel would need a
// height of 3600 where 450 is the bound, so the width becomes 450 * 0.25 = 112.5.
TEST_F(MenuFixture, PhoneScalerFitsTheChildsRatioIntoNinetyPercentOfThePanel) {
    struct Case {
        Vec2 panel, child, want;
    } cases[] = {
        {{1000, 2000}, {500, 1000}, {900, 1800}},  // ratio 0.5: fills the panel's 90 %
        {{1000, 2000}, {300, 300}, {900, 900}},    // ratio 1: width bound
        {{1000, 2000}, {400, 100}, {900, 225}},    // wide: width bound
        {{1000, 500}, {100, 400}, {112.5f, 450}},  // tall child in a wide panel: height bound
    };
    for (const Case& c : cases) {
        RectTransform& panel = Box("Panel", Canvas(), {0, 0}, c.panel);
        // The phone's own 50 x 50 matches no expected size, so a scaler that did nothing would be
        // caught; the ratio comes from its first child, Screen.
        RectTransform& phone = Box("Phone", panel, {10, 10}, {50, 50});
        RectTransform& screen = Box("Screen", phone, {0, 0}, c.child);
        RectTransform& hidden = Box("Hidden", screen, {0, 0}, {10, 10});
        hidden.setAnchorMax({1, 1});  // stretched: its anchors must survive
        // Switched off on purpose: the size must reach inactive descendants too, and not stop at
        // the direct child.
        hidden.object().SetActive(false);
        auto& scaler = phone.object().AddComponent<PhoneScaler>();
        scaler.panelRectTransform = &panel;
        tw.Frames(1);
        for (RectTransform* r : {&phone, &screen, &hidden}) {
            EXPECT_NEAR(r->size().x, c.want.x, 1e-3f) << r->name() << " in " << c.panel.x << "x" << c.panel.y;
            EXPECT_NEAR(r->size().y, c.want.y, 1e-3f) << r->name();
        }
        EXPECT_EQ(hidden.anchorMax(), (Vec2{1, 1}));
        EXPECT_EQ(panel.size(), c.panel) << "the panel itself is left alone";
        world().DestroyImmediate(&panel.object());
    }
}

TEST_F(MenuFixture, PhoneScalerWithoutAFirstChildChangesNothing) {
    RectTransform& panel = Box("Panel", Canvas(), {0, 0}, {1000, 2000});
    RectTransform& phone = Box("Phone", panel, {0, 0}, {50, 70});
    phone.object().AddComponent<PhoneScaler>().panelRectTransform = &panel;
    tw.Frames(1);
    EXPECT_EQ(phone.size(), (Vec2{50, 70}));
    EXPECT_TRUE(Logged("no first child"));
}

TEST_F(MenuFixture, SquareRawImageIsAsTallAsTheCanvas) {
    // On 1000 x 3000 one canvas unit is 3000 / 1920 = 1.5625 pixels, which leaves the canvas 640
    // units wide. A side taken from the width would be 640, so 1920 proves the height is used.
    tw->SetScreenSize(1000, 3000);  // the canvas matches the height: 1920 units tall
    RectTransform& r = Box("Photo", Canvas(), {0, 0}, {10, 20});
    r.object().AddComponent<RawImage>();
    r.object().AddComponent<SquareRawImage>().canvas = Canvas().object().GetComponent<engine::Canvas>();
    tw.Frames(1);
    EXPECT_NEAR(r.sizeDelta().x, 1920, 1e-3f);
    EXPECT_NEAR(r.sizeDelta().y, 1920, 1e-3f);

    // The same pair of components with no canvas assigned: the size stays as built and a message
    // is logged.
    RectTransform& lone = Box("Lone", Canvas(), {0, 0}, {10, 20});
    lone.object().AddComponent<RawImage>();
    lone.object().AddComponent<SquareRawImage>();
    tw.Frames(1);
    EXPECT_EQ(lone.sizeDelta(), (Vec2{10, 20}));
    EXPECT_TRUE(Logged("Canvas ve Raw Image nesnelerini atamayı unutmayın!"));
}

TEST_F(MenuFixture, SignFollowsTheFingerOnlyWhileItIsDown) {
    RectTransform& area = Box("Area", Canvas(), {100, 200}, {800, 800});
    RectTransform& sign = Rect("Sign", &area);
    sign.setAnchoredPosition({5, 5});
    sign.object().AddComponent<SignMover>();
    tw.Frames(2);
    EXPECT_EQ(sign.anchoredPosition(), (Vec2{5, 5})) << "still while nothing touches";
    Input& in = world().GetSystem<Input>();
    in.FeedPointer(PointerKind::Down, 500, 600);
    tw.Frames(1);
    // The area's pivot is its lower-left corner at (100, 200).
    EXPECT_NEAR(sign.anchoredPosition().x, 400, 1e-3f);
    EXPECT_NEAR(sign.anchoredPosition().y, 400, 1e-3f);
    in.FeedPointer(PointerKind::Move, 300, 250);
    tw.Frames(1);
    EXPECT_NEAR(sign.anchoredPosition().x, 200, 1e-3f);
    EXPECT_NEAR(sign.anchoredPosition().y, 50, 1e-3f);
    // The release lands elsewhere on purpose: following it would put the sign at 900 - 100 = 800,
    // and following the later move at 600, so staying at 200 shows that both were ignored.
    in.FeedPointer(PointerKind::Up, 900, 900);
    tw.Frames(1);
    in.FeedPointer(PointerKind::Move, 700, 700);
    tw.Frames(2);
    EXPECT_NEAR(sign.anchoredPosition().x, 200, 1e-3f) << "released: the sign stays";
}

TEST_F(MenuFixture, ScrollImageMovesItsOwnMaterialHalfATexturePerSecond) {
    // One material serves both quads. Writing the offset into it would scroll Other too, so the
    // component has to work on the quad's own material, which drawnMaterial() returns.
    auto shared = std::make_shared<Material>();
    Ref<SceneObject> quad = tw->CreateObject("Quad");
    auto& mr = quad->AddComponent<MeshRenderer>();
    mr.setMesh(MeshKind::Quad);
    mr.setSharedMaterial(shared);
    Ref<SceneObject> other = tw->CreateObject("Other");
    other->AddComponent<MeshRenderer>().setSharedMaterial(shared);
    quad->AddComponent<ScrollImage>().quad = quad;
    tw.Seconds(1);
    // The offset is tied to the world's clock; the looser check below leaves room for one frame,
    // 0.5 / 60 = 0.0083.
    EXPECT_NEAR(mr.drawnMaterial()->mainTextureOffset().x, 0.5f * static_cast<float>(world().time().time()), 1e-5f);
    EXPECT_NEAR(mr.drawnMaterial()->mainTextureOffset().x, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(mr.drawnMaterial()->mainTextureOffset().y, 0);
    EXPECT_EQ(shared->mainTextureOffset(), (Vec2{0, 0})) << "the shared material does not scroll";
}

TEST_F(MenuFixture, SpriteCyclerSwitchesEverySixFramesAndWraps) {
    RectTransform& r = Box("Anim", Canvas(), {0, 0}, {100, 100});
    auto& img = r.object().AddComponent<UIImage>();
    auto first = std::make_shared<Sprite>();
    // This picture is not in the list, so the search below yields -1 until the cycler has replaced
    // it.
    img.sprite = first;
    std::vector<std::shared_ptr<Sprite>> pics{std::make_shared<Sprite>(), std::make_shared<Sprite>(),
                                              std::make_shared<Sprite>()};
    auto& anim = r.object().AddComponent<ImageSpriteAnimator>();
    anim.image = &img;
    anim.sprites = pics;
    std::vector<int> shown;
    for (int f = 1; f <= 24; ++f) {
        tw.Frames(1);
        int which = -1;
        for (int i = 0; i < 3; ++i)
            if (img.sprite == pics[static_cast<size_t>(i)]) which = i;
        shown.push_back(which);
    }
    // The scene's picture (-1) stays for five frames; then 1, 2, 0, 1 every sixth frame.
    std::vector<int> want;
    // Four runs of six make 24 entries; dropping one -1 and adding a 1 keeps 24, with the changes
    // on frames 6, 12, 18 and 24. The first change goes to index 1, so picture 0 first shows on
    // frame 18.
    for (int v : {-1, 1, 2, 0})
        for (int k = 0; k < 6; ++k) want.push_back(v);
    want.erase(want.begin());
    want.push_back(1);
    EXPECT_EQ(shown, want);

    // Neither image nor sprites are set here; a timer still at 0 after ten frames shows that it
    // does not even count.
    auto& empty = Box("Empty", Canvas(), {0, 0}, {10, 10}).object().AddComponent<ImageSpriteAnimator>();
    tw.Frames(10);
    EXPECT_FLOAT_EQ(empty.timer, 0) << "an empty list does nothing";
}

TEST_F(MenuFixture, GridPanelShowsOneGroup) {
    SceneObject& groups = Rect("Groups", &Canvas()).object();
    std::vector<SceneObject*> kids;
    for (int i = 0; i < 4; ++i) kids.push_back(&Rect("G" + std::to_string(i), &groups.transform()).object());
    auto& grid = groups.AddComponent<GridPanel>();
    grid.gruplarObj = &groups;
    auto on = [&] {
        std::vector<int> v;
        for (int i = 0; i < 4; ++i)
            if (kids[static_cast<size_t>(i)]->activeSelf()) v.push_back(i);
        return v;
    };
    // Going from 2 to 0 shows that the former group is switched off, and the second 3 that
    // choosing the shown group again does not toggle it.
    for (int i : {2, 0, 3, 3}) {
        grid.MaterialSec(i);
        EXPECT_EQ(on(), std::vector<int>{i});
    }
    grid.MaterialSec(9);
    EXPECT_TRUE(on().empty()) << "an index past the children leaves all off";
}
