// The window's event translation driven with synthetic SDL events: no display needed.
#include <gtest/gtest.h>

#include "Options.h"
#include "TestWorld.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Window.h"

using namespace engine;

namespace {

// The two numbers are the event's data fields, which carry the new width and height for a size
// change and are left at zero for the other kinds used here.
SDL_Event WindowEvent(Uint8 kind, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

// Motion and button events use different members of the SDL_Event union, so the position must go
// into the one that matches the type. Positions are in window units from the top left.
SDL_Event Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// The world is declared before the event translator because the translator is built from it, and
// members are destroyed in reverse order.
struct WindowEventsFixture : ::testing::Test {
    testing_support::TestWorld tw{SizedOptions(100, 200)};
    WindowEvents events{*tw};
    std::vector<int> raised;
    void SetUp() override {
        // The listener is added once the world exists, so the list starts empty and records only
        // later changes: 0 for the background, 1 for the foreground.
        tw->AddAppStateListener([this](int s) { raised.push_back(s); });
    }
};

}  // namespace

TEST_F(WindowEventsFixture, MinimisedOrHiddenIsTheBackgroundAndHoldsGameTime) {
    struct Step {
        Uint8 event;
        // This is the whole history so far, not just the step's own change, so a step that repeats
        // the previous list proves that nothing was raised.
        std::vector<int> expected;
        bool focused;
    };
    // Focus alone never changes the app state: only Input hears of it.
    const Step steps[] = {
        {SDL_WINDOWEVENT_FOCUS_GAINED, {}, true},  // already in front
        {SDL_WINDOWEVENT_MINIMIZED, {0}, true},       {SDL_WINDOWEVENT_FOCUS_LOST, {0}, false},
        {SDL_WINDOWEVENT_HIDDEN, {0}, false},         {SDL_WINDOWEVENT_RESTORED, {0, 1}, false},
        {SDL_WINDOWEVENT_FOCUS_GAINED, {0, 1}, true}, {SDL_WINDOWEVENT_FOCUS_LOST, {0, 1}, false},
        {SDL_WINDOWEVENT_FOCUS_GAINED, {0, 1}, true}, {SDL_WINDOWEVENT_HIDDEN, {0, 1, 0}, true},
        {SDL_WINDOWEVENT_SHOWN, {0, 1, 0, 1}, true},
    };
    auto& input = tw->GetSystem<Input>();
    // The steps share one window and depend on their order. Hiding an already minimised window
    // raises no second 0, and a single restore ends both. Restoring does not bring the focus back,
    // and hiding does not take it away.
    for (const Step& s : steps) {
        events.Handle(WindowEvent(s.event));
        // The time is read after the event and before the frame, so the difference belongs to that
        // frame alone: zero in the background, positive in front.
        const double before = tw->time().time();
        tw.Frames(1);
        const bool background = !s.expected.empty() && s.expected.back() == 0;
        EXPECT_EQ(raised, s.expected) << "after window event " << int(s.event);
        EXPECT_EQ(input.focused(), s.focused) << "after window event " << int(s.event);
        EXPECT_EQ(tw->time().time() > before, !background) << "game time after window event " << int(s.event);
    }
    EXPECT_EQ(tw->appState(), 1);
    // A hold left over after the last return to the front would keep game time stopped.
    EXPECT_FALSE(tw->time().pauseHeld());
}

TEST_F(WindowEventsFixture, ThePressThatFocusesTheWindowIsDropped) {
    auto& input = tw->GetSystem<Input>();
    // Sends a full click, with the release 50 ms after the press, runs one frame and returns how
    // many pointer events reached the input: 2 if the click passed, 0 if it was dropped.
    auto press = [&](Uint32 at) {
        SDL_Event down = Mouse(SDL_MOUSEBUTTONDOWN, 10, 20), up = Mouse(SDL_MOUSEBUTTONUP, 10, 20);
        down.button.timestamp = at;
        up.button.timestamp = at + 50;
        events.Handle(down);
        events.Handle(up);
        tw.Frames(1);
        return input.pointerEvents().size();
    };
    SDL_Event lost = WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), gained = WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    // Timestamps are in milliseconds. The focus is lost at 1000 and back at 5000, so the clicks
    // fall while it is away (2000), 10 ms after it returns (5010) and 4 seconds after (9000).
    lost.window.timestamp = 1000;
    gained.window.timestamp = 5000;
    events.Handle(lost);
    tw.Frames(1);
    EXPECT_TRUE(input.FocusLost());
    EXPECT_EQ(press(2000), 0u) << "a press on the unfocused window";
    events.Handle(gained);
    // The release at 5060 must be dropped along with its press, or the count would be 1.
    EXPECT_EQ(press(5010), 0u) << "the press that brought the focus";
    EXPECT_EQ(press(9000), 2u) << "a later press is play";
    EXPECT_FALSE(input.FocusLost());
}

