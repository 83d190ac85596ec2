// The renderer's demo: the code-built level of DemoScene.h in a window (SDL, vsync) or, with
// --headless or no display, off-screen. --screenshot FILE --frames N saves the last frame.
// Shows the calls an application makes; it is not the game.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "DemoScene.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Window.h"

using namespace engine;

namespace {

// Sinks the falling things and refreshes the UI every frame.
class DemoMotion : public Behaviour {
public:
    static constexpr const char* kTypeName = "DemoMotion";
    const char* TypeName() const override { return kTypeName; }
    void OnUpdate() override {
        float t = static_cast<float>(time().time());
        // The lookup is by tag, while BuildLevel sets only the name. main copies the one to the
        // other before the first frame.
        for (SceneObject* o : world().FindAllWithTag("Falling")) {
            Vec3 p = o->transform().position();
            p.y -= 0.9f * time().deltaTime();
            // A thing that has sunk below -3.5 starts again just above the floor. At 0.9 units a
            // second the 3.7 units from 0.2 down take about 4.1 seconds.
            if (p.y < -3.5f) p.y = 0.2f;
            o->transform().setPosition(p);
            o->transform().Rotate({40 * time().deltaTime(), 25 * time().deltaTime(), 0});
        }
        // BuildUi clears the list first, so calling it every frame doesn't pile up quads. The sine
        // is mapped to 0..1 for the fill bar and repeats about every 9 seconds.
        if (auto* r = world().FindSystem<Renderer>())
            demo::BuildUi(r->ui2d(), float(world().screenWidth()), float(world().screenHeight()),
                          0.5f + 0.5f * std::sin(t * 0.7f));
    }
};

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    std::string shot;
    int frames = 0, w = 720, h = 1280, objects = 600;
    // An option that takes a value uses up the next argument through ++i. If it comes last with no
    // value, the bounds check fails and it is ignored, as unknown options are.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless") headless = true;
        else if (a == "--screenshot" && i + 1 < argc) shot = argv[++i];
        else if (a == "--frames" && i + 1 < argc) frames = std::atoi(argv[++i]);
        else if (a == "--objects" && i + 1 < argc) objects = std::atoi(argv[++i]);
        else if (a == "--size" && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &w, &h);
    }
    // A screenshot without a frame count means one frame; otherwise an off-screen run would go
    // through its default 600 before saving.
    if (!shot.empty() && frames <= 0) frames = 1;

    WorldOptions o;
    o.types = {engine::RegisterRenderTypes};
    o.dataDir = (std::filesystem::temp_directory_path() / "sinkhole-render-demo").string();
    o.screenWidth = w;
    o.screenHeight = h;
    World world(o);
    Window window(world);
    bool windowed = false;
    if (!headless) {
        WindowOptions wo;
        wo.title = "sinkhole render demo";
        wo.width = w;
        wo.height = h;
        windowed = window.Open(wo);
        if (!windowed) world.log().Warning("No display: running headless instead");
    }
    // InitHeadless is called only when there is no window, either by request or because opening
    // one failed. If it fails too, the world still runs its frames.
    if (!windowed && !world.GetSystem<Renderer>().InitHeadless(w, h)) world.log().Warning("Running without pictures");

    demo::BuildLevel(world, objects);
    for (SceneObject* r : world.AllRoots())
        if (r->name() == "Falling") r->setTag("Falling");
    world.CreateObject("Demo")->AddComponent<DemoMotion>();

    auto t0 = std::chrono::steady_clock::now();
    int ran = 0;
    if (windowed) {
        LoopOptions lo;
        lo.maxFrames = frames;
        lo.screenshotPath = shot;
        ran = RunWindowLoop(world, window, lo);
    } else {
        int n = frames > 0 ? frames : 600;
        // The step is fixed, so 600 frames are 10 seconds of game time however fast they run. A
        // quit request ends the loop early, and ran keeps the true count for the report.
        for (; ran < n && !world.quitRequested(); ++ran) world.Frame(1.0 / 60);
        // The window loop was given the path itself, so only the off-screen run saves here, and
        // only if the renderer came up.
        if (!shot.empty())
            if (auto* r = world.FindSystem<Renderer>(); r && r->ready()) r->SaveScreenshot(shot);
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%d frames in %.2f s: %.1f frames a second (%s)\n", ran, secs, secs > 0 ? ran / secs : 0.0,
                windowed ? (window.vsync() ? "window, vsync" : "window") : "off-screen");
    return 0;
}
