// Pieces of the executable that depend on optional parts of the tree; replaced as those land.
#include "app/AppRun.h"
#include "engine/core/World.h"

namespace sinkhole_app {

bool BakeLayoutCommand(engine::World&, const std::string&, std::string& error) {
    error = "this build has no layout tool";
    return false;
}

}  // namespace sinkhole_app
