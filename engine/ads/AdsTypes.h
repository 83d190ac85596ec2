// The advertising SDK's types for a World's registry (with the UI library's types).
#pragma once
#include "engine/core/TypeRegistry.h"

namespace engine {

void RegisterAdsTypes(TypeRegistry& types);

}  // namespace engine
