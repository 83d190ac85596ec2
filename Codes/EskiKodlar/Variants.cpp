// Registration of the menu button's panel index.
#include "Variants.h"

#include "engine/core/World.h"
