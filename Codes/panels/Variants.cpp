// Registration of the menu button's panel index.
#include "Codes/panels/Variants.h"

#include "engine/core/World.h"
