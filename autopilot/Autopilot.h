// A player for level scenes that uses only a person's inputs (the joystick's two axes, clicks on
// buttons) and what the screen shows (LevelScreen). It learns which look goes with which card
// by watching the pictures that fly out of the hole, judges what fits by the drawn widths of an
// object and of the opening, steers to the nearest object it can swallow (the cards' first),
// routes through the joins of the drawn floor's parts, keeps clear of objects too wide for the
// hole, explores when nothing wanted is in sight, gets unstuck when the hole stops moving, and
// uses the power-ups. As an engine system it runs at the end of every frame; its inputs take
// effect in the next frame. It does not press the fail panel's buttons. Idle: it does nothing at
// all (a player who never touches the screen).
#pragma once
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "autopilot/LevelScreen.h"
#include "engine/core/World.h"

namespace autopilot {

// How every autopilot run is stepped, by the level sweep and by sinkhole --autopilot alike, so the
// two play the same game: fixed frames of this much game time on a phone-sized upright screen.
// The game's own steps (the hole's move, the camera's follow) depend on the frame time.
constexpr double kFrameTime = 1.0 / 60.0;
constexpr int kScreenWidth = 540, kScreenHeight = 960;

class Autopilot : public engine::System {
public:
    explicit Autopilot(engine::World& world);
    engine::SystemOrder order() const override { return engine::SystemOrder::Default; }
    void EndFrame() override;
    void BeforeSceneUnload() override;

    void SetIdle(bool idle) { idle_ = idle; }
    bool idle() const { return idle_; }
    // Power-up clicks so far, by button name.
    const std::map<std::string, int>& clicks() const { return clicks_; }
    // The card picture learnt for each look so far.
    std::map<Look, Picture> Learnt() const;
    // Where it is steering now (the next point of its route), for traces.
    engine::Vec3 goal() const { return goal_; }

private:
    struct Known {
        engine::Ref<engine::SceneObject> object;
        engine::Vec3 position;
        float width = 0;
        Look look = 0;
        double fellAt = -1;  // when it was first seen below the floor
    };
    struct Vanished {
        double at;
        Look look;
    };
    struct Flew {
        double at;
        Picture picture;
    };
    void Decide();
    // What changed since the last look: objects gone into the hole, pictures flying, refusals.
    void Observe(double now);
    void Learn(double now);
    // The card picture this look has been seen to send, or null.
    Picture PictureOf(Look look) const;
    bool Unknown(Look look) const;
    bool Fits(const Known& k) const;
    void Steer(engine::Vec3 goal);
    // The next point on the way to goal through the floor's parts (their joins).
    engine::Vec3 Route(engine::Vec3 hole, engine::Vec3 goal) const;
    bool TooWideNear(engine::Vec3 at, float radius) const;
    // No object too wide for the hole lies across the way: touching one drops it into the
    // opening, where it is refused and plugs the hole.
    bool PathClear(engine::Vec3 from, engine::Vec3 to) const;
    void UsePowerUps(const std::vector<Card>& cards);
    bool Click(const std::string& button);
    engine::Vec3 Explore(engine::Vec3 hole);

    engine::World& world_;
    engine::Vec3 goal_;
    engine::Vec3 release_;
    bool releasePending_ = false;
    LevelScreen screen_;
    bool idle_ = false;
    double nextDecision_ = 0;
    std::vector<Known> known_;
    std::vector<engine::Vec4> floor_;
    float opening_ = 1.6f;  // the opening's real width (the drawn one, less a running grow)
    double growUntil_ = -1;
    std::vector<Vanished> vanished_;
    std::vector<Flew> flew_;
    std::vector<engine::Ref<engine::SceneObject>> picturesSeen_;
    std::map<Look, std::map<Picture, float>> votes_;
    std::map<Look, int> noPicture_;
    std::map<Look, std::pair<int, float>> refused_;  // hole level, narrowest refused width
    engine::Ref<engine::SceneObject> target_;
    double targetSince_ = 0;
    std::map<const engine::Object*, double> ignoreUntil_;
    std::vector<engine::Vec3> waypoints_;
    size_t waypoint_ = 0;
    std::deque<std::pair<double, engine::Vec3>> trail_;  // the hole's recent places
    double trailSince_ = 0;
    double escapeUntil_ = 0;
    engine::Vec3 escapeDir_;
    int startSeconds_ = -1;
    std::map<std::string, double> nextUse_;
    std::map<std::string, int> clicks_;
    double noTargetSince_ = -1;
    unsigned long long rng_ = 0x9e3779b97f4a7c15ULL;
};

}  // namespace autopilot
