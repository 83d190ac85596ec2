// Pointer routing: the topmost raycast graphic under the pointer decides who gets the press;
// drags and the release follow the pressed handler; clicks need the release on it too.
#include "tests/ui/UiFixture.h"

#include <vector>

#include "engine/render/Renderer.h"
#include "engine/ui/Pointer.h"

namespace engine {
namespace {

class Recorder : public Component, public PointerHandler {
public:
    static constexpr const char* kTypeName = "Recorder";
    const char* TypeName() const override { return kTypeName; }
    std::vector<std::string>* out = nullptr;
    void Note(const char* what, const PointerEvent& e) {
        out->push_back(name() + ":" + what + "@" + std::to_string(static_cast<int>(e.position.x)));
    }
    void OnPointerDown(const PointerEvent& e) override { Note("down", e); }
    void OnDrag(const PointerEvent& e) override { Note("drag", e); }
    void OnPointerUp(const PointerEvent& e) override { Note("up", e); }
    void OnPointerClick(const PointerEvent& e) override { Note("click", e); }
};

class PointerTest : public UiFixture {
protected:
    std::vector<std::string> log;
    Recorder& Catcher(const std::string& name, Transform& parent, Vec2 at, Vec2 size) {
        Recorder& r = ImageBox(name, parent, at, size).object().AddComponent<Recorder>();
        r.out = &log;
        return r;
    }
    std::string Tap(float x, float y) {
        log.clear();
        Press(x, y);
        Release(x, y);
        std::string who;
        if (!log.empty()) who = log.front().substr(0, log.front().find(':'));
        return who;
    }
};

TEST_F(PointerTest, TopmostElementGetsThePress) {
    Canvas& low = MakeCanvas("Low", 0);
    Canvas& high = MakeCanvas("High", 5);  // created later, sorted by its order
    Canvas& same = MakeCanvas("Same", 5);  // same order as High, created after it
    Transform& l = low.transform();
    Catcher("Back", l, {0, 0}, {1080, 1920});
    Recorder& parent = Catcher("Parent", l, {100, 100}, {400, 400});
    Catcher("Child", parent.transform(), {50, 50}, {100, 100});
    Catcher("Sibling1", l, {600, 100}, {200, 200});
    Catcher("Sibling2", l, {650, 150}, {200, 200});
    Catcher("HighBox", high.transform(), {100, 1000}, {200, 200});
    Catcher("SameBox", same.transform(), {150, 1050}, {200, 200});
    UIImage& glass = ImageBox("Glass", l, {100, 1500}, {200, 200});  // no handler anywhere above
    Catcher("Hidden", l, {700, 1500}, {200, 200});
    Recorder& ghost = Catcher("Ghost", l, {700, 1500}, {200, 200});  // on top, but lets the pointer through
    ghost.GetComponent<UIImage>()->raycastTarget = false;
    world.Frame(1.0 / 60);

    struct Case {
        float x, y;
        const char* who;
    };
    const Case cases[] = {
        {10, 10, "Back"},       {120, 120, "Parent"},   {175, 175, "Child"},  // the child draws over its parent
        {620, 120, "Sibling1"}, {700, 200, "Sibling2"},  // the later sibling draws over the earlier one
        {120, 1020, "HighBox"},                          // a higher sorting order beats the earlier canvas
        {200, 1100, "SameBox"},                          // equal order: the later canvas is on top
        {150, 1550, ""},                                 // a graphic without a handler swallows the press
        {750, 1550, "Hidden"},                           // a non-raycast graphic lets it through
    };
    for (const Case& c : cases) EXPECT_EQ(Tap(c.x, c.y), c.who) << c.x << "," << c.y;

    world.FindByPath("Low/Sibling2")->SetActive(false);
    EXPECT_EQ(Tap(700, 200), "Sibling1") << "an inactive element is not hit";
    glass.setEnabled(false);
    EXPECT_EQ(Tap(150, 1550), "Back") << "a disabled graphic is not hit";
    EXPECT_EQ(world.GetSystem<UI>().Raycast({175, 175}), world.FindByPath("Low/Parent/Child"));
}

TEST_F(PointerTest, DragAndReleaseFollowThePressAndClickNeedsTheSameElement) {
    Canvas& canvas = MakeCanvas("Canvas");
    Catcher("Left", canvas.transform(), {0, 0}, {500, 500});
    Catcher("Right", canvas.transform(), {500, 0}, {500, 500});
    world.Frame(1.0 / 60);

    Press(100, 100);
    Move(200, 100);
    Move(700, 100);  // onto the other element: still the pressed one's drag
    Move(700, 100);  // no movement, no drag
    Release(700, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"Left:down@100", "Left:drag@200", "Left:drag@700", "Left:up@700"}));

