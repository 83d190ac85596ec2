// Bodies, layers and the collision matrix, pose sync with the transform hierarchy, bounds,
// ray casts and determinism, all on the real Bullet world behind PhysicsWorld.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "PhysicsFixture.h"

namespace physics_test {

// Drives real simulation steps and checks where bodies end up, what ray casts hit and what bounds
// colliders report. Tests build a small scene through the fixture's helpers, advance it with
// Steps, then read poses back from the transforms, so each result has passed from the physics
// world to the scene. Parameterised suites take a row of inputs and expected values from GetParam,
// while the matrix tests query the world directly. The determinism test makes its own fixture
// twice and compares raw bytes. Layer 9 stands for bodies whose contact with the floor, on layer
// 0, is switched on or off.
constexpr int kFalling = 9;

// The final height must lie within minY and maxY. A resting unit box has its centre half a unit
// above the floor, hence 0.45 to 0.56; for the ignoring case -1e9 leaves the lower end practically
// open.
struct LayerCase {
    const char* name;
    bool collides;
    float minY, maxY;
};

class LayerFloor : public PhysicsFixture, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(LayerFloor, BodyRestsOrFallsThrough) {
    Floor();
    // Set before the body exists, so the pair follows the matrix from the first step.
    physics().SetLayerCollision(kFalling, 0, GetParam().collides);
    SceneObject& box = Body("Box", {0, 3, 0}, kFalling);
    // Long enough for both outcomes: a drop from 3 must have settled near 0.5, and a free fall
    // from 3 must have passed -5.
    Steps(150);
    float y = box.transform().position().y;
    EXPECT_GE(y, GetParam().minY);
    EXPECT_LE(y, GetParam().maxY);
}

// The lambda turns the row's name into the test's name, so names must be unique and made of
// letters and digits, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Matrix, LayerFloor,
                         ::testing::Values(LayerCase{"Collides", true, 0.45f, 0.56f},
                                           LayerCase{"Ignores", false, -1e9f, -5.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsFixture, SwitchingLayerMidFallTakesEffectAtTheNextStep) {
    Floor();
    physics().SetLayerCollision(kFalling, 0, false);
    // Switched back to a colliding layer while still above the floor, it lands and rests.
    SceneObject& falling = Body("Falling", {0, 4, 0}, kFalling);
    // Starts at its resting height on layer 0, which still collides with the floor, so it has come
    // to rest by the time its layer changes.
    SceneObject& resting = Body("Resting", {3, 0.5f, 0}, 0);
    Steps(20);
    float before = falling.transform().position().y;
    // Guards the second half: had the body already dropped past the floor, switching its layer
    // could no longer make it land.
    ASSERT_GT(before, 1.0f);  // still above the floor, falling
    falling.setLayer(0);
    Steps(120);
    EXPECT_NEAR(falling.transform().position().y, 0.5f, 0.06f);

    // A resting (sleeping) body switched to the ignoring layer drops through.
    ASSERT_NEAR(resting.transform().position().y, 0.5f, 0.06f);
    // A body at rest does not move by itself, so the layer change must also set it going again;
    // otherwise it would hang at 0.5 and the check below -2 would fail.
    resting.setLayer(kFalling);
    Steps(60);
    EXPECT_LT(resting.transform().position().y, -2.0f);
}

TEST_F(PhysicsFixture, LayerMatrixApi) {
    PhysicsWorld& p = physics();
    EXPECT_TRUE(p.GetLayerCollision(3, 7));
    p.SetLayerCollision(3, 7, false);
    EXPECT_FALSE(p.GetLayerCollision(3, 7));
    // Setting (3, 7) must clear the pair in both directions, so the reversed query is checked too.
    EXPECT_FALSE(p.GetLayerCollision(7, 3));
    EXPECT_TRUE(p.GetLayerCollision(3, 3));
    // Row 3 is a bit mask with one bit per layer; just bit 7 may be cleared, leaving 0xFFFFFF7F.
    EXPECT_EQ(p.layerMatrix()[3], ~(1u << 7));
    // Out-of-range layers are refused with a log line and never collide.
    p.SetLayerCollision(32, 0, false);
    EXPECT_TRUE(world().log().Contains("layer out of range"));
    EXPECT_FALSE(p.GetLayerCollision(-1, 0));

    // A one-sided mask is not enough: both rows must allow the pair.
    LayerMatrix m;
    m.fill(0xFFFFFFFFu);
    // Clears layer 2 in row 1 but leaves bit 1 set in row 2, so the two rows disagree about the
    // same pair.
    m[1] &= ~(1u << 2);
    p.SetLayerMatrix(m);
    EXPECT_FALSE(p.GetLayerCollision(1, 2));
    EXPECT_FALSE(p.GetLayerCollision(2, 1));
    EXPECT_TRUE(p.GetLayerCollision(3, 7));  // a scene matrix replaces the whole matrix

    // Unloading the scene brings back the world's own matrix.
    LayerMatrix w;
    w.fill(0xFFFFFFFFu);
    // Row 4 keeps just its own bit, 0x10. This makes w differ from both a full matrix and m, so
    // the equality after unloading proves that this very matrix came back.
    w[4] = 1u << 4;
    p.SetWorldLayerMatrix(w);
    // The scene matrix goes on top of the world's one; without it the unload below would have
    // nothing to undo.
    p.SetLayerMatrix(m);
    p.BeforeSceneUnload();
    EXPECT_EQ(p.layerMatrix(), w);
}

TEST_F(PhysicsFixture, SceneFileSetsMatrixAndBuildsColliders) {
    std::string game = testing_support::MakeTempDir("sinkhole-physics-game");
    std::string masks;
    // Builds 32 comma-separated masks. Row 9 is 0xFFFFFFFE, which clears bit 0, and row 0 is
    // 0xFFFFFDFF, which clears bit 9 (0x200). Both rows have to agree for the file to describe a
    // symmetric matrix.
    for (int i = 0; i < 32; ++i)
        masks += (i ? "," : "") + std::to_string(i == 9 ? 0xFFFFFFFEu : (i == 0 ? 0xFFFFFDFFu : 0xFFFFFFFFu));
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the scene is loaded from it.
    std::ofstream(game + "/level.json") << R"({"name":"Level","settings":{"layerMatrix":[)" << masks
                                        << R"(]},"objects":[
      {"id":1,"name":"Floor","position":[0,-0.5,0],"components":[{"type":"BoxCollider","fields":{"size":[40,1,40]}}]},
      {"id":2,"name":"Ball","layer":9,"position":[0,2,0],"components":[
        {"type":"SphereCollider","fields":{"radius":0.5}},{"type":"RigidBody","fields":{"mass":2}}]},
      {"id":3,"name":"Zone","position":[5,0,0],"components":[{"type":"BoxCollider","fields":{"isTrigger":true,"size":[2,2,2]}}]}]})";
    ASSERT_TRUE(world().LoadSceneFile(game + "/level.json"));
    EXPECT_FALSE(physics().GetLayerCollision(9, 0));
    SceneObject* ball = world().Find("Ball");
    ASSERT_NE(ball, nullptr);
    EXPECT_FLOAT_EQ(ball->GetComponent<RigidBody>()->mass(), 2.0f);
    EXPECT_TRUE(world().Find("Zone")->GetComponent<Collider>()->isTrigger());
    Steps(100);
    // The floor box spans -1 to 0 in height, so a ball below -3 has gone right through it, as the
    // loaded matrix demands for layer 9.
    EXPECT_LT(ball->transform().position().y, -3.0f);
    std::filesystem::remove_all(game);

    // A malformed matrix is refused with a clear line and changes nothing.
    std::string bad = testing_support::MakeTempDir("sinkhole-physics-bad");
    std::ofstream(bad + "/bad.json") << R"({"name":"Bad","settings":{"layerMatrix":[1,2,3]},"objects":[]})";
    world().LoadSceneFile(bad + "/bad.json");
    EXPECT_TRUE(world().log().Contains("layerMatrix: expected an array of 32 layer masks"));
    std::filesystem::remove_all(bad);
}

