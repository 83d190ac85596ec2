// The menu scene as a player meets it (filled in with the scene).
#include "MenuFixture.h"
