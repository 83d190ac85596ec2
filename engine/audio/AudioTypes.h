// The audio library's types for a World's registry: sources, the listener and the clip loader.
#pragma once
#include "engine/core/TypeRegistry.h"

namespace engine {

void RegisterAudioTypes(TypeRegistry& types);

}  // namespace engine