TEST_F(WindowEventsFixture, ResizingFollowsTheDrawableAndTheCameraUsesIt) {
    auto o = tw->CreateObject("cam");
    o->transform().setPosition({0, 0, -10});
    auto& cam = o->AddComponent<Camera>();
    cam.setFieldOfView(90);
    events.SetSizes(100, 200, 100, 200);
    EXPECT_NEAR(cam.WorldToScreenPoint({0, 0, 0}).x, 50, 1e-3);
    // A HiDPI window: the drawable has twice the window's units.
    events.SetDrawableQuery([](int& w, int& h) {
        // The query gets the window's size and rewrites it in place as the drawable's, so 300 by
        // 150 becomes 600 by 300.
        w *= 2;
        h *= 2;
    });
    events.Handle(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 150));
    EXPECT_EQ(tw->screenWidth(), 600);
    EXPECT_EQ(tw->screenHeight(), 300);
    EXPECT_NEAR(cam.WorldToScreenPoint({0, 0, 0}).x, 300, 1e-3);
    // With a vertical field of view of 90 degrees, 10 units away, half the height of 300 px covers
    // 10 units. That is 15 px a unit, so 5 units to the right gives 300 + 75 = 375.
    EXPECT_NEAR(cam.WorldToScreenPoint({5, 0, 0}).x, 300 + 300 * 5.0 / (10 * 2), 1e-3);
    // Pointer positions scale to pixels and flip to a bottom-left origin.
    events.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 30, 50));
    tw.Frames(1);
    auto& input = tw->GetSystem<Input>();
    EXPECT_TRUE(input.PointerDown());
    EXPECT_FLOAT_EQ(input.PointerPosition().x, 60);
    // Window y = 50 is 100 px from the top after doubling, so 200 px from the bottom.
    EXPECT_FLOAT_EQ(input.PointerPosition().y, 300 - 100);
}

TEST_F(WindowEventsFixture, PointerKeysAndStickReachTheInput) {
    auto& input = tw->GetSystem<Input>();
    events.Handle(Mouse(SDL_MOUSEMOTION, 5, 5));  // hovering is not a drag
    events.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 10, 20));
    events.Handle(Mouse(SDL_MOUSEMOTION, 40, 60));
    tw.Frames(1);
    EXPECT_TRUE(input.PointerDown());
    EXPECT_TRUE(input.PointerHeld());
    // The press and the drag count; the hover before them adds nothing.
    EXPECT_EQ(input.pointerEvents().size(), 2u);
    EXPECT_FLOAT_EQ(input.PointerPosition().x, 40);
    // The window is 200 high and not scaled here, so y = 60 from the top becomes 140.
    EXPECT_FLOAT_EQ(input.PointerPosition().y, 140);
    events.Handle(Mouse(SDL_MOUSEBUTTONUP, 40, 60));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_k;
    events.Handle(key);
    SDL_Event stick{};
    stick.type = SDL_CONTROLLERAXISMOTION;
    stick.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    // SDL reports up on a stick as negative, and the Vertical axis is expected to be +1, so the
    // sign is turned.
    stick.caxis.value = -32767;  // pushed up
    events.Handle(stick);
    stick.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    // Out of 32767 this is about 0.06, and it must read as exactly 0.
    stick.caxis.value = 2000;  // inside the dead zone
    events.Handle(stick);
    tw.Frames(1);
    EXPECT_TRUE(input.PointerUp());
    EXPECT_TRUE(input.KeyDown("K"));
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 1);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0);
    // Key repeats are not new presses.
    key.key.repeat = 1;
    events.Handle(key);
    tw.Frames(1);
    // No key-up was sent, so the key still counts as held while the repeat must not report a new
    // press.
    EXPECT_FALSE(input.KeyDown("K"));
    EXPECT_TRUE(input.KeyHeld("K"));
}

TEST_F(WindowEventsFixture, TouchIsThePrimaryPointerAndSecondFingersAreIgnored) {
    auto& input = tw->GetSystem<Input>();
    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.fingerId = 7;
    // SDL gives finger positions as fractions of the window from the top left: 0.5 of 100 is x =
    // 50, and 0.25 of 200 is 50 from the top, so y = 150.
    f.tfinger.x = 0.5f;
    f.tfinger.y = 0.25f;
    events.Handle(f);
    f.tfinger.fingerId = 8;  // a second finger
    f.tfinger.x = 0.9f;
    events.Handle(f);
    tw.Frames(1);
    EXPECT_TRUE(input.PointerDown());
    EXPECT_FLOAT_EQ(input.PointerPosition().x, 50);
    EXPECT_FLOAT_EQ(input.PointerPosition().y, 150);
    f.type = SDL_FINGERUP;
    // The event still carries id 8 from above; only its type was changed.
    events.Handle(f);  // finger 8 lifting changes nothing
    tw.Frames(1);
    EXPECT_TRUE(input.PointerHeld());
    f.tfinger.fingerId = 7;
    events.Handle(f);
    tw.Frames(1);
    EXPECT_TRUE(input.PointerUp());
}

TEST_F(WindowEventsFixture, ClosingTheWindowQuitsTheWorld) {
    EXPECT_TRUE(events.Handle(WindowEvent(SDL_WINDOWEVENT_MOVED)));
    EXPECT_FALSE(tw->quitRequested());
    // Handle returns true to carry on and false once the window is closed, as the unrelated move
    // event above shows.
    EXPECT_FALSE(events.Handle(WindowEvent(SDL_WINDOWEVENT_CLOSE)));
    EXPECT_TRUE(tw->quitRequested());
    EXPECT_TRUE(events.closed());
}
