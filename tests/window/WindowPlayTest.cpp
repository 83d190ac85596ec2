// The game in a real window on a private virtual display, driven with xdotool as a player would:
// the house video's close control in the window sizes a desktop gives (upright, landscape, asked
// taller than the screen), Escape as its key, game time under it, and the window's life cycle
// (hidden is the background and holds game time; focus loss alone is not; the click that brings
// the focus back is dropped). Waits are bounded by frame counts, never by the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "Codes/services/house/VornaxAdManager.h"
#include "TestWorld.h"
#include "VirtualDisplay.h"
#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/platform/Device.h"
#include "engine/platform/Http.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Settings.h"
#include "engine/render/Window.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UI.h"
#include "server/Server.h"
#include "tests/vornax/VornaxFixture.h"

namespace windowtest {
// Returns false, leaving both ids untouched, when the window is not on SDL's X11 driver. On
// success id is the window xdotool addresses and root is the screen's root window, used below as a
// place to send the focus.
bool X11Ids(SDL_Window* window, unsigned long& id, unsigned long& root);
}

namespace {

// Size of the virtual screen. Its height lies below the 1600 one case asks for, so that window has
// to be shrunk to fit.
constexpr int kScreenW = 1280, kScreenH = 1024;

// Runs the demo scene in a real window. Open() comes first, since the helpers below use its window
// and ids; frames then advance only when a test calls Frame, Frames or Until, while xdotool sends
// input between them.
class WindowPlay : public vornaxtest::VornaxFixture {
protected:
    // One Xvfb serves the whole suite. Its constructor sets DISPLAY and SDL_VIDEODRIVER for this
    // process, so it has to exist before a test opens a window.
    static void SetUpTestSuite() { display = new windowtest::VirtualDisplay(kScreenW, kScreenH); }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }

    void SetUp() override {
        // The skip returns from here before the base SetUp, so no server or world exists
        // afterwards; TearDown repeats the check for that reason.
        if (!display->Available()) GTEST_SKIP() << "no virtual display: " << display->reason();
        VornaxFixture::SetUp();
    }
    void TearDown() override {
        // The window was built on the world, so it goes before the base TearDown destroys that
        // world.
        window.reset();
        if (display->Available()) VornaxFixture::TearDown();
    }
    size_t PagesOpened() { return world().device().OpenedUrls().size(); }

    // Opens the house-advert demo scene in a window asking for this size.
    void Open(int width, int height) {
        // The scene file supplies the objects here instead of Build(), so the fixture's own vx,
        // app and player stay null; House() looks the manager up by tag.
        ASSERT_TRUE(world().LoadSceneFile(testing_support::SourceDir() + "/game/scenes/vornaxdemo.json"));
        window = std::make_unique<engine::Window>(world());
        engine::WindowOptions wo;
        wo.width = width;
        wo.height = height;
        wo.vsync = false;
        ASSERT_TRUE(window->Open(wo)) << "no window on the virtual display";
        ASSERT_TRUE(windowtest::X11Ids(window->sdlWindow(), xid, root));
        // Xvfb runs without a window manager, so nothing else hands the new window the keyboard
        // focus.
        ASSERT_TRUE(display->Tool("windowfocus --sync " + std::to_string(xid)));
        Frames(5);
    }

