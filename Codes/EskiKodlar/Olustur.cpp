#include "Olustur.h"

#include "engine/core/World.h"

ENGINE_REGISTER_COMPONENT(Olustur);
