// World options the render tests start from: a screen size, or a game folder of their own.
#pragma once
#include <string>

#include "engine/core/World.h"

inline engine::WorldOptions SizedOptions(int w, int h) {
    engine::WorldOptions o;
    o.screenWidth = w;
    o.screenHeight = h;
    return o;
}

inline engine::WorldOptions GameOptions(const std::string& gameDir) {
    engine::WorldOptions o;
    o.gameDir = gameDir;
    return o;
}
