// Buttons (scene bindings and code listeners), sliders, the floating joystick, and scripted
// clicks that find their button by path.
#include "tests/ui/UiFixture.h"

#include <fstream>

#include "engine/ui/Controls.h"
#include "engine/ui/FloatingJoystick.h"

namespace engine {
namespace {

class ControlsTest : public UiFixture {};

TEST_F(ControlsTest, ButtonRunsSceneEntriesThenListenersOnlyWhenInteractable) {
    Canvas& canvas = MakeCanvas("Canvas");
    UIImage& img = ImageBox("Play", canvas.transform(), {100, 100}, {200, 100});
    Button& button = img.object().AddComponent<Button>();
    ClickCounter& counter = canvas.object().AddComponent<ClickCounter>();
    // The argument passed to Add by the scene entry below, so one click adds 10.
    BindingArg ten;
    ten.kind = BindingArg::Kind::Int;
    ten.i = 10;
    button.onClick.entries.push_back({Ref<Object>(&counter), "Add", ten});
    // Notes the counter at the moment the listener runs: 10 if the scene entry went first, 0 if it
    // had not.
    std::vector<int> seen;
    button.onClick.AddListener([&] { seen.push_back(counter.count); });
    // Lays the canvas out, so the button covers x 100 to 300 and y 100 to 200 before the first
    // press.
    world.Frame(1.0 / 60);

    Press(150, 150);
    EXPECT_EQ(counter.count, 0) << "a press is not a click";
    Release(150, 150);
    EXPECT_EQ(counter.count, 10);
    EXPECT_EQ(seen, std::vector<int>{10}) << "listeners run after the scene's entries";

    Press(150, 150);
    // A click needs press and release on the same button; this release lands outside it.
    Release(600, 600);
    EXPECT_EQ(counter.count, 10) << "released elsewhere: no click";

    button.interactable = false;
    Press(150, 150);
    Release(150, 150);
    // The two conditions are tried one at a time. The first attempt was enabled but not
    // interactable; here interactable is restored, so only the disabled state can stop the direct
    // Click.
    button.setEnabled(false);
    button.interactable = true;
    button.Click();
    EXPECT_EQ(counter.count, 10) << "neither a non-interactable nor a disabled button clicks";
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ControlsTest, SceneBoundButtonIsClickedByAScriptedPath) {
    // ofstream creates files but not directories, so the folder has to be there first.
    std::filesystem::create_directories(dir + "/game");
    std::string path = dir + "/game/menu.json";
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // when the scene is loaded.
    std::ofstream(path) << R"({"name": "menu", "objects": [
      {"id": 1, "name": "Canvas", "components": [
         {"type": "RectTransform"},
         {"type": "Canvas", "fields": {"referenceResolution": [1080, 1920], "matchWidthOrHeight": 1}},
         {"type": "ClickCounter"}],
       "children": [
         {"id": 2, "name": "Panel", "components": [
            {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}],
          "children": [
            {"id": 3, "name": "Play", "components": [
               {"type": "RectTransform", "fields": {"anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0],
                                                    "anchoredPosition": [-40, 60], "sizeDelta": [300, 120]}},
               {"type": "Image", "fields": {"color": [0.2, 0.6, 1, 1]}},
               {"type": "Button", "fields": {"onClick": [{"target": 1, "component": "ClickCounter", "method": "Count"},
                                                         {"target": 1, "component": "ClickCounter", "method": "Add", "arg": 5}]}}]}]}]}]})";
    ASSERT_TRUE(world.LoadSceneFile(path)) << (world.log().Lines().empty() ? "" : world.log().Lines().back().text);
    // Twice the 1080 by 1920 reference in both directions, so the canvas scale is 2.
    world.SetScreenSize(2160, 3840);  // the centre moves with the screen; the click must follow
    input.Play(
        InputScript::Parse("{\"t\": 0.05, \"click\": \"Canvas/Panel/Play\"}\n"
                           "{\"t\": 0.1, \"click\": \"Canvas/Panel/Missing\"}\n"));
    // Ten frames are about 0.167 s, past both script times of 0.05 and 0.1.
    world.RunFrames(10, 1.0 / 60);

    ClickCounter* counter = world.FindByPath("Canvas")->GetComponent<ClickCounter>();
    ASSERT_NE(counter, nullptr);
    // One click runs both scene entries in the file: Count gives 1 and Add gives 5. A second click
    // would make it 12.
    EXPECT_EQ(counter->count, 6);
    auto* play = world.FindByPath("Canvas/Panel/Play")->GetComponent<RectTransform>();
    // The pivot is the lower right corner. Its x is 2160 - 40 * 2 = 2080, less half the scaled
    // width (300) = 1780. Its y is 60 * 2 = 120, plus half the scaled height (120) = 240.
    ExpectNear(play->screenRect().center(), {2160 - 80 - 300, 120 + 120}, "button centre at scale 2");
    EXPECT_TRUE(world.log().Contains("click target \"Canvas/Panel/Missing\" not found"));
}

