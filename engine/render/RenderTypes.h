// The render library's types for a World's registry: mesh renderers, lights, holes, cameras and
// the texture, render texture, sprite and material loaders.
#pragma once
#include "engine/core/TypeRegistry.h"

namespace engine {

void RegisterRenderTypes(TypeRegistry& types);

}  // namespace engine
