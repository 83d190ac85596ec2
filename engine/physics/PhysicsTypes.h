// The physics library's types for a World's registry: colliders, rigid bodies and the
// "layerMatrix" scene setting.
#pragma once
#include <string>

#include "engine/core/TypeRegistry.h"

namespace engine {

void RegisterPhysicsTypes(TypeRegistry& types);
// A scene's "settings": {"layerMatrix": [32 masks]} replaces the matrix while the scene is loaded.
void ApplyLayerMatrixSetting(World& world, const std::string& jsonText);

}  // namespace engine
