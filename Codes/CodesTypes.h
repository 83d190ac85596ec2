// The game's and its services' types for a World's registry, with every engine library's: what
// the scenes and templates under game/ may name.
#pragma once
#include "engine/core/TypeRegistry.h"

void RegisterCodesTypes(engine::TypeRegistry& types);
