// A player for level scenes that uses only a person's inputs (the joystick's two axes, clicks on
// buttons) and what the screen shows (LevelScreen). It steers to the nearest object it can
// swallow, preferring the cards' pictures, routes through the joins of the floor's parts, keeps
// clear of objects too wide for the hole, explores the floor when nothing wanted is in sight,
// gets unstuck when the hole stops moving, and uses the power-ups. As an engine system it
// runs at the end of every frame; its inputs take effect in the next frame. It does not press the
// fail panel's buttons. Idle: it does nothing at all (a player who never touches the screen).
#pragma once
#include <map>
#include <string>
#include <vector>

#include "autopilot/LevelScreen.h"
#include "engine/core/World.h"

namespace autopilot {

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
    // Where it is steering now (the next point of its route), for traces.
    engine::Vec3 goal() const { return goal_; }

private:
    struct Known {
        engine::Ref<engine::SceneObject> object;
        engine::Vec3 position;
        float width = 0;
        std::string picture;
    };
    void Decide();
    void Steer(engine::Vec3 goal);
    // The next point on the way to goal through the floor's parts (their joins).
    engine::Vec3 Route(engine::Vec3 hole, engine::Vec3 goal) const;
    bool TooWideNear(engine::Vec3 at, float radius) const;
    // No object too wide for the hole lies across the way: touching one drops it into the
    // opening, where it is refused and plugs the hole.
    bool PathClear(engine::Vec3 from, engine::Vec3 to) const;
    void UsePowerUps(const std::vector<Card>& cards, float opening);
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
    float opening_ = 1.6f;
    engine::Ref<engine::SceneObject> target_;
    double targetSince_ = 0;
    std::map<const engine::Object*, double> ignoreUntil_;
    std::vector<engine::Vec3> waypoints_;
    size_t waypoint_ = 0;
    engine::Vec3 lastCheckPos_;
    double lastCheckTime_ = 0;
    double escapeUntil_ = 0;
    engine::Vec3 escapeDir_;
    int startSeconds_ = -1;
    std::map<std::string, double> nextUse_;
    std::map<std::string, int> clicks_;
    double noTargetSince_ = -1;
    unsigned long long rng_ = 0x9e3779b97f4a7c15ULL;
};

}  // namespace autopilot
