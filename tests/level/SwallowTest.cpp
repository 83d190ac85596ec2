#include "LevelFixture.h"
