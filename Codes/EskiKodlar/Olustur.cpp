#include "Olustur.h"

#include "engine/core/World.h"
