// What a level's screen shows a player, read from what is drawn: the hole (place, drawn opening,
// size label), the objects in view with their look and drawn width, the target cards (picture
// and count), pictures flying from the hole to the cards, the drawn floor, the countdown label
// and the result panels. Nothing invisible is read: no collider, no object data, no asset name.
// Used by the autopilot and by the level sweep to judge a run. Read-only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"

namespace engine {
class World;
class Texture;
}  // namespace engine

namespace autopilot {

// A picture as the eye tells it apart: two pictures are the same when they show the same image.
using Picture = const engine::Texture*;
// How an object looks (its shapes, colours and textures): equal looks are indistinguishable.
using Look = std::uint64_t;

struct Card {
    Picture picture = nullptr;
    int count = 0;
};

struct SeenObject {
    engine::Ref<engine::SceneObject> object;
    engine::Vec3 position;  // the middle of its drawn footprint, on the floor
    float width = 0;        // the drawn footprint's narrowest width
    Look look = 0;
};

enum class Outcome { Playing, Won, Lost };

struct FlyingPicture {
    engine::Ref<engine::SceneObject> object;
    Picture picture = nullptr;
};

class LevelScreen {
public:
    explicit LevelScreen(engine::World& world) : world_(world) {}

    bool HoleFound() const;
    engine::Vec3 HolePosition() const;
    // The drawn opening's radius (it widens with the level and with the grow power-up).
    float HoleRadius() const;
    // The hole level as its label reads ("Size 3" is level 2); 0 before the label exists.
    int HoleLevel() const;
    std::vector<Card> Cards() const;
    // Pictures on screen that show a card's picture and are not the card itself.
    std::vector<FlyingPicture> FlyingPictures() const;
    // Seconds on the countdown label ("01:15" is 75); nullopt when there is none.
    std::optional<int> TimerSeconds() const;
    // Things lying on the play area (tagged so) that are drawn inside the camera's view and are
    // not already in the hole.
    std::vector<SeenObject> VisibleObjects() const;
    // Gone from sight: removed, no longer drawn, or fallen far below the floor off the edge.
    bool Gone(const engine::Ref<engine::SceneObject>& object) const;
    // Dropped below the floor into the opening (still there, as a refused object lies).
    bool InTheHole(const engine::Ref<engine::SceneObject>& object) const;
    // The play area's drawn floor pieces (x0, z0, x1, z1): flat boxes level with the hole.
    std::vector<engine::Vec4> Floor() const;
    // A power-up button's remaining count, or -1 when the button is not there.
    int PowerUpCount(const std::string& path) const;

    Outcome Result() const;
    int Stars() const;                            // 1 to 3 once won, else 0
    std::optional<int> SecondsLeftAtWin() const;  // the win panel's copy of the time

private:
    engine::World& world_;
};

// What a picture shows, as a number: equal for equal pixels, the same in every run (a texture's
// address is not), so choices that order pictures play the same game each time.
std::uint64_t PictureKey(Picture picture);

// "mm:ss" to seconds; nullopt for anything else.
std::optional<int> ParseClock(const std::string& text);

}  // namespace autopilot
