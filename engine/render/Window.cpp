// SDL2 window, event translation and the frame loop.
#include "engine/render/Window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/input/Input.h"
#include "engine/platform/Device.h"
#include "engine/platform/Logger.h"
#include "engine/platform/Prefs.h"
#include "engine/render/Renderer.h"

namespace engine {

// ---- events

WindowEvents::WindowEvents(World& world) : world_(world) {
    // Both sizes start at the World's screen size, so pointer input is scaled by 1 until SetSizes
    // reports a real window.
    windowW_ = drawableW_ = world.screenWidth();
    windowH_ = drawableH_ = world.screenHeight();
}

// Each size is kept at 1 or more because FeedPointer divides by the window size. The World's
// screen takes the drawable size, since the engine counts in pixels, not in SDL's window units.
void WindowEvents::SetSizes(int windowW, int windowH, int drawableW, int drawableH) {
    windowW_ = std::max(1, windowW);
    windowH_ = std::max(1, windowH);
    drawableW_ = std::max(1, drawableW);
    drawableH_ = std::max(1, drawableH);
    world_.SetScreenSize(drawableW_, drawableH_);
}

void WindowEvents::FeedPointer(int kind, float x, float y) {
    // SDL counts y from the top in window units; the engine counts pixels from the bottom.
    float sx = float(drawableW_) / float(windowW_), sy = float(drawableH_) / float(windowH_);
    // With a 540x960 window on a 1080x1920 drawable both scales are 2, so a click at (100, 60)
    // from the top-left arrives as (200, 1920 - 120 = 1800) from the bottom-left.
    world_.GetSystem<Input>().FeedPointer(static_cast<PointerKind>(kind), x * sx, float(drawableH_) - y * sy);
}

namespace {
// A window manager hands the focusing click over right after the focus; later presses are play.
constexpr Uint32 kFocusClickMs = 250;
}  // namespace

WindowEvents::~WindowEvents() {
    // The hook captures this object, so it has to be gone before the object is.
    if (!controllers_.empty()) world_.device().SetRumbleHook(nullptr);
    for (auto* c : controllers_) SDL_GameControllerClose(c);
    // A hold taken while in the background is given back here, or the World's time would stay
    // paused after this object is gone.
    if (pauseHeld_) world_.time().ReleasePause();
}

// Combines the two background flags into one state, 0 for background and 1 for foreground, and
// acts only when it changes. Being minimised and then hidden as well therefore raises a single
// change and takes a single hold.
void WindowEvents::UpdateAppState() {
    int state = (minimized_ || hidden_) ? 0 : 1;
    if (state == raised_) return;
    raised_ = state;
    // Held before the listeners hear of it, so nothing they start runs on in the background.
    if (state == 0 && !pauseHeld_) world_.time().HoldPause();
    // Time runs again before the listeners hear of the return, and pauseHeld_ keeps holds and
    // releases paired one to one.
    if (state == 1 && pauseHeld_) world_.time().ReleasePause();
    pauseHeld_ = state == 0;
    world_.RaiseAppState(state);
}

void WindowEvents::FocusChanged(bool focused, Uint32 timestamp) {
    // focused_ starts true, so a focus event that merely confirms the initial focus is dropped
    // here and leaves focusGainedAt_ at 0.
    if (focused == focused_) return;
    focused_ = focused;
    if (focused) focusGainedAt_ = timestamp;
    world_.GetSystem<Input>().FeedFocus(focused);
}

// Tells a press that activates the window from one meant for the game. Without focus every press
// counts as activating; with it, one up to 250 ms after the gain does: focus at 5000 makes a press
// at 5200 focusing and one at 5300 play.
bool WindowEvents::IsFocusingPress(Uint32 timestamp) const {
    if (!focused_) return true;
    // Zero means that no gain has been recorded, so the first click in a window that has had focus
    // from the start is not swallowed. The unsigned subtraction stays right when SDL's millisecond
    // counter wraps.
    return focusGainedAt_ != 0 && timestamp - focusGainedAt_ <= kFocusClickMs;
}

// Takes a device index, valid for opening; the later removal event carries an instance id instead,
// which is why CloseController searches by that.
void WindowEvents::OpenController(int index) {
    if (!SDL_IsGameController(index)) return;
    SDL_GameController* c = SDL_GameControllerOpen(index);
    if (!c) return;
    controllers_.push_back(c);
    world_.log().Info(std::string("Window: gamepad connected: ") +
                      (SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?"));
    // The phone's vibration becomes the gamepad's rumble.
    world_.device().SetRumbleHook([this](Buzz kind) {
        // The list is looked up when the buzz happens, so the rumble goes to the gamepad connected
        // longest among those still attached.
        if (controllers_.empty()) return;
        // SDL's strength runs to 0xFFFF, so a selection tick is about 19% for 30 ms, and the other
        // kinds are about 75% for 120 or 400 ms. Both motors get the same value.
        Uint16 strength = kind == Buzz::HapticSelection ? 0x3000 : 0xC000;
        Uint32 ms = kind == Buzz::HapticSelection ? 30 : kind == Buzz::HapticVibration ? 120 : 400;
        SDL_GameControllerRumble(controllers_.front(), strength, strength, ms);
    });
}

void WindowEvents::CloseController(SDL_JoystickID id) {
    for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) != id) continue;
        SDL_GameControllerClose(*it);
        // Erasing invalidates the iterator, so the function must return without advancing the
        // loop.
        controllers_.erase(it);
        if (controllers_.empty()) world_.device().SetRumbleHook(nullptr);
        return;
    }
}

