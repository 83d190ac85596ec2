// The designers' layout bake behind `sinkhole --bake-layout SCENE`.
#include "Codes/layout/DaireselDiziciBake.h"
#include "app/AppRun.h"
#include "engine/core/World.h"

namespace sinkhole_app {

bool BakeLayoutCommand(engine::World& world, const std::string& scenePath, std::string& error) {
    return BakeLayout(world, scenePath, &error);
}

}  // namespace sinkhole_app