    log.clear();
    Press(100, 100);
    Move(700, 100);
    Move(300, 100);
    Release(300, 100);  // back on the pressed element: a click
    EXPECT_EQ(log.back(), "Left:click@300");
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(PointerTest, AMaskClipsHitsOnItsChildren) {
    Canvas& canvas = MakeCanvas("Canvas");
    Catcher("Back", canvas.transform(), {0, 0}, {1080, 1920});
    RectTransform& view = Box("View", canvas.transform(), {100, 100}, {200, 200});
    view.object().AddComponent<Mask>().showMaskGraphic = false;
    Catcher("Content", view, {0, 0}, {600, 200});  // runs out of the view to the right
    world.Frame(1.0 / 60);

    EXPECT_EQ(Tap(150, 150), "Content");
    EXPECT_EQ(Tap(500, 150), "Back") << "the part outside the mask is not there";

    // The draw list clips the content to the view's box.
    const DrawList2D& list = world.GetSystem<UI>().drawList();
    ASSERT_EQ(list.items.size(), 2u) << "a hidden mask graphic is not drawn";
    const DrawQuad2D& q = list.items[1].quad;
    ExpectNear(q.clipMin, {100, 100}, "clip min");
    ExpectNear(q.clipMax, {300, 300}, "clip max");
    ExpectNear(q.corners[2], {700, 300}, "content corner");
}

TEST_F(PointerTest, AThrowingHandlerIsLoggedAndRoutingGoesOn) {
    struct Thrower : Recorder {
        void OnPointerDown(const PointerEvent&) override { throw std::runtime_error("boom in handler"); }
    };
    Canvas& canvas = MakeCanvas("Canvas");
    ImageBox("Bad", canvas.transform(), {0, 0}, {500, 500});
    Thrower& t = world.FindByPath("Canvas/Bad")->AddComponent<Thrower>();
    t.out = &log;
    world.Frame(1.0 / 60);
    Press(10, 10);
    Release(10, 10);
    EXPECT_TRUE(world.log().Contains("boom in handler"));
    EXPECT_EQ(log, (std::vector<std::string>{"Bad:up@10", "Bad:click@10"}));
}

TEST_F(PointerTest, DrawOrderIsCanvasOrderThenHierarchy) {
    Canvas& top = MakeCanvas("Top", 1);
    Canvas& bottom = MakeCanvas("Bottom", 0);
    ImageBox("T", top.transform(), {0, 0}, {10, 10}).color = {1, 0, 0, 1};
    UIImage& p = ImageBox("P", bottom.transform(), {0, 0}, {10, 10});
    UIImage& child = ImageBox("C", *p.rectTransform(), {0, 0}, {5, 5});
    child.color = {0, 1, 0, 1};
    RectTransform& label = Box("Label", bottom.transform(), {0, 20}, {200, 50});
    Text& text = label.object().AddComponent<Text>();
    text.text = "Size 3";
    text.fontSize = 20;
    world.SetScreenSize(2160, 3840);
    world.Frame(1.0 / 60);

    const DrawList2D& list = world.GetSystem<UI>().drawList();
    ASSERT_EQ(list.items.size(), 4u);
    EXPECT_EQ(list.items[0].quad.color, Color::White());     // P
    EXPECT_EQ(list.items[1].quad.color, Color(0, 1, 0, 1));  // its child C
    ASSERT_EQ(list.items[2].kind, DrawItem2D::Kind::Text);   // Label
    EXPECT_FLOAT_EQ(list.items[2].text.fontSize, 40) << "font size follows the canvas scale";
    ExpectNear(list.items[2].text.rectMin, {0, 40}, "text box");
    ExpectNear(list.items[2].text.rectMax, {400, 140}, "text box");
    EXPECT_EQ(list.items[3].quad.color, Color(1, 0, 0, 1));  // the higher canvas last

    // With a renderer (not started: no GL context needed) the list is handed to it.
    Renderer& renderer = world.GetSystem<Renderer>();
    world.Frame(1.0 / 60);
    ASSERT_EQ(renderer.ui2d().items.size(), 4u);
    EXPECT_EQ(renderer.ui2d().items[3].quad.color, Color(1, 0, 0, 1));
}

TEST_F(PointerTest, ASortingPanelIsDrawnAndHitAboveLaterCanvasesAndSiblings) {
    // A result panel inside the game canvas, a label added after it and an effects canvas above.
    Canvas& game = MakeCanvas("Game", 0);
    Canvas& effects = MakeCanvas("Effects", 10);
    Catcher("Panel", game.transform(), {0, 0}, {500, 500}).object().AddComponent<Canvas>();
    Canvas* panel = world.FindByPath("Game/Panel")->GetComponent<Canvas>();
    Catcher("PanelButton", *world.FindByPath("Game/Panel")->GetComponent<RectTransform>(), {10, 10}, {100, 100});
    Catcher("Label", game.transform(), {0, 0}, {200, 200});
    Catcher("Popup", effects.transform(), {0, 0}, {50, 50});
    struct Case {
        bool overrideSorting;
        int order;
        const char* at20;   // who gets a press at (20, 20)
        const char* at150;  // and at (150, 150)
    } cases[] = {
        {false, 0, "Popup", "Label"},
        {true, 5, "Popup", "Panel"},  // above its own canvas, below the effects
        {true, 50, "PanelButton", "Panel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.order));
        panel->overrideSorting = c.overrideSorting;
        panel->sortingOrder = c.order;
        world.Frame(1.0 / 60);
        EXPECT_EQ(Tap(20, 20), c.at20);
        EXPECT_EQ(Tap(150, 150), c.at150);
        // Drawn in the order hits are tested: the winner's quad comes after the others.
        const DrawList2D& list = world.GetSystem<UI>().drawList();
        ASSERT_EQ(list.items.size(), 4u);
        const bool panelLast = c.order == 50;
        const DrawQuad2D& last = list.items.back().quad;
        EXPECT_FLOAT_EQ(last.corners[2].x - last.corners[0].x, panelLast ? 100 : 50);
    }
}

TEST_F(PointerTest, WithoutARendererTheListIsMadeOnceAskedForThenEveryLayout) {
    Canvas& canvas = MakeCanvas("Canvas");
    UIImage& first = ImageBox("First", canvas.transform(), {0, 0}, {10, 10});
    world.Frame(1.0 / 60);
    UI& ui = world.GetSystem<UI>();
    ASSERT_EQ(ui.drawList().items.size(), 1u) << "the first request draws the screen as it stands";
    ExpectNear(ui.drawList().items[0].quad.corners[2], {10, 10}, "first corner");

    first.color = {0, 0, 1, 1};
    ImageBox("Second", canvas.transform(), {20, 0}, {10, 10});
    ASSERT_EQ(ui.drawList().items.size(), 1u) << "until the next layout it is what was drawn";
    EXPECT_EQ(ui.drawList().items[0].quad.color, Color::White());

    world.Frame(1.0 / 60);
    ASSERT_EQ(ui.drawList().items.size(), 2u);
    EXPECT_EQ(ui.drawList().items[0].quad.color, Color(0, 0, 1, 1));
    ExpectNear(ui.drawList().items[1].quad.corners[0], {20, 0}, "second corner");
}

}  // namespace
}  // namespace engine