    // One frame as the window loop runs it; the short sleep lets the X server deliver.
    void Frame() {
        window->PollEvents();
        // A fixed step ties game time to the number of frames, not to how fast the machine runs:
        // 60 frames are one second.
        world().Frame(1.0 / 60.0);
        window->Swap();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Tests the condition before each frame and once more after the last, so a change made by the
    // final frame still counts. The default 900 frames are 15 seconds of stepped time.
    template <class Done> bool Until(Done&& done, int maxFrames = 900) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    VornaxAdManager* House() {
        engine::SceneObject* app = world().FindWithTag("appObj");
        return app ? app->GetComponent<VornaxAdManager>() : nullptr;
    }
    engine::SceneObject* Find(const std::string& path) { return world().FindByPath(path); }

    // Where an object's centre is on the X screen, from its drawn rectangle.
    bool ScreenPointOf(const std::string& path, int& x, int& y, float& side) {
        engine::SceneObject* o = Find(path);
        // A missing or hidden object gives false and leaves x, y and side unset.
        if (!o || !o->activeInHierarchy()) return false;
        auto* rt = engine::AsRectTransform(&o->transform());
        const auto& quad = rt->ScreenQuadOf(rt->rect());
        int wx, wy;
        SDL_GetWindowPosition(window->sdlWindow(), &wx, &wy);
        x = wx + static_cast<int>((quad.lo.x + quad.hi.x) / 2);
        // The quad's y grows upwards from the window's bottom, X's downwards from the top. With wy
        // 0, height 960 and a quad from 900 to 940, the centre 920 becomes y 40.
        y = wy + world().screenHeight() - static_cast<int>((quad.lo.y + quad.hi.y) / 2);
        side = std::min(quad.hi.x - quad.lo.x, quad.hi.y - quad.lo.y);
        return true;
    }
    bool OnScreen(int x, int y) const { return x >= 0 && y >= 0 && x < kScreenW && y < kScreenH; }

    // The video advert up with its close control showing.
    void ShowVideoUntilClosable() {
        VornaxAdManager* vx = House();
        ASSERT_NE(vx, nullptr);
        ASSERT_TRUE(Until([&] { return vx->IsLoadedVideoInterstitial() && !vx->IsDownloadingVideo(); }))
            << "the house video never arrived";
        vx->ShowVideoInterstitial();
        ASSERT_TRUE(vx->reklamAcikMi);
        ASSERT_TRUE(Until([&] {
            engine::SceneObject* x = Find("VideoAdsCanvas/VideoRawImg/VideoKapat");
            return x && x->activeInHierarchy();
        })) << "the close control never showed";
        // ScreenPointOf reads the drawn rectangle, so the control gets two frames after it turns
        // active.
        Frames(2);
    }

    static windowtest::VirtualDisplay* display;
    std::unique_ptr<engine::Window> window;
    unsigned long xid = 0, root = 0;
};

windowtest::VirtualDisplay* WindowPlay::display = nullptr;

}  // namespace