TEST_F(PhysicsFixture, DynamicBodyWritesItsPoseRelativeToItsParent) {
    Floor();
    SceneObject& parent = Make("Parent", {10, 0, 4});
    parent.transform().setLocalScale({2, 2, 2});
    parent.transform().setEulerAngles({0, 90, 0});
    // The parent is given at creation, so the local position set next is read in its space: 2
    // units up times scale 2 gives world (10, 4, 4), and the 90 degree yaw leaves that offset
    // unchanged.
    SceneObject& child = *world().CreateObject("Child", &parent.transform());
    child.transform().setLocalPosition({0, 2, 0});                  // world height 4
    child.AddComponent<BoxCollider>().setSize({0.5f, 0.5f, 0.5f});  // 1 unit after the parent's scale
    child.AddComponent<RigidBody>();
    Steps(150);
    Vec3 world = child.transform().position();
    EXPECT_NEAR(world.x, 10, 0.01);
    EXPECT_NEAR(world.z, 4, 0.01);
    EXPECT_NEAR(world.y, 0.5f, 0.06f);
    // World height 0.5 divided by the parent's scale of 2 is 0.25. Writing the world pose straight
    // into the local position would give 0.5 and fail here.
    EXPECT_NEAR(child.transform().localPosition().y, 0.25f, 0.03f);
    EXPECT_NEAR(child.transform().localPosition().x, 0, 0.01);
}

