// Bodies at rest are held as static shapes until something reaches them: these pin that what
// code and call-backs see is what a sleeping dynamic body gives (enters, leaves, velocities,
// sleeping state, being woken and pushed).
#include <gtest/gtest.h>

#include "PhysicsFixture.h"

using namespace physics_test;

namespace {

// Lets boxes come to rest, disturbs them in one particular way, and checks that they react as
// sleeping dynamic bodies would. A test first builds its scene, then calls Settle, which steps the
// world until restingBodyCount reaches the expected number. Only then does it move a trigger, drop
// or push a body, or touch the rigid body from code. Rest positions are read after Settle, since
// later checks measure movement from them.
struct Resting : PhysicsFixture {
    // A box on the floor, run until every body is asleep and held at rest.
    SceneObject& RestingBox(const std::string& name, Vec3 pos) {
        // Just creates the body; the caller still has to run Settle before treating it as resting.
        SceneObject& b = Body(name, pos);
        return b;
    }
    void Settle(int dynamicBodies = 1) {
        // Steps one at a time and stops as soon as enough bodies are held, giving up after 400.
        // Triggers without a body and kinematic bodies are not part of the count.
        for (int i = 0; i < 400 && physics().restingBodyCount() < dynamicBodies; ++i) Steps(1);
        // An ASSERT in a helper returns from the helper alone, so the calling test carries on
        // after a failure here.
        ASSERT_EQ(physics().restingBodyCount(), dynamicBodies) << "bodies never came to rest";
    }
};

TEST_F(Resting, MovingTriggerEntersAndLeavesARestingBodyWithoutWakingIt) {
    Floor();
    SceneObject& box = RestingBox("Box", {0, 0.5f, 0});
    // Spans heights 0.2 to 2.2: low enough to overlap the box, whose top is at 1, yet clear of the
    // floor, so no floor events mix into the expected list.
    SceneObject& zone = Trigger("Zone", {-6, 1.2f, 0}, {2, 2, 2});
    Record(zone);
    Record(box);
    Settle();
    Vec3 rest = box.transform().position();
    for (int i = 0; i <= 60; ++i) {
        // Sweeps from x -6 to 6 in moves of 0.2. The half widths add up to 1 + 0.5, so the two
        // overlap while the zone is within 1.5 of the box.
        zone.transform().setPosition({-6 + i * 0.2f, 1.2f, 0});
        Steps(1);
    }
    std::vector<std::string> want{"Zone enter Box", "Box enter Zone", "Zone leave Box", "Box leave Zone"};
    EXPECT_EQ(Transitions(), want);
    auto& rb = *box.GetComponent<RigidBody>();
    EXPECT_TRUE(rb.IsSleeping());
    // However the body is held while resting, code must still see it as a dynamic one.
    EXPECT_FALSE(rb.isKinematic());
    EXPECT_EQ(rb.velocity(), Vec3{});
    // Compared exactly, without a tolerance: the passing trigger must not nudge the box at all.
    EXPECT_EQ(box.transform().position(), rest);
}

TEST_F(Resting, TriggerThatStopsOverARestingBodyKeepsReportingStays) {
    Floor();
    RestingBox("Box", {0, 0.5f, 0});
    SceneObject& zone = Trigger("Zone", {-4, 0.5f, 0}, {2, 2, 2});
    Record(zone);
    Settle();
    for (int i = 0; i <= 20; ++i) {
        zone.transform().setPosition({-4 + i * 0.2f, 0.5f, 0});
        Steps(1);
    }
    // Drops what was recorded on the way in, so the 30 steps below must give exactly 30 stays.
    events.clear();
    Steps(30);
    EXPECT_EQ(CountOf("Zone stay Box"), 30u);
    EXPECT_EQ(physics().restingBodyCount(), 1);
}

TEST_F(Resting, FallingNeighbourWakesAndPushesARestingBody) {
    Floor();
    SceneObject& below = RestingBox("Below", {0, 0.5f, 0});
    Settle();
    Vec3 rest = below.transform().position();
    // Off centre by 0.6 and tilted by 30 degrees, so it strikes with an edge and shoves the box
    // instead of landing flat on top.
    SceneObject& falling = Body("Falling", {0.6f, 3, 0});
    falling.transform().setRotation(Quat::Euler(0, 0, 30));
    bool woke = false;
    for (int i = 0; i < 100; ++i) {
        Steps(1);
        // Remembers any waking moment, because the box may be asleep again by the end of the loop.
        woke = woke || !below.GetComponent<RigidBody>()->IsSleeping();
    }
    EXPECT_TRUE(woke);
    EXPECT_GT((below.transform().position() - rest).Length(), 1e-3f);
}

// Code touching a resting body's rigid body acts at once, as on any sleeping body.
struct Touch {
    const char* name;
    // A plain function pointer; the lambdas in the table convert to it because they capture
    // nothing.
    void (*touch)(RigidBody&);
    bool moves;
};
class TouchedWhileResting : public Resting, public ::testing::WithParamInterface<Touch> {};

TEST_P(TouchedWhileResting, ActsLikeOnASleepingBody) {
    Floor();
    SceneObject& box = RestingBox("Box", {0, 0.5f, 0});
    Settle();
    auto& rb = *box.GetComponent<RigidBody>();
    EXPECT_TRUE(rb.IsSleeping());
    EXPECT_EQ(rb.velocity(), Vec3{});
    Vec3 rest = box.transform().position();
    GetParam().touch(rb);
    // Checked before any step runs: the touch itself must wake the body.
    EXPECT_FALSE(rb.IsSleeping());
    Steps(5);
    // Comparing with the flag tests both ways: a push must move the box by more than 0.05, and a
    // mere wake-up must not.
    EXPECT_EQ((box.transform().position() - rest).Length() > 0.05f, GetParam().moves);
}

INSTANTIATE_TEST_SUITE_P(Touches, TouchedWhileResting,
                         ::testing::Values(Touch{"SetVelocity",
                                                 [](RigidBody& b) {
                                                     b.setVelocity({3, 0, 0});
                                                 },
                                                 true},
                                           Touch{"Impulse",
                                                 [](RigidBody& b) {
                                                     b.AddForce({0, 0, 4}, ForceMode::Impulse);
                                                 },
                                                 true},
                                           Touch{"AngularVelocity",
                                                 [](RigidBody& b) {
                                                     // Setting a zero spin still counts as a touch: it
                                                     // wakes the body although nothing moves.
                                                     b.setAngularVelocity({0, 0, 0});
                                                 },
                                                 false},
                                           Touch{"WakeUp", [](RigidBody& b) { b.WakeUp(); }, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Resting, KinematicBodyPushesARestingBody) {
    Floor();
    SceneObject& box = RestingBox("Box", {0, 0.5f, 0});
    SceneObject& pusher = Body("Pusher", {-3, 0.5f, 0}, 0, true);
    Settle();
    Vec3 rest = box.transform().position();
    auto& rb = *pusher.GetComponent<RigidBody>();
    for (int i = 0; i < 60; ++i) {
        // The pusher goes from -3 to -0.05. Both boxes are one unit wide, so they meet when its
        // centre reaches -1, and the rest of the way must push the box along.
        rb.MovePosition({-3 + i * 0.05f, 0.5f, 0});
        Steps(1);
    }
    EXPECT_GT(box.transform().position().x - rest.x, 0.3f);
}

TEST_F(Resting, TeleportedRestingBodyFallsFromItsNewPlace) {
    Floor();
    SceneObject& box = RestingBox("Box", {0, 0.5f, 0});
    Settle();
    // A body still held in place would either stay up at height 3 or return to x 0; landing at x 2
    // shows it was released at its new place.
    box.transform().setPosition({2, 3, 0});
    Steps(60);
    EXPECT_NEAR(box.transform().position().y, 0.5f, 0.05f);
    EXPECT_NEAR(box.transform().position().x, 2, 0.05f);
}

// Resting bodies drop their pairs with the floor: one woken by code must find it again.
TEST_F(Resting, WokenByCodeStaysOnItsFloor) {
    Floor();
    SceneObject& box = RestingBox("Box", {0, 0.5f, 0});
    Settle();
    Vec3 rest = box.transform().position();
    box.GetComponent<RigidBody>()->WakeUp();
    // Without its contact with the floor the box would sink during these steps, well past the 0.02
    // allowed below.
    Steps(60);
    EXPECT_NEAR(box.transform().position().y, rest.y, 0.02f);
}

// Gravity set while a body rests is the gravity it falls by once woken.
TEST_F(Resting, WokenBodyFeelsTheGravitySetWhileItRested) {
    Floor();
    SceneObject& box = RestingBox("Box", {0, 0.5f, 0});
    Settle();
    Vec3 rest = box.transform().position();
    // Points upwards, so the outcome is unmistakable: under the old gravity the woken box would
    // stay on the floor, under the new one it rises.
    physics().setGravity({0, 9.81f, 0});
    box.GetComponent<RigidBody>()->WakeUp();
    Steps(30);
    EXPECT_GT(box.transform().position().y - rest.y, 1.0f);
}

}  // namespace
