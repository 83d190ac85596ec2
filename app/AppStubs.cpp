// Pieces of the executable that depend on optional parts of the tree; replaced as those land.
#include "app/AppRun.h"
#include "engine/core/World.h"

namespace sinkhole_app {

bool RunWindowed(engine::World&, const Options&, int&) { return false; }
bool SaveHeadlessScreenshot(engine::World& world, const std::string& path) {
    world.log().Error("screenshots need the renderer, which this build lacks: " + path);
    return false;
}
bool PrepareHeadlessRendering(engine::World&) { return false; }
bool BakeLayoutCommand(engine::World&, const std::string&, std::string& error) {
    error = "this build has no layout tool";
    return false;
}

}  // namespace sinkhole_app
