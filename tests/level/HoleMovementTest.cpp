// Hole steering inside the play-area boxes, the arrow and mascot heading, and the camera follower.
#include <cmath>

#include "LevelFixture.h"
#include "engine/render/Camera.h"

using namespace engine;
using level_test::Level;

namespace {

// Yaw is compared in the range 0 to 360, so a turn to the left reads as 270, not -90.
float Yaw(SceneObject& o) { return o.transform().eulerAngles().y; }

// One start position and stick, with the axes expected to move. Example: from (8, 6.4) the top
// marker is at z 7.2, past the field's 6.8, and x 8 is outside the back yard's 6.65, so z is
// blocked; the right marker at 8.8 is still inside, so x moves. From (5, 6.4) the same top marker
// lands in the back yard and z is free.
struct BoundsCase {
    const char* what;
    Vec2 start;  // hole centre (x, z)
    Vec2 stick;  // h, v
    bool movesX, movesZ;
};

// Play area: a field x -10.65..10.65, z -14.65..6.8 and a back yard x -6.65..6.65, z 6.8..14.65;
// the edge markers sit 0.8 from the hole's centre.
const BoundsCase kBounds[] = {
    {"top marker out: only x moves", {8.0f, 6.4f}, {0.7f, 0.7f}, true, false},
    {"right marker out: only z moves", {10.2f, 0.0f}, {0.7f, 0.7f}, false, true},
    {"both out at a corner: nothing moves", {10.2f, 6.4f}, {0.7f, 0.7f}, false, false},
    {"back inward from the top edge", {8.0f, 6.4f}, {0.0f, -1.0f}, false, true},
    {"back inward from the right edge", {10.2f, 0.0f}, {-1.0f, 0.0f}, true, false},
    {"touching boxes form one area", {5.0f, 6.4f}, {0.0f, 1.0f}, false, true},
    {"inside: both axes move", {0.0f, 0.0f}, {-0.6f, 0.8f}, true, true},
};

}  // namespace

TEST(HoleBounds, EachAxisMovesOnlyWhileItsLeadingMarkerIsInside) {
    for (const BoundsCase& c : kBounds) {
        SCOPED_TRACE(c.what);
        // A new level for each row, so no position or heading carries over from the row before.
        Level lv;
        lv.PutHoleAt(c.start.x, c.start.y);
        lv.Frames(1);
        Vec3 before = lv.holeObj().transform().position();
        lv.Stick(c.stick.x, c.stick.y);
        lv.Frames(6);  // fed input applies from the next frame on
        Vec3 after = lv.holeObj().transform().position();
        // Speed 5 for 6 frames of 1/60 s is 0.5 units at full stick; a stick of 0.7 therefore
        // moves 0.35 along a free axis.
        float step = 5.0f * 6.0f / 60.0f;
        EXPECT_NEAR(after.x - before.x, c.movesX ? c.stick.x * step : 0.0f, 1e-3f);
        EXPECT_NEAR(after.z - before.z, c.movesZ ? c.stick.y * step : 0.0f, 1e-3f);
        EXPECT_FLOAT_EQ(after.y, before.y);
        // The heading follows the raw stick whatever the bounds did.
        float yaw = std::atan2(c.stick.x, c.stick.y) * kRad2Deg;
        // With x as the first argument the angle runs from +z toward +x, so stick up is 0 and
        // right is 90. Negative results are shifted to match Yaw: (-0.6, 0.8) gives -36.9, which
        // becomes 323.1.
        if (yaw < 0) yaw += 360;
        SceneObject& ok = *lv.hole().okObj;
        EXPECT_NEAR(Yaw(ok), yaw, 0.01f);
        EXPECT_NEAR(Yaw(*lv.hole().slimeMaskotObj), yaw, 0.01f);
    }
}

TEST(HoleBounds, HoleCrossesTheBoundaryByAtMostOneStep) {
    Level lv;
    lv.PutHoleAt(0, 4);
    lv.Stick(1, 0);
    // Three seconds at speed 5 would cover 15 units, while the right marker needs only 9.85 to
    // reach the edge, so the hole surely ends up stopped there.
    lv.Seconds(3);
    float right = lv.hole().rightCube->position().x;
    EXPECT_GT(right, 10.65f);
    // A marker that is still inside allows one whole step, so the overshoot can reach 5 / 60,
    // about 0.083; the last term is float slack.
    EXPECT_LE(right, 10.65f + 5.0f / 60.0f + 1e-4f);
}

TEST(HoleBounds, NoBoxesKeepTheHoleStillButTheArrowTurns) {
    Level lv;
    // With no box to be inside, every marker counts as outside and both axes are blocked, while
    // the heading still follows the stick.
    lv.hole().greenCubeColliders.clear();
    Vec3 before = lv.holeObj().transform().position();
    lv.Stick(-1, 0);
    lv.Frames(5);
    EXPECT_EQ(lv.holeObj().transform().position(), before);
    EXPECT_NEAR(Yaw(*lv.hole().okObj), 270, 0.01f);
    EXPECT_FALSE(lv.hole().IsInsideAnyGreenCube(lv.hole().topCube));
}