// Size, close and the life-cycle states of the window itself.
void WindowEvents::HandleWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_CLOSE:
            closed_ = true;
            world_.Quit();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED: {
            // The event carries window units; they stand in for the pixel size when no drawable
            // query is set, which is right at a scale of 1.
            int dw = w.data1, dh = w.data2;
            if (drawableQuery_) drawableQuery_(dw, dh);
            SetSizes(w.data1, w.data2, dw, dh);
            break;
        }
        case SDL_WINDOWEVENT_MINIMIZED: minimized_ = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            minimized_ = false;
            hidden_ = false;
            break;
        case SDL_WINDOWEVENT_HIDDEN: hidden_ = true; break;
        case SDL_WINDOWEVENT_SHOWN: hidden_ = false; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: FocusChanged(false, w.timestamp); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: FocusChanged(true, w.timestamp); break;
        default: break;
    }
    // Runs after every window event, whatever its kind; UpdateAppState returns early when the
    // state has not moved.
    UpdateAppState();
}

// Mouse and finger share one pointer: whichever goes down first owns it until its release, and the
// other's press is ignored meanwhile. SDL's mouse events synthesised from touch are skipped, or
// each touch would be fed twice.
bool WindowEvents::Handle(const SDL_Event& e) {
    Input& input = world_.GetSystem<Input>();
    switch (e.type) {
        case SDL_QUIT:
            closed_ = true;
            world_.Quit();
            break;
        case SDL_WINDOWEVENT: HandleWindowEvent(e.window); break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || fingerActive_) break;
            // Its release and drag are dropped with it, since mouseDown_ stays false.
            if (IsFocusingPress(e.button.timestamp)) break;
            mouseDown_ = true;
            FeedPointer(static_cast<int>(PointerKind::Down), float(e.button.x), float(e.button.y));
            break;
        case SDL_MOUSEBUTTONUP:
            // A release counts only if its press was accepted, so the game gets no Up without a
            // Down.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
            mouseDown_ = false;
            FeedPointer(static_cast<int>(PointerKind::Up), float(e.button.x), float(e.button.y));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
            FeedPointer(static_cast<int>(PointerKind::Move), float(e.motion.x), float(e.motion.y));
            break;
        case SDL_FINGERDOWN:
            if (fingerActive_ || mouseDown_) break;
            fingerActive_ = true;
            finger_ = e.tfinger.fingerId;
            // SDL gives finger positions as fractions of the window, so they are turned into
            // window units first and FeedPointer then scales them to pixels.
            FeedPointer(static_cast<int>(PointerKind::Down), e.tfinger.x * windowW_, e.tfinger.y * windowH_);
            break;
        case SDL_FINGERMOTION:
            // Other fingers are ignored until the one that started the touch lifts.
            if (!fingerActive_ || e.tfinger.fingerId != finger_) break;
            FeedPointer(static_cast<int>(PointerKind::Move), e.tfinger.x * windowW_, e.tfinger.y * windowH_);
            break;
        case SDL_FINGERUP:
            if (!fingerActive_ || e.tfinger.fingerId != finger_) break;
            fingerActive_ = false;
            FeedPointer(static_cast<int>(PointerKind::Up), e.tfinger.x * windowW_, e.tfinger.y * windowH_);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeat is dropped, so a held key gives one down and one up.
            if (e.key.repeat) break;
            const char* name = SDL_GetKeyName(e.key.keysym.sym);
            // SDL returns an empty name for a key it cannot name, and such keys are not fed.
            if (name && *name) input.FeedKey(name, e.type == SDL_KEYDOWN);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: OpenController(e.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: CloseController(e.cdevice.which); break;
        case SDL_CONTROLLERAXISMOTION: {
            float v = e.caxis.value / 32767.0f;
            if (std::fabs(v) < 0.15f) v = 0;  // dead zone: a resting stick never steers
            // SDL's axis goes down to -32768, which divides to slightly below -1.
            v = Clamp(v, -1, 1);
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) input.FeedAxis("Horizontal", v);
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) input.FeedAxis("Vertical", -v);
            break;
        }
        // Buttons are fed under key names, so the game handles them like the keyboard; unmapped
        // buttons leave key null and are ignored.
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const char* key = nullptr;
            switch (e.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_DPAD_LEFT: key = "Left"; break;
                case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: key = "Right"; break;
                case SDL_CONTROLLER_BUTTON_DPAD_UP: key = "Up"; break;
                case SDL_CONTROLLER_BUTTON_DPAD_DOWN: key = "Down"; break;
                case SDL_CONTROLLER_BUTTON_A: key = "Return"; break;
                case SDL_CONTROLLER_BUTTON_BACK: key = "Escape"; break;
                default: break;
            }
            if (key) input.FeedKey(key, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
        default: break;
    }
    return !closed_;
}

