// Shared pieces of the level tests: the first level loaded headless from game/ (build index 2)
// with its real physics, UI, audio and behaviours, and small helpers to steer and inspect it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Codes/level/CameraFollowWithDelay.h"
#include "Codes/level/DelikTextTakip.h"
#include "Codes/level/DelikTrigger.h"
#include "Codes/level/Hole.h"
#include "Codes/level/HoleHandler.h"
#include "Codes/level/PrefDegiskenler.h"
#include "TestWorld.h"
#include "engine/audio/Audio.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"

namespace level_test {

constexpr int kLevelScene = 2;

// The level as a player meets it.
struct Level {
    testing_support::TestWorld tw;

    // start: run the first frame (every behaviour's set-up) at once.
    explicit Level(bool start = true);
    engine::World& world() { return *tw; }
    engine::SceneObject& holeObj();
    Hole& hole();
    DelikTextTakip& takip();
    DelikTrigger& trigger();
    engine::Camera& camera();

    // Stick values as the keyboard or a gamepad would give them (the joystick falls back to them).
    void Stick(float h, float v);
    void Frames(int n) { tw.Frames(n); }
    void Seconds(double s) { tw.Seconds(s); }
    template <class Done> int RunUntil(Done&& done, int maxFrames) {
        return tw.RunUntil(std::forward<Done>(done), maxFrames);
    }

    // Swallowable objects still in the scene (anywhere in the hierarchy).
    std::vector<engine::SceneObject*> Swallowables();
    // The first swallowable object of a kind ("Kiraz", "Elma", ...), or null.
    engine::SceneObject* FirstOfKind(const std::string& kind);
    // Moves the hole (and the camera with its offset) so its centre is at (x, z).
    void PutHoleAt(float x, float z);
    // A spot of the play area with no swallowable object within `radius`.
    engine::Vec3 ClearSpot(float radius);
    // Sets the hole's level and its body's scale to match (1.2 per level), as growth would.
    void SetHoleLevel(int level);
    // Lets `o` rest at a clear spot, then brings the hole under it (offset from the hole's
    // centre by `offset`) and runs `seconds`. True when the object is gone afterwards.
    bool DropIn(engine::SceneObject& o, engine::Vec3 offset = {}, double seconds = 2.0);
    // Play records of one audio source, by its object's name.
    std::vector<engine::PlayRecord> Plays(const std::string& sourceName);
};

}  // namespace level_test
