// Rectangle layout against hand-worked values, at more than one screen size, and the
// screen-point to local-point conversion.
#include "tests/ui/UiFixture.h"

namespace engine {
namespace {

TEST(CanvasScale, BlendsWidthAndHeightInLogSpace) {
    struct Case {
        int w, h;
        float match, scale;
    };
    const Case cases[] = {
        {1080, 1920, 0, 1},
        {1080, 1920, 1, 1},
        {2160, 3840, 0.5f, 2},
        {2160, 1920, 0, 2},
        {2160, 1920, 1, 1},
        {2160, 1920, 0.5f, std::sqrt(2.0f)},
        {540, 1920, 0.5f, std::sqrt(0.5f)},
        {1440, 2400, 1, 1.25f},
    };
    Canvas c;
    c.referenceResolution = {1080, 1920};
    for (const Case& k : cases) {
        c.matchWidthOrHeight = k.match;
        EXPECT_NEAR(c.ScaleFor(k.w, k.h), k.scale, 1e-5f) << k.w << "x" << k.h << " match " << k.match;
    }
    c.referenceResolution = {0, 0};
    c.scaleFactor = 1.5f;
    EXPECT_FLOAT_EQ(c.ScaleFor(4000, 100), 1.5f) << "no reference resolution: a constant scale";
}

class LayoutTest : public UiFixture {};

TEST_F(LayoutTest, AnchorsPivotsAndOffsetsFollowTheScreen) {
    Canvas& canvas = MakeCanvas("Canvas");
    Transform& root = canvas.transform();
    RectTransform& a = Box("A", root, {100, 200}, {300, 400});

    RectTransform& b = MakeRect("B", &root);  // stretched with margins
    b.setAnchorMin({0, 0});
    b.setAnchorMax({1, 1});
    b.setOffsetMin({10, 20});
    b.setOffsetMax({-30, -40});

    RectTransform& c = MakeRect("C", &root);  // hung from the upper-right corner
    c.setAnchorMin({1, 1});
    c.setAnchorMax({1, 1});
    c.setPivot({1, 1});
    c.setSizeDelta({200, 100});
    c.setAnchoredPosition({-50, -60});
    RectTransform& d = MakeRect("D", &c);  // centred in C
    d.setSizeDelta({50, 50});

    EXPECT_EQ(b.sizeDelta(), Vec2(-40, -60));
    EXPECT_EQ(b.anchoredPosition(), Vec2(-10, -10));
    EXPECT_EQ(b.offsetMin(), Vec2(10, 20));
    EXPECT_EQ(b.offsetMax(), Vec2(-30, -40));

    struct Expect {
        const char* name;
        RectTransform* rt;
        UiRect box;
    };
    struct Screen {
        int w, h;
        std::vector<Expect> rects;
    };
    const Screen screens[] = {
        {1080,
         1920,
         {{"A", &a, {100, 200, 300, 400}},
          {"B", &b, {10, 20, 1040, 1860}},
          {"C", &c, {830, 1760, 200, 100}},
          {"D", &d, {905, 1785, 50, 50}}}},
        // Twice the reference: every pixel figure doubles.
        {2160,
         3840,
         {{"A", &a, {200, 400, 600, 800}},
          {"B", &b, {20, 40, 2080, 3720}},
          {"C", &c, {1660, 3520, 400, 200}},
          {"D", &d, {1810, 3570, 100, 100}}}},
        // Wider, same height: the canvas grows to 1440 units; the right side follows.
        {1440,
         1920,
         {{"A", &a, {100, 200, 300, 400}},
          {"B", &b, {10, 20, 1400, 1860}},
          {"C", &c, {1190, 1760, 200, 100}},
          {"D", &d, {1265, 1785, 50, 50}}}},
    };
    for (const Screen& s : screens) {
        world.SetScreenSize(s.w, s.h);
        world.Frame(1.0 / 60);
        for (const Expect& e : s.rects) {
            UiRect got = e.rt->screenRect();
            std::string what = std::string(e.name) + " at " + std::to_string(s.w) + "x" + std::to_string(s.h);
            ExpectNear(got.min(), e.box.min(), what);
            ExpectNear(got.size(), e.box.size(), what);
        }
        // Canvas units do not change with the pixels.
        ExpectNear(b.size(), {s.w * 1920.0f / s.h - 40, 1860}, "B size in canvas units");
    }
}

TEST_F(LayoutTest, ScreenPositionReadsAndSetsThroughAnchoredPosition) {
    Canvas& canvas = MakeCanvas("Canvas");
    RectTransform& a = Box("A", canvas.transform(), {100, 200}, {300, 400});
    world.Frame(1.0 / 60);
    ExpectNear(a.screenPosition(), {100, 200}, "pivot on screen");

    a.setScreenPosition({500, 600});
    ExpectNear(a.anchoredPosition(), {500, 600}, "anchored after a screen move");

    // Moving it as a plain transform (a rising popup) is read back too.
    a.Translate({0, 100, 0});
    ExpectNear(a.anchoredPosition(), {500, 700}, "anchored after Translate");

    // On a screen twice as large the same anchored position is twice as far in pixels.
    world.SetScreenSize(2160, 3840);
    world.Frame(1.0 / 60);
    ExpectNear(a.screenPosition(), {1000, 1400}, "pivot after the screen grew");
    a.setPosition({300, 300, 0});
    ExpectNear(a.anchoredPosition(), {150, 150}, "anchored from a pixel position");

    a.SetSize({50, 60});
    ExpectNear(a.size(), {50, 60}, "SetSize keeps the anchors");
    ExpectNear(a.screenRect().size(), {100, 120}, "pixel size at scale 2");
}

TEST_F(LayoutTest, ScreenPointToLocalPointMatchesHandWorkedValues) {
    Canvas& canvas = MakeCanvas("Canvas");
    RectTransform& e = MakeRect("E", &canvas.transform());  // centred, 200 x 100
    e.setSizeDelta({200, 100});
    world.Frame(1.0 / 60);

    struct Case {
        const char* what;
        Vec3 euler;
        Vec3 scale;
        Vec2 screen;
        bool ok;
        Vec2 local;
        bool inside;
    };
    const Case cases[] = {
        {"centre", {0, 0, 0}, {1, 1, 1}, {540, 960}, true, {0, 0}, true},
        {"upper-right corner", {0, 0, 0}, {1, 1, 1}, {640, 1010}, true, {100, 50}, true},
        {"far outside", {0, 0, 0}, {1, 1, 1}, {0, 0}, true, {-540, -960}, false},
        {"scaled twice", {0, 0, 0}, {2, 2, 1}, {640, 1010}, true, {50, 25}, true},
        // A quarter turn about Z takes local +X to screen +Y.
        {"quarter turn", {0, 0, 90}, {1, 1, 1}, {540, 1060}, true, {100, 0}, true},
        {"quarter turn, outside", {0, 0, 90}, {1, 1, 1}, {640, 960}, true, {0, -100}, false},
        // A 60-degree tilt about X shortens local Y on screen by half.
        {"tilted", {60, 0, 0}, {1, 1, 1}, {540, 985}, true, {0, 50}, true},
        {"edge-on about Y", {0, 90, 0}, {1, 1, 1}, {540, 960}, false, {}, false},
        {"edge-on about X", {90, 0, 0}, {1, 1, 1}, {540, 960}, false, {}, false},
        {"collapsed X scale", {0, 0, 0}, {0, 1, 1}, {540, 960}, false, {}, false},
    };
    for (const Case& k : cases) {
        e.setLocalEulerAngles(k.euler);
        e.setLocalScale(k.scale);
        Vec2 local{-7, -7};
        bool ok = ScreenPointToLocalPointInRectangle(e, k.screen, local);
        EXPECT_EQ(ok, k.ok) << k.what;
        if (ok && k.ok) ExpectNear(local, k.local, k.what, 1e-2f);
        if (!ok) { EXPECT_EQ(local, Vec2(-7, -7)) << k.what << ": a failed conversion leaves the output alone"; }
        EXPECT_EQ(e.ContainsScreenPoint(k.screen), k.inside) << k.what;
    }

    // The same conversion at canvas scale 2: pixels halve into units.
    e.setLocalEulerAngles({0, 0, 0});
    e.setLocalScale({1, 1, 1});
    world.SetScreenSize(2160, 3840);
    world.Frame(1.0 / 60);
    Vec2 local;
    ASSERT_TRUE(e.ScreenPointToLocalPoint({1280, 2020}, local));
    ExpectNear(local, {100, 50}, "scale 2");
}

}  // namespace
}  // namespace engine