// ---- window

void FitWindowToDisplay(int& width, int& height, int usableW, int usableH) {
    // Without a usable size on both sides there is nothing to scale by, so the wanted size stays
    // as it is.
    if (width <= 0 || height <= 0 || usableW <= 0 || usableH <= 0) return;
    // The window manager adds a title bar and borders outside the client area.
    constexpr int kDecorationH = 48, kDecorationW = 16;
    const double roomW = std::max(1, usableW - kDecorationW), roomH = std::max(1, usableH - kDecorationH);
    // The tighter side sets one scale for both, and the 1.0 prevents enlarging. For 540x960 on a
    // usable 1366x768 the room is 1350x720, the scale is min(1, 2.5, 0.75) = 0.75 and the window
    // becomes 405x720.
    const double scale = std::min({1.0, roomW / width, roomH / height});
    if (scale >= 1.0) return;
    width = std::max(1, static_cast<int>(std::floor(width * scale)));
    height = std::max(1, static_cast<int>(std::floor(height * scale)));
}

Window::Window(World& world) : world_(world), events_(world) {}

Window::~Window() { Close(); }

bool Window::Open(const WindowOptions& o) {
    if (window_) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        world_.log().Warning(std::string("Window: no display (") + SDL_GetError() + ")");
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // These SDL drivers initialise without a real display, so success above is not enough to know
    // that a window can be seen.
    if (!driver || std::string(driver) == "offscreen" || std::string(driver) == "dummy") {
        world_.log().Warning(std::string("Window: no display (SDL video driver ") + (driver ? driver : "none") + ")");
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    // The result is not checked: a failure here costs gamepad support, not the window.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window needs no depth or stencil of its own, because the renderer draws into an
    // off-screen buffer and copies the finished picture here.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    int width = o.width, height = o.height;
    if (SDL_Rect usable; o.fitToDisplay && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        FitWindowToDisplay(width, height, usable.w, usable.h);
        if (width != o.width || height != o.height)
            world_.log().Info("Window: " + std::to_string(o.width) + "x" + std::to_string(o.height) +
                              " does not fit the display; opened at " + std::to_string(width) + "x" +
                              std::to_string(height));
    }
    window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_) context_ = SDL_GL_CreateContext(window_);
    if (!window_ || !context_) {
        world_.log().Warning(std::string("Window: cannot open an OpenGL 3.3 window (") + SDL_GetError() + ")");
        Close();
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    // True only if vsync was both wanted and accepted by the driver; otherwise RunWindowLoop paces
    // itself by sleeping.
    vsync_ = o.vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!o.vsync) SDL_GL_SetSwapInterval(0);

    int ww, wh, dw, dh;
    // Sizes are read back, since the window manager may grant another size and HiDPI makes the
    // drawable larger than the window.
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    events_.SetSizes(ww, wh, dw, dh);
    events_.SetDrawableQuery([this](int& w, int& h) { SDL_GL_GetDrawableSize(window_, &w, &h); });
    SDL_Window* win = window_;
    SDL_GLContext ctx = context_;
    // The renderer's callbacks hold copies of the handles, not this object, and the context is
    // switched only when another one is current.
    bool ok = world_.GetSystem<Renderer>().InitWithCurrentContext(
        [win, ctx] { return SDL_GL_GetCurrentContext() == ctx || SDL_GL_MakeCurrent(win, ctx) == 0; },
        [win](int& w, int& h) { SDL_GL_GetDrawableSize(win, &w, &h); });
    if (!ok) {
        Close();
        return false;
    }
    world_.log().Info("Window: " + std::to_string(dw) + "x" + std::to_string(dh) + (vsync_ ? ", vsync" : ", no vsync"));
    return true;
}

