// Velocities across kinematic switches and code moves: a body made dynamic starts still unless
// code gave it a velocity, and teleports (own transform or a moving parent) never turn into speed.
#include <gtest/gtest.h>

#include "PhysicsFixture.h"

namespace physics_test {

enum class Move { OwnTransform, MovingParent, JumpingParent, Rotation };
enum class Explicit { None, BeforeSwitch, AfterSwitch };

struct SwitchCase {
    const char* name;
    Move move;
    Explicit given;
};

void ExpectNear(Vec3 a, Vec3 b, float tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

struct VelocityFixture : PhysicsFixture {
    // One step of the given motion of the body (or of its parent).
    void Apply(Move m, SceneObject& body, SceneObject& parent) {
        switch (m) {
            case Move::OwnTransform: body.transform().Translate({4.8f, 0, 0}); break;  // 240 m/s at 0.02 s
            case Move::MovingParent: parent.transform().Translate({0.1f, 0, 0}); break;
            case Move::JumpingParent: parent.transform().Translate({4.8f, 0, 0}); break;
            case Move::Rotation: body.transform().Rotate({0, 60, 0}); break;
        }
    }
};

class KinematicSwitch : public VelocityFixture, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(KinematicSwitch, DynamicBodyStartsWithTheVelocityCodeGaveIt) {
    const SwitchCase& c = GetParam();
    const Vec3 given = c.given == Explicit::None ? Vec3{} : Vec3{3, 0, 0};
    SceneObject& hole = Make("Hole", {-20, 1, 0});
    SceneObject& piece = Body("Piece", {-15, 1, 0}, 0, /*kinematic=*/true);
    auto& rb = *piece.GetComponent<RigidBody>();
    rb.setUseGravity(false);
    piece.transform().SetParent(&hole.transform(), true);
    Steps(2);
    for (int i = 0; i < 5; ++i) {
        Apply(c.move, piece, hole);
        Steps(1);
    }
    // As a kinematic body its motion comes from its transform, not from a velocity.
    ExpectNear(rb.velocity(), {}, 1e-4f, "kinematic velocity");
    ExpectNear(rb.angularVelocity(), {}, 1e-4f, "kinematic angular velocity");

    Apply(c.move, piece, hole);
    if (c.given == Explicit::BeforeSwitch) rb.setVelocity(given);
    rb.setIsKinematic(false);
    if (c.given == Explicit::AfterSwitch) rb.setVelocity(given);
    Steps(1);
    ExpectNear(rb.velocity(), given, 1e-3f, "first dynamic step");
    ExpectNear(rb.angularVelocity(), {}, 1e-3f, "first dynamic step, angular");

    // Still moved by code as a dynamic body: teleports, so the velocity stays what it was.
    for (int i = 0; i < 5; ++i) {
        Apply(c.move, piece, hole);
        Steps(1);
    }
    ExpectNear(rb.velocity(), given, 1e-3f, "moved by code while dynamic");
    ExpectNear(rb.angularVelocity(), {}, 1e-3f, "moved by code while dynamic, angular");

    // Left alone, it drifts by exactly that velocity.
    Vec3 before = piece.transform().position();
    Quat turn = piece.transform().rotation();
    Steps(10);
    ExpectNear(piece.transform().position() - before, given * 0.2f, 1e-3f, "drift");
    EXPECT_GT(std::fabs(Dot(piece.transform().rotation(), turn)), 0.99999f);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, KinematicSwitch,
    ::testing::Values(SwitchCase{"OwnTransform", Move::OwnTransform, Explicit::None},
                      SwitchCase{"MovingParent", Move::MovingParent, Explicit::None},
                      SwitchCase{"JumpingParent", Move::JumpingParent, Explicit::None},
                      SwitchCase{"Rotation", Move::Rotation, Explicit::None},
                      SwitchCase{"OwnTransformGivenBefore", Move::OwnTransform, Explicit::BeforeSwitch},
                      SwitchCase{"OwnTransformGivenAfter", Move::OwnTransform, Explicit::AfterSwitch},
                      SwitchCase{"MovingParentGivenAfter", Move::MovingParent, Explicit::AfterSwitch}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VelocityFixture, BodyMadeKinematicDropsItsVelocity) {
    SceneObject& box = Body("Box", {0, 1, 0});
    auto& rb = *box.GetComponent<RigidBody>();
    rb.setUseGravity(false);
    rb.setVelocity({6, 0, 0});
    rb.setAngularVelocity({0, 2, 0});
    Steps(5);
    ASSERT_NEAR(rb.velocity().x, 6, 1e-3);
    rb.setIsKinematic(true);
    Steps(3);
    ExpectNear(rb.velocity(), {}, 1e-4f, "kinematic");
    Vec3 held = box.transform().position();
    rb.setIsKinematic(false);
    Steps(3);
    ExpectNear(rb.velocity(), {}, 1e-4f, "dynamic again");
    ExpectNear(rb.angularVelocity(), {}, 1e-4f, "dynamic again, angular");
    ExpectNear(box.transform().position(), held, 1e-4f, "position");
}

// The swallow path of the game: a kinematic piece on the floor is re-parented under the moving
// hole, made dynamic at the rim and falls through a gap; it must fall, not shoot off.
TEST_F(VelocityFixture, PieceMadeDynamicUnderTheMovingHoleFallsStraight) {
    Floor();
    SceneObject& hole = Make("Hole", {0, 0, 0});
    SceneObject& piece = Body("Piece", {2, 0.5f, 0}, 0, /*kinematic=*/true);
    auto& rb = *piece.GetComponent<RigidBody>();
    Steps(2);
    piece.transform().SetParent(&hole.transform(), true);
    hole.transform().Translate({4.8f, 0, 0});  // a jump of the hole, as on a slow frame
    Steps(1);
    rb.setIsKinematic(false);
    piece.transform().Translate({0, 1, 0});
    Steps(1);
    EXPECT_LT(rb.velocity().Length(), 0.5f);
    Steps(60);
    Vec3 p = piece.transform().position();
    EXPECT_NEAR(p.x, 6.8f, 0.05f);
    EXPECT_NEAR(p.z, 0, 0.05f);
    EXPECT_NEAR(p.y, 0.5f, 0.06f) << "landed on the floor again, not through it";
}

// Pieces riding in the hole side by side: the kinematic one must not shove its dynamic neighbour
// with the hole's speed, as both move with the hole.
TEST_F(VelocityFixture, KinematicSiblingRidingTheSameParentShovesNothing) {
    SceneObject& hole = Make("Hole", {0, 1, 0});
    SceneObject& held = Body("Held", {0, 1, 0}, 0, /*kinematic=*/true);
    SceneObject& loose = Body("Loose", {1.0f, 1, 0});  // face to face with Held, ahead of it
    loose.GetComponent<RigidBody>()->setUseGravity(false);
    held.transform().SetParent(&hole.transform(), true);
    loose.transform().SetParent(&hole.transform(), true);
    Steps(2);
    for (int i = 0; i < 30; ++i) {
        hole.transform().Translate({0.2f, 0, 0});  // 10 m/s
        Steps(1);
    }
    EXPECT_LT(loose.GetComponent<RigidBody>()->velocity().Length(), 0.3f);
    EXPECT_NEAR(loose.transform().localPosition().x, 1.0f, 0.05f);
}

struct PushCase {
    const char* name;
    bool swept;                // MovePosition, else the transform is set
    float minSpeed, maxSpeed;  // of the box that was in the way, after the move
};

class KinematicMove : public VelocityFixture, public ::testing::WithParamInterface<PushCase> {};

// A kinematic body moved onto a resting box: MovePosition sweeps it and pushes the box along at
// its own speed; a transform set is a teleport that only separates the two.
TEST_P(KinematicMove, PushesOnlyWhenSwept) {
    const PushCase& c = GetParam();
    Floor();
    SceneObject& box = Body("Box", {0, 0.5f, 0});
    SceneObject& pusher = Body("Pusher", {-1.5f, 0.5f, 0}, 0, /*kinematic=*/true);
    auto& rb = *pusher.GetComponent<RigidBody>();
    Steps(40);
    Vec3 at = pusher.transform().position() + Vec3{0.6f, 0, 0};  // 30 m/s in one step, 0.1 into the box
    if (c.swept) rb.MovePosition(at);
    else pusher.transform().setPosition(at);
    Steps(1);
    float speed = box.GetComponent<RigidBody>()->velocity().x;
    EXPECT_GE(speed, c.minSpeed);
    EXPECT_LE(speed, c.maxSpeed);
    ExpectNear(rb.velocity(), {}, 1e-4f, "the pusher's own velocity");
}

INSTANTIATE_TEST_SUITE_P(Moves, KinematicMove,
                         ::testing::Values(PushCase{"Swept", true, 20.0f, 40.0f},
                                           PushCase{"Teleport", false, -0.1f, 3.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TeleportCase {
    const char* name;
    Move move;
    int steps;
};

class DynamicTeleport : public VelocityFixture, public ::testing::WithParamInterface<TeleportCase> {};

TEST_P(DynamicTeleport, RestingBodyGainsNoSpeed) {
    const TeleportCase& c = GetParam();
    Floor();
    SceneObject& parent = Make("Parent", {-10, 0, 0});
    SceneObject& box = Body("Box", {-8, 0.5f, 0});
    box.transform().SetParent(&parent.transform(), true);
    auto& rb = *box.GetComponent<RigidBody>();
    Steps(60);
    ASSERT_NEAR(box.transform().position().y, 0.5f, 0.06f);
    Vec3 start = box.transform().position();
    for (int i = 0; i < c.steps; ++i) {
        Apply(c.move, box, parent);
        Steps(1);
    }
    EXPECT_LT(rb.velocity().Length(), 0.3f);
    EXPECT_LT(rb.angularVelocity().Length(), 0.3f);
    float moved = box.transform().position().x - start.x;
    float expected = c.move == Move::MovingParent ? 0.1f * c.steps : (c.move == Move::Rotation ? 0.0f : 4.8f * c.steps);
    EXPECT_NEAR(moved, expected, 0.05f);
    Vec3 settled = box.transform().position();
    Steps(30);
    ExpectNear(box.transform().position(), settled, 0.05f, "slid after the move");
}

INSTANTIATE_TEST_SUITE_P(Moves, DynamicTeleport,
                         ::testing::Values(TeleportCase{"OwnTransform", Move::OwnTransform, 1},
                                           TeleportCase{"OwnTransformRepeated", Move::OwnTransform, 3},
                                           TeleportCase{"MovingParent", Move::MovingParent, 50},
                                           TeleportCase{"JumpingParent", Move::JumpingParent, 2},
                                           TeleportCase{"Rotation", Move::Rotation, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VelocityFixture, TeleportKeepsAVelocityTheBodyHad) {
    SceneObject& parent = Make("Parent", {0, 1, 0});
    SceneObject& ball = Body("Ball", {0, 1, 0});
    ball.transform().SetParent(&parent.transform(), true);
    auto& rb = *ball.GetComponent<RigidBody>();
    rb.setUseGravity(false);
    rb.setVelocity({0, 0, 2});
    Steps(2);
    parent.transform().Translate({4.8f, 0, 0});
    Steps(1);
    ball.transform().Translate({0, 3, 0});
    Steps(1);
    ExpectNear(rb.velocity(), {0, 0, 2}, 1e-3f, "velocity");
    ExpectNear(ball.transform().position(), {4.8f, 4, 0.16f}, 1e-3f, "position");
}

}  // namespace physics_test
