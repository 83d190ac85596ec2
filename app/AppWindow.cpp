// The executable's window and picture side: windowed play, off-screen rendering for headless
// screenshots.
#include <cmath>

#include "app/AppRun.h"
#include "engine/core/World.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"

namespace sinkhole_app {

bool RunWindowed(engine::World& world, const Options& o, int& exitCode) {
    engine::Window window(world);
    engine::WindowOptions wo;
    if (o.screenGiven) {
        wo.width = o.width;
        wo.height = o.height;
    }
    if (!window.Open(wo)) return false;
    engine::LoopOptions lo;
    if (o.frames >= 0) lo.maxFrames = static_cast<int>(o.frames);
    else if (o.seconds >= 0) lo.maxFrames = static_cast<int>(std::ceil(o.seconds / o.dt - 1e-9));
    // Bounded runs and the autopilot's step fixed frames, so they replay the same game.
    if (lo.maxFrames > 0 || o.autopilot) lo.fixedDeltaTime = o.dt;
    lo.screenshotPath = o.screenshot;
    engine::RunWindowLoop(world, window, lo);
    exitCode = 0;
    return true;
}

bool PrepareHeadlessRendering(engine::World& world) {
    return world.GetSystem<engine::Renderer>().InitHeadless(world.screenWidth(), world.screenHeight());
}

bool SaveHeadlessScreenshot(engine::World& world, const std::string& path) {
    auto* r = world.FindSystem<engine::Renderer>();
    if (!r || !r->ready()) {
        world.log().Error("no off-screen renderer: screenshot " + path + " not written");
        return false;
    }
    return r->SaveScreenshot(path);
}

}  // namespace sinkhole_app