TEST_F(PhysicsFixture, CodeMovesBodiesAndCollidersBeforeTheNextStep) {
    Floor();
    SceneObject& box = Body("Box", {0, 0.5f, 0});
    Steps(120);  // asleep on the floor
    // The body is asleep, so this also checks that a transform change reaches a body the
    // simulation has stopped moving.
    box.transform().setPosition({5, 3, 5});
    Steps(1);
    EXPECT_NEAR(box.transform().position().x, 5, 1e-3);
    EXPECT_LT(box.transform().position().y, 3.0f);  // teleported, then fell for one step

    // The floor moved by code carries on as a collider: raycasts see it at once.
    SceneObject* floor = world().Find("Floor");
    floor->transform().setPosition({0, -10.5f, 0});
    RaycastHit hit;
    // No step runs between moving the floor and this ray, so the cast must take in the pending
    // transform change itself. The ray goes down at x 20, z 20, clear of the box near (5, 3, 5).
    // The floor's top is half a unit above its centre: -10.5 + 0.5 = -10.
    ASSERT_TRUE(physics().Raycast({20, 5, 20}, {0, -1, 0}, 100, hit));
    EXPECT_NEAR(hit.point.y, -10.0f, 1e-3);
    EXPECT_EQ(&hit.collider->object(), floor);
}

TEST_F(PhysicsFixture, ReparentedChildMovesWithItsMovingParent) {
    Floor();
    SceneObject& hole = Make("Hole", {0, 0, 0});
    SceneObject& piece = Body("Piece", {2, 0.5f, 0}, 0, /*kinematic=*/true);
    // Lets the piece enter the simulation at its old place first, so the later checks would notice
    // a body left there.
    Steps(2);
    piece.transform().SetParent(&hole.transform(), true);
    for (int i = 0; i < 50; ++i) {
        // Only the parent is moved: 50 moves of 0.1 add 5, so the piece must go from x 2 to x 7.
        hole.transform().Translate({0.1f, 0, 0});
        Steps(1);
    }
    EXPECT_NEAR(piece.transform().position().x, 7, 1e-3);
    RaycastHit hit;
    ASSERT_TRUE(physics().Raycast({7, 5, 0}, {0, -1, 0}, 10, hit));
    EXPECT_EQ(&hit.collider->object(), &piece);
    // The ray ends at height 0.6. A piece left behind has its top at 1 and would be hit after 4
    // units, while the floor, 5 units down, is out of reach and cannot confuse the result.
    EXPECT_FALSE(physics().Raycast({2, 5, 0}, {0, -1, 0}, 4.4f, hit));  // not left behind
}

