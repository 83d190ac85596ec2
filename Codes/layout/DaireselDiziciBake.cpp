// Layout bake for designers: the copies DaireselDizici tools build are written into the scene file.
#include "Codes/layout/DaireselDiziciBake.h"

#include "Codes/layout/DaireselDizici.h"
#include "engine/core/SceneBake.h"

bool BakeLayout(engine::World& world, const std::string& scenePath, std::string* error) {
    return engine::BakeToolChildren(world, scenePath, DaireselDizici::kTypeName, error);
}
