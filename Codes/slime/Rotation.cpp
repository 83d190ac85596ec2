/*
 * Turns the object in steps scaled by frame time: rotationsPerMinute 0.5 over a 0.02 s frame gives
 * 2.4 degrees.
 */
#include "Codes/slime/Rotation.h"

#include "engine/core/World.h"

void Rotation::OnUpdate() {
    const float degrees = 240.0f * rotationsPerMinute * time().deltaTime();
    if (rotationdirection == "x") transform().Rotate({degrees, 0, 0});
    else if (rotationdirection == "y") transform().Rotate({0, degrees, 0});
    else if (rotationdirection == "z") transform().Rotate({0, 0, degrees});
}
