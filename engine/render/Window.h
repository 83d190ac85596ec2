// The desktop window: SDL2 with an OpenGL 3.3 core context that the Renderer draws through,
// the SDL event translation into the World (pointer, keys, gamepad axes and rumble, resizing,
// background / foreground, closing), and the frame loop with vsync or a fixed pace. One window
// per World; no full-screen switching, no multi-touch beyond the primary finger.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>

#include "engine/core/World.h"

namespace engine {

// Turns SDL events into World input and state; needs no display, so tests drive it directly.
// Minimised or hidden is the background (game time held); losing the focus alone is not, it is
// only told to Input so a level can pause behind its panel.
class WindowEvents {
public:
    explicit WindowEvents(World& world);
    ~WindowEvents();
    // Window size in SDL's coordinates and the drawable size in pixels (they differ on HiDPI).
    void SetSizes(int windowW, int windowH, int drawableW, int drawableH);
    // Returns false once the window was asked to close.
    bool Handle(const SDL_Event& e);
    bool closed() const { return closed_; }
    // Queried when the window changes size: the drawable size in pixels.
    void SetDrawableQuery(std::function<void(int&, int&)> q) { drawableQuery_ = std::move(q); }

private:
    void FeedPointer(int kind, float x, float y);
    void UpdateAppState();
    void HandleWindowEvent(const SDL_WindowEvent& w);
    void FocusChanged(bool focused, Uint32 timestamp);
    // A press that only brings the window to the front must not reach the game or an advert.
    bool IsFocusingPress(Uint32 timestamp) const;
    void OpenController(int index);
    void CloseController(SDL_JoystickID id);

    World& world_;
    bool closed_ = false;
    bool minimized_ = false, hidden_ = false, focused_ = true;
    Uint32 focusGainedAt_ = 0;
    bool pauseHeld_ = false;  // game time is held while minimised or hidden
    int raised_ = 1;
    int windowW_ = 1, windowH_ = 1, drawableW_ = 1, drawableH_ = 1;
    bool mouseDown_ = false;
    bool fingerActive_ = false;
    SDL_FingerID finger_ = 0;
    std::vector<SDL_GameController*> controllers_;
    std::function<void(int&, int&)> drawableQuery_;
};

struct WindowOptions {
    std::string title = "sinkhole";
    int width = 540;
    int height = 960;
    bool vsync = true;
    bool fitToDisplay = true;  // shrink (keeping the aspect) to fit the display's usable area
};

// The window size for a wanted size on a display area of usableW x usableH: the wanted size
// when it fits with room for a title bar, else scaled down keeping its aspect (never below 1).
void FitWindowToDisplay(int& width, int& height, int usableW, int usableH);

class Window {
public:
    explicit Window(World& world);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window and its GL context and starts the World's Renderer on it; false with
    // one log line when there is no display or no OpenGL 3.3 (the caller runs headless then).
    bool Open(const WindowOptions& options = {});
    void Close();
    bool isOpen() const { return window_ != nullptr; }
    bool vsync() const { return vsync_; }

    // Handles every pending SDL event; false once the window was closed.
    bool PollEvents();
    void Swap();
    WindowEvents& events() { return events_; }
    SDL_Window* sdlWindow() const { return window_; }

private:
    World& world_;
    WindowEvents events_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool vsync_ = false;
};

struct LoopOptions {
    int maxFrames = 0;           // 0: until the window closes or the World quits
    double fixedDeltaTime = 0;   // > 0: every frame advances this much (reproducible runs)
    std::string screenshotPath;  // saved after the last frame when maxFrames > 0
};

// Runs frames until the window closes or the World asks to quit: events, World::Frame (which
// draws), swap; paced by vsync, or by sleeping to 60 frames a second without it. Flushes the
// preference store at the end. Returns the number of frames run.
int RunWindowLoop(World& world, Window& window, const LoopOptions& options = {});

}  // namespace engine
