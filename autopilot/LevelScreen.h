// What a level's screen shows a player, read from the scene: the hole (place, size label), the
// objects in view with their picture and width, the target cards, the countdown label, and the
// result panels. Used by the autopilot and by the level sweep to judge a run. Read-only.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"

namespace engine {
class World;
}

namespace autopilot {

struct Card {
    std::string picture;
    int count = 0;
};

struct SeenObject {
    engine::Ref<engine::SceneObject> object;
    engine::Vec3 position;
    float width = 0;
    std::string picture;
};

enum class Outcome { Playing, Won, Lost };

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
    // Seconds on the countdown label ("01:15" is 75); nullopt when there is none.
    std::optional<int> TimerSeconds() const;
    // Swallowable objects (tagged so) inside the camera's view and not already in the hole.
    std::vector<SeenObject> VisibleObjects() const;
    // Gone from the floor as a player sees it: removed, fallen into the hole or below the floor.
    bool OutOfPlay(const engine::Ref<engine::SceneObject>& object) const;
    // The play area's floor boxes (x0, z0, x1, z1), as the floor shows them.
    std::vector<engine::Vec4> Floor() const;
    // A power-up button's remaining count, or -1 when the button is not there.
    int PowerUpCount(const std::string& path) const;

    Outcome Result() const;
    int Stars() const;                            // 1 to 3 once won, else 0
    std::optional<int> SecondsLeftAtWin() const;  // the win panel's copy of the time

private:
    engine::World& world_;
};

// "mm:ss" to seconds; nullopt for anything else.
std::optional<int> ParseClock(const std::string& text);

}  // namespace autopilot
