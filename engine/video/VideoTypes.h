// The video library's types for a World's registry (with the audio and render libraries' types).
#pragma once
#include "engine/core/TypeRegistry.h"

namespace engine {

void RegisterVideoTypes(TypeRegistry& types);

}  // namespace engine