TEST(HoleBounds, SmallDeflectionMovesWithoutTurning) {
    Level lv;
    lv.Stick(0.0f, -1.0f);
    lv.Frames(3);
    // Turned to 180 first, so that a heading kept from before can be told from the 45 degrees the
    // small diagonal stick would give.
    ASSERT_NEAR(Yaw(*lv.hole().okObj), 180, 0.01f);
    Vec3 before = lv.holeObj().transform().position();
    lv.Stick(0.07f, 0.07f);  // length 0.099: not enough to turn
    lv.Frames(6);
    EXPECT_NEAR(Yaw(*lv.hole().okObj), 180, 0.01f);
    EXPECT_NEAR(Yaw(*lv.hole().slimeMaskotObj), 180, 0.01f);
    Vec3 after = lv.holeObj().transform().position();
    EXPECT_NEAR(after.x - before.x, 0.07f * 5 * 6 / 60.0f, 1e-4f);
    EXPECT_NEAR(after.z - before.z, 0.07f * 5 * 6 / 60.0f, 1e-4f);
}

TEST(HoleArrow, ShownWhileThePointerIsDown) {
    Level lv;
    auto& in = lv.world().GetSystem<Input>();
    SceneObject& ok = *lv.hole().okObj;
    EXPECT_FALSE(ok.activeSelf());
    // Real pointer events instead of Stick, because the arrow follows the pointer being down and
    // not the stick's value.
    in.FeedPointer(PointerKind::Down, 540, 700);
    lv.Frames(1);
    EXPECT_TRUE(ok.activeSelf());
    in.FeedPointer(PointerKind::Move, 640, 800);
    lv.Frames(1);
    EXPECT_TRUE(ok.activeSelf());
    // Dragging the floating joystick steers the hole.
    EXPECT_GT(lv.hole().joystick->Horizontal(), 0.0f);
    in.FeedPointer(PointerKind::Up, 640, 800);
    lv.Frames(1);
    EXPECT_FALSE(ok.activeSelf());
    // Down and up in one frame: the arrow ends up shown.
    in.FeedPointer(PointerKind::Down, 540, 700);
    in.FeedPointer(PointerKind::Up, 540, 700);
    lv.Frames(1);
    EXPECT_TRUE(ok.activeSelf());
}

TEST(HoleTrigger, OnlyTaggedObjectsAreReparentedUnderTheContainer) {
    Level lv;
    SceneObject* kiraz = lv.FirstOfKind("Kiraz");
    SceneObject* seker = lv.FirstOfKind("Seker");
    ASSERT_TRUE(kiraz && seker);
    // Only the missing tag should make the hole refuse this one.
    seker->setTag("Untagged");
    Transform* container = lv.hole().delikTransform.get();
    // The handler is called directly, so neither object has to touch the hole and no frame has to
    // run.
    lv.hole().OnTriggerEnter(*kiraz->GetComponent<Collider>());
    lv.hole().OnTriggerEnter(*seker->GetComponent<Collider>());
    EXPECT_EQ(kiraz->parent(), &container->object());
    EXPECT_NE(seker->parent(), &container->object());
    EXPECT_TRUE(lv.world().log().Contains("Yutuldu: " + kiraz->name()));
    EXPECT_TRUE(lv.world().log().Contains("Yutulmadı: " + seker->name()));
}

TEST(CameraFollow, KeepsItsOffsetWithDampedLagAndNeverTurns) {
    Level lv;
    Transform& cam = lv.camera().transform();
    Transform& hole = lv.holeObj().transform();
    // Measured before anything moves; this is the distance the follower must return to once the
    // hole stops.
    Vec3 offset = cam.position() - hole.position();
    Quat rot = cam.rotation();
    lv.Stick(1, 0);
    lv.Frames(20);
    // Where the camera should be minus where it is: positive x means it trails a hole moving
    // right.
    Vec3 lag = hole.position() + offset - cam.position();
    EXPECT_GT(lag.x, 0.1f);  // behind, but following
    EXPECT_GT(cam.position().x, 0.3f);
    lv.Stick(0, 0);
    lv.Seconds(3);
    EXPECT_LT((hole.position() + offset - cam.position()).Length(), 1e-3f);
    // Compared exactly, since a follower that only changes position leaves the rotation untouched.
    EXPECT_EQ(cam.rotation(), rot);
}

TEST(CameraFollow, MissingTargetLogsOnceAndNeverMoves) {
    testing_support::TestWorld tw;
    auto cam = tw->CreateObject("Cam");
    cam->transform().setPosition({1, 2, 3});
    cam->AddComponent<Camera>();
    auto& follow = cam->AddComponent<CameraFollowWithDelay>();
    // Many frames, so a message repeated on each update would push the count above one. The
    // component is also expected to have switched itself off.
    tw.Frames(30);
    EXPECT_EQ(tw->log().Count("CameraFollowWithDelay: Target atanmadı!"), 1u);
    EXPECT_FALSE(follow.enabled());
    EXPECT_EQ(cam->transform().position(), Vec3(1, 2, 3));
}