TEST_F(ControlsTest, SliderClampsAndItsFillFollows) {
    Canvas& canvas = MakeCanvas("Canvas");
    RectTransform& sliderRect = Box("Slider", canvas.transform(), {100, 100}, {400, 40});
    ImageBox("Back", sliderRect, {0, 0}, {400, 40});
    RectTransform& fill = MakeRect("Fill", &sliderRect);
    // Stretched over the slider with no extra size, so the fill's length comes from its anchors
    // alone.
    fill.setAnchorMin({0, 0});
    fill.setAnchorMax({1, 1});
    fill.setSizeDelta({0, 0});
    fill.object().AddComponent<UIImage>();
    RectTransform& handle = MakeRect("Handle", &sliderRect);
    handle.setSizeDelta({20, 40});
    handle.object().AddComponent<UIImage>();
    Slider& slider = sliderRect.object().AddComponent<Slider>();
    slider.fillRect = Ref<RectTransform>(&fill);
    slider.handleRect = Ref<RectTransform>(&handle);
    int changes = 0;
    slider.onValueChanged.AddListener([&] { ++changes; });

    // Raised before the value is set, because setValue clamps to the range in force at the time.
    slider.setMaxValue(200);
    slider.setValue(50);
    world.Frame(1.0 / 60);
    EXPECT_FLOAT_EQ(slider.normalizedValue(), 0.25f);
    // 50 / 200 is a quarter, and a quarter of 400 is 100. The handle's centre is then at 100 + 100
    // = 200, halfway up the 40 high bar.
    ExpectNear(fill.screenRect().size(), {100, 40}, "fill a quarter long");
    ExpectNear(handle.screenRect().center(), {200, 120}, "handle at a quarter");

    slider.setValue(500);
    EXPECT_FLOAT_EQ(slider.value(), 200) << "clamped to the maximum";
    slider.setValue(-3);
    EXPECT_FLOAT_EQ(slider.value(), 0);
    // The three are 50, 500 clamped to 200, and -3 clamped to 0. Raising the maximum fired
    // nothing.
    EXPECT_EQ(changes, 3);
    slider.setValue(0);
    EXPECT_EQ(changes, 3) << "no change, no event";

    // A filled image shows the share as its fill amount instead.
    UIImage& img = *fill.GetComponent<UIImage>();
    img.type = ImageType::Filled;
    slider.setValue(150);
    world.Frame(1.0 / 60);
    EXPECT_FLOAT_EQ(img.fillAmount, 0.75f);

    // Dragging along it sets the value from the pointer.
    Press(200, 120);
    // The press alone moves the value: (200 - 100) / 400 of 200 is 50. The move to 450 gives 350 /
    // 400 of 200 = 175.
    EXPECT_FLOAT_EQ(slider.value(), 50);
    Move(450, 120);
    EXPECT_FLOAT_EQ(slider.value(), 175);
    Release(450, 120);
}

