// Trigger enter / stay / leave in 3D and 2D: once each and in order for moving triggers and
// moving bodies, on both objects, on destruction, deactivation and disabling, under the matrix.
#include <gtest/gtest.h>

#include "PhysicsFixture.h"

namespace physics_test {

// Checks the trigger messages that objects receive, as text lines of the form "self enter other".
// Record attaches a recorder to an object, and the recorders write into the fixture's shared
// events list in the order the calls arrive. Tests compare that list, or Transitions, which leaves
// out the stays, with what is expected, and CountOf counts one exact line. Recording has to start
// before the steps that matter, and several tests clear the list to look at one phase alone. The
// 2D tests follow the same path with messages ending in "2d".
const std::vector<std::string> kPassThrough = {"Zone enter Mover", "Mover enter Zone", "Zone leave Mover",
                                               "Mover leave Zone"};

// Stays of one side only ever come between its enter and its leave.
void ExpectStaysBetween(const std::vector<std::string>& events, const std::string& self, const std::string& other) {
    // Moves one way, 0 to 1 to 2, so a second enter fails because the state is no longer 0, and a
    // stay after the leave fails because it is no longer 1.
    int state = 0;  // 0 outside, 1 inside, 2 left
    int stays = 0;
    for (auto& e : events) {
        if (e == self + " enter " + other) {
            EXPECT_EQ(state, 0) << e;
            state = 1;
        }
        if (e == self + " stay " + other) {
            EXPECT_EQ(state, 1) << e;
            ++stays;
        }
        if (e == self + " leave " + other) {
            EXPECT_EQ(state, 1) << e;
            state = 2;
        }
    }
    EXPECT_EQ(state, 2);
    // More than a handful of stays proves that the pass really spent time inside, not just an
    // enter followed at once by a leave.
    EXPECT_GT(stays, 5);
}

// Says what moves and how. In the first case the zone travels and the mover stands still; in the
// last the mover travels without a rigid body.
enum class Motion { MovingTrigger, DynamicBody, KinematicBody, ColliderOnly };

struct PassCase {
    const char* name;
    Motion motion;
};

class TriggerPass : public PhysicsFixture, public ::testing::WithParamInterface<PassCase> {};

TEST_P(TriggerPass, EnterStayLeaveOnceEachOnBothSides) {
    Floor();
    Motion m = GetParam().motion;
    // Whichever side moves starts at x -6 and the other waits at 0. With 100 moves of 0.12 it ends
    // at 6, and the two overlap while their centres are less than 1 + 0.5 apart.
    SceneObject& zone = Trigger("Zone", {m == Motion::MovingTrigger ? -6.0f : 0.0f, 1, 0}, {2, 2, 2});
    SceneObject& mover = Make("Mover", {m == Motion::MovingTrigger ? 0.0f : -6.0f, 1, 0});
    mover.AddComponent<SphereCollider>().setRadius(0.5f);
    if (m != Motion::ColliderOnly && m != Motion::MovingTrigger) {
        auto& rb = mover.AddComponent<RigidBody>();
        rb.setIsKinematic(m == Motion::KinematicBody);
        // Keeps the dynamic body flying level at height 1; with gravity it would drop to the floor
        // on its way to the zone.
        rb.setUseGravity(false);
        // The dynamic body is carried by the simulation, so it gets a velocity here and is left
        // out of the moves by transform in the loop.
        if (m == Motion::DynamicBody) rb.setVelocity({6, 0, 0});
    }
    Record(zone);
    Record(mover);
    for (int i = 0; i < 100; ++i) {
        if (m == Motion::MovingTrigger) zone.transform().Translate({0.12f, 0, 0});
        else if (m != Motion::DynamicBody) mover.transform().Translate({0.12f, 0, 0});
        Steps(1);
    }
    EXPECT_EQ(Transitions(), kPassThrough);
    ExpectStaysBetween(events, "Zone", "Mover");
    ExpectStaysBetween(events, "Mover", "Zone");
    // Each step the trigger's side hears first.
    for (size_t i = 0; i + 1 < events.size(); i += 2) {
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the line begins with that name.
        EXPECT_EQ(events[i].rfind("Zone ", 0), 0u) << events[i];
        EXPECT_EQ(events[i + 1].rfind("Mover ", 0), 0u) << events[i + 1];
    }
}

INSTANTIATE_TEST_SUITE_P(Motions, TriggerPass,
                         ::testing::Values(PassCase{"MovingTrigger", Motion::MovingTrigger},
                                           PassCase{"DynamicBody", Motion::DynamicBody},
                                           PassCase{"KinematicBody", Motion::KinematicBody},
                                           PassCase{"ColliderOnly", Motion::ColliderOnly}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsFixture, EventsOfOneStepComeEntersThenStaysThenLeaves) {
    SceneObject& zone = Trigger("Zone", {0, 0, 0}, {2, 2, 2});
    Record(zone);
    SceneObject& a = Make("A", {0, 0, 0});
    a.AddComponent<BoxCollider>().setSize({0.5f, 0.5f, 0.5f});
    // Gets A's enter out of the way, so that the next step holds just the changes made below.
    Steps(2);
    events.clear();
    SceneObject& b = Make("B", {0.5f, 0, 0});
    b.AddComponent<BoxCollider>().setSize({0.5f, 0.5f, 0.5f});
    // B is added before A is taken out, and both changes reach the same step, which must report
    // the enter ahead of the leave.
    a.transform().setPosition({10, 0, 0});
    Steps(1);
    EXPECT_EQ(events, (std::vector<std::string>{"Zone enter B", "Zone leave A"}));
    events.clear();
    Steps(1);
    EXPECT_EQ(events, (std::vector<std::string>{"Zone stay B"}));
}

struct EndCase {
    const char* name;
    int how;  // 0 destroy object, 1 deactivate object, 2 disable collider, 3 destroy collider
    // Destroying or deactivating the object silences its own behaviours, so just the zone hears
    // the leave. When the collider alone goes, the object is still active and hears it too.
    bool moverHearsLeave;
};

class TriggerEnd : public PhysicsFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TriggerEnd, ColliderGoingAwayLeavesOnceAndNeverReenters) {
    Floor();
    SceneObject& zone = Trigger("Zone", {0, 1, 0}, {4, 2, 4});
    SceneObject& mover = Body("Mover", {0, 1.5f, 0});
    Record(zone);
    Record(mover);
    Steps(30);  // fallen onto the floor inside the zone, asleep soon after
    // The mover has to be inside before it is taken away, or there would be no leave to look for.
    ASSERT_EQ(CountOf("Zone enter Mover"), 1u);
    switch (GetParam().how) {
        case 0: world().Destroy(&mover); break;
        case 1: mover.SetActive(false); break;
        case 2: mover.GetComponent<BoxCollider>()->setEnabled(false); break;
        case 3: world().Destroy(mover.GetComponent<BoxCollider>()); break;
    }
    // Plenty of steps after the removal, so that a repeated leave or a new enter would have time
    // to show up in the counts.
    Steps(40);
    EXPECT_EQ(CountOf("Zone enter Mover"), 1u);
    EXPECT_EQ(CountOf("Zone leave Mover"), 1u);
    EXPECT_EQ(CountOf("Mover leave Zone"), GetParam().moverHearsLeave ? 1u : 0u);
    // The last line must not be a stay: once the collider is gone, nothing may go on reporting it
    // as inside.
    EXPECT_EQ(events.back().find("stay"), std::string::npos) << events.back();
}

INSTANTIATE_TEST_SUITE_P(Ways, TriggerEnd,
                         ::testing::Values(EndCase{"DestroyObject", 0, false}, EndCase{"Deactivate", 1, false},
                                           EndCase{"DisableCollider", 2, true}, EndCase{"DestroyCollider", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsFixture, ReactivatedColliderEntersAgainAndDeactivatedTriggerReleasesOthers) {
    Floor();
    SceneObject& zone = Trigger("Zone", {0, 1, 0}, {4, 2, 4});
    SceneObject& mover = Body("Mover", {0, 0.5f, 0});
    Record(zone);
    Record(mover);
    Steps(5);
    mover.SetActive(false);
    Steps(5);
    mover.SetActive(true);
    Steps(5);
    zone.SetActive(false);  // the magnet switched off: those inside hear a leave
    Steps(5);
    // The side that is switched off hears nothing. The mover going inactive gives the zone a
    // leave, its return gives both an enter, and the zone going inactive gives the mover a leave.
    EXPECT_EQ(Transitions(), (std::vector<std::string>{"Zone enter Mover", "Mover enter Zone", "Zone leave Mover",
                                                       "Zone enter Mover", "Mover enter Zone", "Mover leave Zone"}));
}

TEST_F(PhysicsFixture, StaticCollidersInATriggerCountAndTheMatrixFiltersPairs) {
    // The pair is switched off before either object exists, so Ghost overlaps the zone from the
    // start without being reported.
    physics().SetLayerCollision(5, 6, false);
    SceneObject& zone = Trigger("Zone", {0, 0, 0}, {4, 4, 4}, 5);
    Record(zone);
    Make("Rock", {1, 0, 0}, 0).AddComponent<BoxCollider>();       // static, no body
    Make("Ghost", {-1, 0, 0}, 6).AddComponent<SphereCollider>();  // layer ignored by the zone
    Make("Capsule", {0, 0, 1}, 0).AddComponent<CapsuleCollider>();
    Make("Drum", {0, 0, -1}, 0).AddComponent<CylinderCollider>().setRadius(0.3f);
    Steps(3);
    // The expected order of the enters is the order in which the objects were made, with Ghost
    // missing.
    EXPECT_EQ(Transitions(), (std::vector<std::string>{"Zone enter Rock", "Zone enter Capsule", "Zone enter Drum"}));
    // Allowing the pair later makes it enter at the next step.
    events.clear();
    physics().SetLayerCollision(5, 6, true);
    // Nothing has moved: Ghost was overlapping all along, so the matrix change alone must bring
    // about its enter.
    Steps(1);
    EXPECT_EQ(Transitions(), (std::vector<std::string>{"Zone enter Ghost"}));
}

// Throws out of its enter call-back, to show that one failing behaviour neither ends the step nor
// silences the others.
struct Thrower : Behaviour {
    static constexpr const char* kTypeName = "Thrower";
    const char* TypeName() const override { return kTypeName; }
    void OnTriggerEnter(Collider&) override { throw std::runtime_error("boom in trigger"); }
};

TEST_F(PhysicsFixture, ThrowingCallbackIsLoggedAndOthersStillHear) {
    SceneObject& zone = Trigger("Zone", {0, 0, 0}, {2, 2, 2});
    // Added before the recorder, so if the exception cut the round of call-backs short, the
    // recorder would miss the enter.
    zone.AddComponent<Thrower>();
    Record(zone);
    Make("Rock", {0, 0, 0}).AddComponent<BoxCollider>();
    Steps(2);
    EXPECT_TRUE(world().log().Contains("boom in trigger"));
    EXPECT_EQ(CountOf("Zone enter Rock"), 1u);
}

// Disables the collider that has just entered, which ends the pair while its enter is still being
// handed out.
struct Killer : Behaviour {
    const char* TypeName() const override { return "Killer"; }
    void OnTriggerEnter(Collider& c) override { c.setEnabled(false); }
};

TEST_F(PhysicsFixture, CallbackDisablingTheOtherSideSendsItsLeaveBeforeAnythingElse) {
    SceneObject& zone = Trigger("Zone", {0, 0, 0}, {2, 2, 2});
    // Must be added before the recorder: the expected events depend on the collider being disabled
    // before the recorder's turn comes.
    zone.AddComponent<Killer>();
    Record(zone);
    SceneObject& rock = Make("Rock", {0, 0, 0});
    rock.AddComponent<BoxCollider>();
    Record(rock);
    // Further steps follow the one in which the pair ended, so a late stay or a second leave would
    // show up as an extra line.
    Steps(3);
    // The zone's own recorder comes after the killer on the same object, so its enter is skipped
    // once the pair is gone; both sides hear the leave, nobody hears a stay.
    EXPECT_EQ(events, (std::vector<std::string>{"Zone leave Rock", "Rock leave Zone"}));
}

// ---------------------------------------------------------------- 2D

TEST_F(PhysicsFixture, ScreenTriggersReportEnterStayLeave2D) {
    SceneObject& region = Make("Region", {500, 800, 0});
    auto& box = region.AddComponent<BoxCollider2D>();
    // Covers x from 400 to 600 and y from 750 to 850, in the same units as the positions.
    box.setSize({200, 100});
    box.setIsTrigger(true);
    Record(region);
    SceneObject& sphere = Make("Sphere", {300, 800, 0});
    sphere.AddComponent<CircleCollider2D>().setRadius(20);
    Record(sphere);
    for (int i = 0; i < 40; ++i) {
        // Moves before stepping, so the first centre the physics sees is 310, not 300.
        sphere.transform().Translate({10, 0, 0});
        Steps(1);
    }
    EXPECT_EQ(Transitions(), (std::vector<std::string>{"Region enter2d Sphere", "Sphere enter2d Region",
                                                       "Region leave2d Sphere", "Sphere leave2d Region"}));
    // Centre x from 310 to 700: overlapping while 380 <= x <= 620.
    EXPECT_EQ(CountOf("Region stay2d Sphere"), 24u);

    events.clear();
    sphere.transform().setPosition({500, 800, 0});
    Steps(2);
    // Destroyed while inside: the region hears the leave, but the sphere, gone itself, does not,
    // as in 3D.
    world().Destroy(&sphere);
    Steps(2);
    EXPECT_EQ(Transitions(),
              (std::vector<std::string>{"Region enter2d Sphere", "Sphere enter2d Region", "Region leave2d Sphere"}));
}

// A World going away takes every object with it, kept ones too: no trigger call-back runs then
// (a leave would reach behaviours, and what they record into, that are going as well).
struct TeardownCase {
    const char* name;
    bool screen;  // 2D colliders on the screen, else 3D
    bool kept;    // the trigger is kept across scene loads
};

class TriggerTeardown : public PhysicsFixture, public ::testing::WithParamInterface<TeardownCase> {};

TEST_P(TriggerTeardown, WorldGoingAwaySendsNoTriggerCallbacks) {
    // Pointers, because the two branches below build the objects in different ways while the rest
    // of the test is shared.
    SceneObject* zone = nullptr;
    SceneObject* other = nullptr;
    if (GetParam().screen) {
        zone = &Make("Zone", {500, 800, 0});
        auto& box = zone->AddComponent<BoxCollider2D>();
        box.setSize({200, 100});
        box.setIsTrigger(true);
        other = &Make("Other", {500, 800, 0});
        other->AddComponent<CircleCollider2D>().setRadius(20);
    } else {
        zone = &Trigger("Zone", {0, 1, 0}, {4, 2, 4});
        // Kinematic, so it stays where it is put and remains inside the zone during the steps.
        other = &Body("Other", {0, 1, 0}, 0, true);
    }
    if (GetParam().kept) world().KeepAcrossLoads(zone);
    Record(*zone);
    Record(*other);
    Steps(3);
    // The pair must be inside at this point; otherwise the teardown would have no leave to hold
    // back and the test would pass for nothing.
    ASSERT_EQ(CountOf(GetParam().screen ? "Zone enter2d Other" : "Zone enter Other"), 1u);
    // A copy taken just before the teardown; any call-back that still ran would make the live list
    // differ from it.
    const std::vector<std::string> before = events;
    // Destroys the world while the fixture and its events list live on, so there is something left
    // to compare. The pointers zone and other must not be used after this.
    tw.world.reset();
    EXPECT_EQ(events, before);
}

// Covers both dimensions with and without keeping the trigger, since a kept object has to go with
// the world as well.
INSTANTIATE_TEST_SUITE_P(Kinds, TriggerTeardown,
                         ::testing::Values(TeardownCase{"Space", false, false}, TeardownCase{"SpaceKept", false, true},
                                           TeardownCase{"Screen", true, false}, TeardownCase{"ScreenKept", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Overlap2DCase {
    const char* name;
    bool circle;
    // Centre of the second shape; the scaled box stays at the origin.
    Vec2 pos;
    bool overlaps;
};

class Overlap2D : public PhysicsFixture, public ::testing::WithParamInterface<Overlap2DCase> {};

TEST_P(Overlap2D, ShapesAgainstAScaledBox) {
    SceneObject& a = Make("A", {0, 0, 0});
    // Stretches the box along x alone, so a test that ignored the scale would take its half width
    // as 5 instead of 10 and miss shapes near its side.
    a.transform().setLocalScale({2, 1, 1});
    auto& box = a.AddComponent<BoxCollider2D>();
    box.setSize({10, 10});  // covers x in [-10, 10], y in [-5, 5]
    SceneObject& b = Make("B", {GetParam().pos.x, GetParam().pos.y, 0});
    // Set in both branches below, so that the checks can treat circle and box alike.
    Collider2D* other;
    if (GetParam().circle) {
        auto& c = b.AddComponent<CircleCollider2D>();
        c.setRadius(2);
        other = &c;
    } else {
        auto& c = b.AddComponent<BoxCollider2D>();
        c.setSize({2, 2});
        other = &c;
    }
    EXPECT_EQ(box.Overlaps(*other), GetParam().overlaps);
    // Asked from the other side too: the answer must not depend on which shape does the asking.
    EXPECT_EQ(other->Overlaps(box), GetParam().overlaps);
}

// The circle has radius 2. At the side, 11.5 - 10 = 1.5 overlaps and 2.5 does not. Near the corner
// the straight distance counts: offsets of 1.6 and 1.6 give about 2.26, outside although both are
// below 2, while 1.2 and 1.2 give about 1.7, inside. The small box has half size 1, so at x 11 the
// edges just touch, which counts as overlapping.
INSTANTIATE_TEST_SUITE_P(Cases, Overlap2D,
                         ::testing::Values(Overlap2DCase{"CircleSide", true, {11.5f, 0}, true},
                                           Overlap2DCase{"CircleOut", true, {12.5f, 0}, false},
                                           Overlap2DCase{"CircleCornerOut", true, {11.6f, 6.6f}, false},
                                           Overlap2DCase{"CircleCornerIn", true, {11.2f, 6.2f}, true},
                                           Overlap2DCase{"BoxTouching", false, {11, 0}, true},
                                           Overlap2DCase{"BoxOut", false, {0, 6.5f}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace physics_test