TEST_F(PhysicsFixture, RaycastSkipsTriggersAndFiltersLayers) {
    Floor();
    // Covers heights 1 to 3 between the sphere and the floor, so the same downward ray meets High,
    // Zone and Floor in that order.
    Trigger("Zone", {0, 2, 0}, {2, 2, 2});
    SceneObject& high = Make("High", {0, 5, 0}, 4);
    high.AddComponent<SphereCollider>();
    RaycastHit hit;
    ASSERT_TRUE(physics().Raycast({0, 10, 0}, {0, -1, 0}, 50, hit));
    EXPECT_EQ(hit.collider->name(), "High");
    // From 10 down to the top of the sphere at 5 + 0.5 = 5.5 makes 4.5.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3);
    // The mask drops layer 4, so High is passed over; Zone is skipped as a trigger, leaving the
    // floor as the nearest hit.
    ASSERT_TRUE(physics().Raycast({0, 10, 0}, {0, -1, 0}, 50, hit, ~(1u << 4)));
    EXPECT_EQ(hit.collider->name(), "Floor");
    // The last argument lets triggers count, so Zone's top at height 3 is now met before the
    // floor.
    ASSERT_TRUE(physics().Raycast({0, 10, 0}, {0, -1, 0}, 50, hit, ~(1u << 4), true));
    EXPECT_EQ(hit.collider->name(), "Zone");
    EXPECT_FALSE(physics().Raycast({0, 10, 0}, {0, 1, 0}, 50, hit));
}

struct BoundsCase {
    const char* name;
    int kind;  // 0 box, 1 sphere, 2 capsule, 3 cylinder
    Vec3 euler, scale;
    // Expected half sizes along the world axes, after rotation and scale.
    Vec3 extents;
};

class ColliderBounds : public PhysicsFixture, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(ColliderBounds, WorldExtentsFollowPoseAndScale) {
    const BoundsCase& c = GetParam();
    SceneObject& o = Make("Shape", {1, 2, 3});
    o.transform().setEulerAngles(c.euler);
    o.transform().setLocalScale(c.scale);
    // Points to whichever shape the kind selects, so the checks below are shared. A row's kind
    // must be 0 to 3, or this stays null.
    Collider* col = nullptr;
    if (c.kind == 0) {
        auto& b = o.AddComponent<BoxCollider>();
        b.setSize({2, 1, 4});
        col = &b;
    }
    if (c.kind == 1) {
        auto& s = o.AddComponent<SphereCollider>();
        s.setRadius(0.5f);
        col = &s;
    }
    if (c.kind == 2) {
        auto& k = o.AddComponent<CapsuleCollider>();
        k.setRadius(0.5f);
        // The height includes the round ends: 3 gives a half length of 1.5 along the axis, not 1.5
        // plus the radius.
        k.setHeight(3);
        k.setDirection(2);
        col = &k;
    }
    if (c.kind == 3) {
        auto& y = o.AddComponent<CylinderCollider>();
        y.setRadius(1);
        y.setHeight(2);
        col = &y;
    }
    col->setCenter({0, 1, 0});
    Bounds b = col->bounds();
    // The centre offset is scaled first, then rotated, then added to the position. With scale (1,
    // 3, 1) the offset becomes 3 up and the centre lands at (1, 5, 3).
    Vec3 centre = Vec3{1, 2, 3} + o.transform().rotation() * Scale({0, 1, 0}, c.scale);
    EXPECT_NEAR(b.center.x, centre.x, 1e-4);
    EXPECT_NEAR(b.center.y, centre.y, 1e-4);
    EXPECT_NEAR(b.center.z, centre.z, 1e-4);
    EXPECT_NEAR(b.extents.x, c.extents.x, 1e-4);
    EXPECT_NEAR(b.extents.y, c.extents.y, 1e-4);
    EXPECT_NEAR(b.extents.z, c.extents.z, 1e-4);
    // The corner itself counts as inside; the checks below step 0.01 past a face to find the
    // outside.
    EXPECT_TRUE(b.Contains(b.max()));
    EXPECT_TRUE(b.Contains(b.center));
    EXPECT_FALSE(b.Contains(b.max() + Vec3{0, 0, 0.01f}));
    EXPECT_FALSE(b.Contains(b.min() - Vec3{0.01f, 0, 0}));
}

