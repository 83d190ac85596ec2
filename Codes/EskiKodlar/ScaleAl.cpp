#include "ScaleAl.h"

#include "engine/core/World.h"
