// The UI library's types for a World's registry (with the render library's, which it draws with).
#pragma once
#include "engine/core/TypeRegistry.h"

namespace engine {

void RegisterUiTypes(TypeRegistry& types);

}  // namespace engine