// The box has half sizes 1, 0.5 and 2. A 90 degree yaw swaps x and z, and scale (2, -1, 0.5) gives
// 2, 0.5 and 1, since a negative scale must not make extents negative. A sphere takes its largest
// scale: 0.5 * 3 = 1.5 on every axis.
INSTANTIATE_TEST_SUITE_P(Shapes, ColliderBounds,
                         ::testing::Values(BoundsCase{"Box", 0, {0, 0, 0}, {1, 1, 1}, {1, 0.5f, 2}},
                                           BoundsCase{"BoxYawed", 0, {0, 90, 0}, {1, 1, 1}, {2, 0.5f, 1}},
                                           BoundsCase{"BoxScaled", 0, {0, 0, 0}, {2, -1, 0.5f}, {2, 0.5f, 1}},
                                           BoundsCase{"SphereScaled", 1, {0, 45, 0}, {1, 3, 1}, {1.5f, 1.5f, 1.5f}},
                                           BoundsCase{"CapsuleAlongZ", 2, {0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 1.5f}},
                                           BoundsCase{"CapsuleYawed", 2, {0, 90, 0}, {1, 1, 1}, {1.5f, 0.5f, 0.5f}},
                                           BoundsCase{"Cylinder", 3, {0, 0, 0}, {1, 2, 1}, {1, 2, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds a pile that tumbles and a trigger it falls through; returns every pose bit and event.
static std::string RunPile() {
    // TestBody is pure virtual in gtest's Test class, so it needs an empty override before the
    // fixture can be created by hand. Every call thus gets its own fixture, torn down on return.
    struct Run : PhysicsFixture {
        void TestBody() override {}
    } r;
    r.Floor();
    r.Record(r.Trigger("Zone", {0, 1, 0}, {3, 2, 3}));
    std::vector<SceneObject*> boxes;
    for (int i = 0; i < 30; ++i) {
        // Columns are 0.7 apart and successive boxes 0.6 higher, less than a box's width, so they
        // knock into one another. Box 7, for example, starts at (0, 6.2, 0.4).
        SceneObject& b = r.Body("B" + std::to_string(i), {(i % 5) * 0.7f - 1.4f, 2.0f + i * 0.6f, (i % 3) * 0.4f});
        b.transform().setEulerAngles({i * 7.0f, i * 13.0f, 0});
        boxes.push_back(&b);
    }
    r.Steps(200);
    std::string out;
    for (SceneObject* b : boxes) {
        Vec3 p = b->transform().position();
        Quat q = b->transform().rotation();
        // Seven floats, 28 bytes: three for the position and four for the rotation. Copying the
        // bits instead of printing numbers makes a difference in the last bit show.
        char buf[sizeof(float) * 7];
        std::memcpy(buf, &p, sizeof(float) * 3);
        std::memcpy(buf + 12, &q, sizeof(float) * 4);
        // The length is passed because the raw bytes may contain zeros, which would end a C string
        // early.
        out.append(buf, sizeof buf);
    }
    for (auto& e : r.events) out += e + "\n";
    return out;
}

TEST(PhysicsDeterminism, IdenticalRunsAreBitIdentical) {
    std::string a = RunPile();
    std::string b = RunPile();
    // 30 boxes of 28 bytes make 840, so a strictly larger size proves that trigger events were
    // recorded too; without them the comparison would cover poses alone.
    EXPECT_GT(a.size(), 30u * 28u);
    EXPECT_EQ(a, b);
}

}  // namespace physics_test
