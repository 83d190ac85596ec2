// The renderer: an engine System that draws every enabled camera (those with a target texture
// first, then the screen ones, each group by depth) and then the UI's DrawList2D, at the Render
// hook of the frame. It owns an OpenGL 3.3 core context: an EGL surfaceless one for headless
// runs, or the window's. The screen is always drawn into an off-screen buffer first (copied to
// the window when there is one), so a capture reads exactly what was shown. A World without a
// Renderer, or with one that failed to start, runs the same minus the pictures.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/World.h"
#include "engine/platform/Image.h"
#include "engine/render/DrawList2D.h"

namespace engine {

class Camera;
class RenderTexture;
class Font;

struct RenderStats {
    int drawCalls = 0;
    int instances = 0;      // mesh instances drawn (after culling)
    int64_t triangles = 0;  // over all draws
    int uiQuads = 0;        // quads and glyphs
};

class Renderer : public System {
public:
    explicit Renderer(World& world);
    ~Renderer() override;
    SystemOrder order() const override { return SystemOrder::Render; }

    // Headless: an EGL surfaceless context on the default GPU (Mesa llvmpipe on these machines),
    // screen of the given size (the World's screen size is set to it). False with one log line
    // when no context can be made.
    bool InitHeadless(int width, int height);
    // Windowed: the GL context is already current (the Window made it); present() shows the
    // frame after the renderer copied it to the default framebuffer.
    bool InitWithCurrentContext(std::function<bool()> makeCurrent, std::function<void(int&, int&)> drawableSize);
    bool ready() const { return ready_; }
    // Frees every GPU object and drops the context (the window calls it before it closes).
    void Shutdown();
    bool headless() const { return headless_; }

    void Render() override;

    // What the UI fills in its layout step; drawn after the cameras. The UI rebuilds it each frame.
    DrawList2D& ui2d() { return ui2d_; }

    // Renders one camera now into its target texture (or the screen buffer when it has none).
    void RenderCamera(Camera& camera);
    // Renders a camera into a temporary w x h target and reads it back; the camera's own target
    // is left as it was. Empty image when the renderer is not ready.
    Image RenderToImage(Camera& camera, int width, int height);
    // Pixels of a render texture (first row on top).
    Image ReadPixels(RenderTexture& target);
    // The whole screen as last drawn, UI included.
    Image CaptureScreen();
    // CaptureScreen straight to a PNG file now; false with a log line on failure.
    bool SaveScreenshot(const std::string& path);
    // Saves the screen to a PNG file at the end of the next drawn frame.
    void CaptureScreenshot(const std::string& path);

    const RenderStats& stats() const { return stats_; }
    Font* font() const { return font_.get(); }
    // Draws this list instead of ui2d() (the UI system's own list, for instance).
    void SetUiSource(std::function<const DrawList2D*()> source) { uiSource_ = std::move(source); }
    // Makes this renderer's GL context current (benchmarks and tools drawing beside it).
    bool MakeCurrent();

private:
    struct Gl;         // GPU state (RenderPasses.h)
    class CameraDraw;  // one camera's passes (RenderPasses.h)
    void EnsureScreenSize();
    void DrawCamera(Camera& camera, int width, int height);
    void DrawUi(int width, int height);

    World& world_;
    bool ready_ = false;
    bool headless_ = true;
    std::unique_ptr<Gl> gl_;
    std::unique_ptr<Font> font_;
    DrawList2D ui2d_;
    RenderStats stats_;
    std::vector<std::string> pendingShots_;
    std::function<bool()> makeCurrent_;
    std::function<void(int&, int&)> drawableSize_;
    std::function<const DrawList2D*()> uiSource_;
};

}  // namespace engine
