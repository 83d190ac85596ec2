#include "ScaleAl.h"

#include "engine/core/World.h"

ENGINE_REGISTER_COMPONENT(ScaleAl);