TEST_F(WindowPlay, TheHouseVideoClosesWithItsCloseControlInEveryWindowShape) {
    struct Case {
        const char* what;
        int width, height;
    } cases[] = {
        {"upright 540x960", 540, 960},
        {"landscape 960x540", 960, 540},
        {"asked taller than the screen", 720, 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // gtest has already run SetUp once, so each round first undoes the previous one. The last
        // round is left for gtest's own TearDown.
        TearDown();
        SetUp();
        Open(c.width, c.height);
        int ww, wh;
        SDL_GetWindowSize(window->sdlWindow(), &ww, &wh);
        EXPECT_LE(wh, kScreenH) << "the window does not fit the screen";
        // Shrinking has to keep the shape: 720x1600 is 0.45, so at 1024 high the width is about
        // 460.
        EXPECT_NEAR(static_cast<double>(ww) / wh, static_cast<double>(c.width) / c.height, 0.01);
        ShowVideoUntilClosable();
        // A failed ASSERT in the helper leaves only the helper, so the test has to stop itself.
        if (HasFatalFailure()) return;

        int x, y;
        float side;
        ASSERT_TRUE(ScreenPointOf("VideoAdsCanvas/VideoRawImg/VideoKapat", x, y, side));
        EXPECT_TRUE(OnScreen(x, y)) << "close control at " << x << "," << y;
        EXPECT_GE(side, 32) << "a close control too small to hit";
        const double gameTime = world().time().time();
        ASSERT_TRUE(display->Tool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
        EXPECT_TRUE(Until([&] { return !House()->reklamAcikMi; }, 300)) << "a click on the X did not close it";
        EXPECT_EQ(PagesOpened(), 0u) << "the click opened the advertiser's page";
        // 0.05 is three frames of 1/60, room for the frames around the closing.
        EXPECT_NEAR(world().time().time(), gameTime, 0.05) << "game time ran under the video";
        Frames(10);
        EXPECT_GT(world().time().time(), gameTime) << "game time did not resume after the video";
    }
}

TEST_F(WindowPlay, EscapeClosesTheHouseVideoOnceItMayBeClosed) {
    Open(540, 960);
    VornaxAdManager* vx = House();
    ASSERT_NE(vx, nullptr);
    ASSERT_TRUE(Until([&] { return vx->IsLoadedVideoInterstitial() && !vx->IsDownloadingVideo(); }));
    vx->ShowVideoInterstitial();
    Frames(3);
    ASSERT_TRUE(display->Tool("key --window " + std::to_string(xid) + " Escape"));
    // Twenty frames give a wrongly accepted key time to take effect before the check.
    Frames(20);
    EXPECT_TRUE(vx->reklamAcikMi) << "Escape closed it before its close control showed";
    // The video is already up here; the helper asks for it again, then waits for the control.
    ShowVideoUntilClosable();
    ASSERT_TRUE(display->Tool("key --window " + std::to_string(xid) + " Escape"));
    EXPECT_TRUE(Until([&] { return !vx->reklamAcikMi; }, 300));
}

TEST_F(WindowPlay, HiddenIsTheBackgroundFocusLossIsNotAndTheFocusingClickIsDropped) {
    Open(540, 960);
    engine::Input& input = world().GetSystem<engine::Input>();
    std::vector<int> states;
    world().AddAppStateListener([&](int s) { states.push_back(s); });
    ASSERT_TRUE(Until([&] { return input.focused(); }, 300));

    ASSERT_TRUE(display->Tool("windowunmap --sync " + std::to_string(xid)));
    ASSERT_TRUE(Until([&] { return world().appState() == 0; }, 300)) << "hiding did not send the game away";
    // Read after state 0 has arrived, so frames run before the hiding do not count. The 30 frames
    // that follow would otherwise add half a second.
    const double hiddenAt = world().time().time();
    Frames(30);
    EXPECT_DOUBLE_EQ(world().time().time(), hiddenAt) << "game time ran while hidden";
    ASSERT_TRUE(display->Tool("windowmap --sync " + std::to_string(xid)));
    ASSERT_TRUE(Until([&] { return world().appState() == 1; }, 300));
    Frames(10);
    EXPECT_GT(world().time().time(), hiddenAt);
    EXPECT_EQ(states, (std::vector<int>{0, 1}));

    // Focus elsewhere: told to Input, not a trip to the background.
    ASSERT_TRUE(display->Tool("windowfocus --sync " + std::to_string(xid)));
    ASSERT_TRUE(Until([&] { return input.focused(); }, 300));
    // Focusing the root window takes the focus away while the game's window stays mapped.
    ASSERT_TRUE(display->Tool("windowfocus --sync " + std::to_string(root)));
    ASSERT_TRUE(Until([&] { return !input.focused(); }, 300)) << "focus loss never reached Input";
    EXPECT_EQ(states, (std::vector<int>{0, 1})) << "focus loss counted as the background";

    // The click that brings the focus back lands on nothing; the next one is play.
    int x, y;
    float side;
    ASSERT_TRUE(ScreenPointOf("VornaxDemo/VideoButon", x, y, side));
    int presses = 0;
    // Returning false makes Until run its full 60 frames, so a second, unwanted press would be
    // counted too.
    auto countPress = [&] {
        if (input.PointerDown()) ++presses;
        return false;
    };
    ASSERT_TRUE(display->Tool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y)));
    // One xdotool call does both, so no game frame runs between the focus change and the click.
    ASSERT_TRUE(display->Tool("windowfocus " + std::to_string(xid) + " click 1"));
    Until(countPress, 60);
    EXPECT_TRUE(input.focused());
    EXPECT_EQ(presses, 0) << "the focusing click reached the game";
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // past the focusing click
    ASSERT_TRUE(display->Tool("click 1"));
    Until(countPress, 60);
    // The counter was not reset, so 1 means the second click alone got through.
    EXPECT_EQ(presses, 1) << "a click on the focused window was lost";
}