void Window::Close() {
    // Makes a second call harmless, as when the destructor follows an explicit Close.
    if (!window_ && !context_) return;
    // The renderer's GPU objects live in this context: free them while it exists.
    if (auto* r = world_.FindSystem<Renderer>(); r && !r->headless()) r->Shutdown();
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
}

bool Window::PollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) events_.Handle(e);
    return !events_.closed();
}

void Window::Swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

int RunWindowLoop(World& world, Window& window, const LoopOptions& options) {
    using Clock = std::chrono::steady_clock;
    const double pace = 1.0 / 60.0;
    int frames = 0;
    auto last = Clock::now();
    while (!world.quitRequested()) {
        auto start = Clock::now();
        // Checked again because an event just handled may have asked the World to quit, and no
        // further frame should run then.
        if (!window.PollEvents() || world.quitRequested()) break;
        double dt =
            options.fixedDeltaTime > 0 ? options.fixedDeltaTime : std::chrono::duration<double>(start - last).count();
        last = start;
        // A long stall (a dragged window, a breakpoint) must not turn into one giant step.
        if (dt <= 0) dt = pace;
        // After a stall of 3 seconds the game therefore advances by 0.25.
        dt = std::min(dt, 0.25);
        world.Frame(dt);
        ++frames;
        bool lastFrame = options.maxFrames > 0 && frames >= options.maxFrames;
        if (lastFrame && !options.screenshotPath.empty())
            if (auto* r = world.FindSystem<Renderer>()) r->SaveScreenshot(options.screenshotPath);
        window.Swap();
        if (lastFrame) break;
        // Without vsync (or while hidden, when swaps return at once) keep to about 60 a second.
        if (!window.vsync() || world.appState() == 0) {
            // The deadline counts from the frame's start, so work is included: a 5 ms frame sleeps
            // about 11.7 ms, and one longer than 16.7 ms does not sleep.
            auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pace));
            std::this_thread::sleep_until(due);
        }
    }
    // Every way out of the loop passes here, so preferences are flushed after a close, a quit or
    // the frame limit alike.
    world.prefs().Flush();
    return frames;
}

}  // namespace engine