class JoystickTest : public UiFixture {
protected:
    // These point at components of the scene built in SetUp; the fixture does not own them.
    FloatingJoystick* stick = nullptr;
    RectTransform* bg = nullptr;
    RectTransform* knob = nullptr;
    void SetUp() override {
        Canvas& canvas = MakeCanvas("Canvas");
        UIImage& area = ImageBox("Area", canvas.transform(), {0, 0}, {540, 960});  // lower-left quarter
        // Fully transparent, yet it still has to take the presses that start the stick.
        area.color = Color::Clear();
        bg = &MakeRect("Background", area.rectTransform());
        // Half of this width, 100, is the radius the axis values in the tests are measured
        // against.
        bg->setSizeDelta({200, 200});
        bg->object().AddComponent<UIImage>();
        knob = &MakeRect("Handle", bg);
        knob->setSizeDelta({80, 80});
        knob->object().AddComponent<UIImage>();
        stick = &area.object().AddComponent<FloatingJoystick>();
        stick->background = Ref<RectTransform>(bg);
        stick->handle = Ref<RectTransform>(knob);
        // The first frame lets the stick start up and hide its background, which the first test
        // relies on.
        world.Frame(1.0 / 60);
    }
    void ExpectAxes(float h, float v, const char* what) {
        EXPECT_NEAR(stick->Horizontal(), h, 1e-4f) << what;
        EXPECT_NEAR(stick->Vertical(), v, 1e-4f) << what;
    }
};

TEST_F(JoystickTest, AppearsUnderTheFingerAndSteersUntilRelease) {
    EXPECT_FALSE(bg->object().activeSelf()) << "hidden until pressed";
    Press(300, 400);
    EXPECT_TRUE(stick->held());
    EXPECT_TRUE(bg->object().activeSelf());
    ExpectNear(bg->screenPosition(), {300, 400}, "background under the finger");
    ExpectAxes(0, 0, "pressed, not moved");

    Move(350, 400);
    // 50 pixels over a radius of 100 is 0.5.
    ExpectAxes(0.5f, 0, "half a radius right");
    ExpectNear(knob->anchoredPosition(), {50, 0}, "knob follows");

    Move(300, 300);
    // Screen y grows upwards, so going from 400 to 300 is -1.
    ExpectAxes(0, -1, "a full radius down");

    Move(900, 400);  // far outside the area: still steering, clamped
    ExpectAxes(1, 0, "outside the area");
    Move(600, 800);  // 300 right, 400 up: the direction at length 1
    // The offset is 500 long, so it is scaled back to the rim: 300 / 500 = 0.6 and 400 / 500 =
    // 0.8. Clamping each axis by itself would give (1, 1).
    ExpectAxes(0.6f, 0.8f, "diagonal beyond the rim");
    ExpectNear(knob->anchoredPosition(), {60, 80}, "knob stops at the rim");

    Release(600, 800);
    EXPECT_FALSE(stick->held());
    ExpectAxes(0, 0, "released");
    EXPECT_FALSE(bg->object().activeSelf());
    ExpectNear(knob->anchoredPosition(), {0, 0}, "knob recentred");

    // The area ends at x 540, so this press does not start the stick.
    Press(800, 400);  // outside the area: not ours
    EXPECT_FALSE(stick->held());
    Release(800, 400);
}

TEST_F(JoystickTest, DeadZoneHandleRangeCanvasScaleAndKeyboard) {
    stick->deadZone = 0.2f;
    stick->handleRange = 0.5f;
    Press(300, 400);
    Move(315, 400);
    // 15 pixels of 100 is 0.15, below the dead zone of 0.2.
    ExpectAxes(0, 0, "inside the dead zone");
    Move(400, 400);
    ExpectAxes(1, 0, "a full radius");
    // handleRange shortens the knob's travel to 100 * 0.5 = 50 while the axis still reaches 1.
    ExpectNear(knob->anchoredPosition(), {50, 0}, "half the radius of travel");
    Release(400, 400);

    // At canvas scale 2 the background is 400 pixels wide: the same 50 pixels is a quarter.
    world.SetScreenSize(2160, 3840);
    world.Frame(1.0 / 60);
    Press(300, 400);
    Move(350, 400);
    // 50 / 200 = 0.25 comes through unchanged: past the dead zone the value is not stretched
    // again, which would have given 0.05 / 0.8.
    ExpectAxes(0.25f, 0, "scale 2");
    input.FeedKey("A", true);  // the finger wins while held
    Move(350, 450);
    ExpectAxes(0.25f, 0.25f, "finger over keyboard");
    Release(350, 450);
    // The key has been down all along, so its -1 shows as soon as the finger lifts.
    ExpectAxes(-1, 0, "keyboard when released");
    // Let go before the axis is fed, so that the horizontal value can return to 0.
    input.FeedKey("A", false);
    input.FeedAxis("Vertical", 0.4f);
    world.Frame(1.0 / 60);
    ExpectAxes(0, 0.4f, "gamepad stick when released");
}

}  // namespace
}  // namespace engine
