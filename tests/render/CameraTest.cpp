// Camera projection against hand-worked values, without any renderer.
#include <gtest/gtest.h>

#include <cmath>

#include "Options.h"
#include "TestWorld.h"
#include "engine/render/Camera.h"

using namespace engine;

namespace {

struct CameraFixture : ::testing::Test {
    testing_support::TestWorld tw{SizedOptions(200, 100)};
    Camera& MakeCamera(Vec3 pos, Vec3 euler, float fov, const char* name = "Cam") {
        auto o = tw->CreateObject(name);
        o->transform().setPosition(pos);
        o->transform().setEulerAngles(euler);
        auto& c = o->AddComponent<Camera>();
        c.setFieldOfView(fov);
        return c;
    }
};

void ExpectNear(Vec3 a, Vec3 b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST_F(CameraFixture, WorldToScreenMatchesHandWorkedValues) {
    // fov 90: tan(45) = 1; aspect 2; a point at depth d and height h lands at y_ndc = h / d.
    Camera& ahead = MakeCamera({0, 0, -10}, {0, 0, 0}, 90, "ahead");
    // Looking straight down from 10 up (pitch 90): the camera's up is world +Z, right is +X.
    Camera& down = MakeCamera({0, 10, 0}, {90, 0, 0}, 60, "down");
    // Turned right (yaw 90): forward is +X, right is -Z.
    Camera& right = MakeCamera({0, 0, 0}, {0, 90, 0}, 90, "right");
    const float t30 = std::tan(30 * kDeg2Rad);
    struct Case {
        Camera* cam;
        Vec3 world;
        Vec3 screen;
    };
    const Case cases[] = {
        {&ahead, {0, 0, 0}, {100, 50, 10}},
        {&ahead, {10, 0, 0}, {150, 50, 10}},   // x_ndc = 10 / (10 * 2) = 0.5
        {&ahead, {0, 5, 0}, {100, 75, 10}},    // y_ndc = 5 / 10
        {&ahead, {-4, -2, 10}, {90, 45, 20}},  // x_ndc = -4 / 40, y_ndc = -2 / 20
        {&down, {0, 0, 0}, {100, 50, 10}},
        {&down, {0, 0, 5}, {100, 50 + 50 * 5 / (10 * t30), 10}},
        {&down, {3, 0, 0}, {100 + 100 * 3 / (10 * t30 * 2), 50, 10}},
        {&right, {10, 0, 0}, {100, 50, 10}},
        {&right, {10, 0, -5}, {125, 50, 10}},  // 5 to the right: x_ndc = 5 / 20
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cam->name());
        ExpectNear(c.cam->WorldToScreenPoint(c.world), c.screen, 2e-3f);
    }
}

TEST_F(CameraFixture, ScreenToWorldInvertsWorldToScreen) {
    Camera& cam = MakeCamera({3, 7, -12}, {35, -20, 0}, 50);
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{1, 2, 3}, Vec3{-5, 0.5f, 8}}) {
        Vec3 s = cam.WorldToScreenPoint(p);
        ExpectNear(cam.ScreenToWorldPoint(s), p, 2e-3f);
    }
    // The ray through the centre runs along the camera's forward axis from the near plane.
    Ray r = cam.ScreenPointToRay(Vec2{100, 50});
    ExpectNear(r.direction, cam.transform().forward(), 1e-4f);
    EXPECT_NEAR(Dot(r.origin - cam.transform().position(), cam.transform().forward()), cam.nearClipPlane(), 1e-4f);
    // A ray through any pixel passes through the world points that project onto it.
    Vec3 p{2, 1, 4};
    Ray q = cam.ScreenPointToRay(cam.WorldToScreenPoint(p));
    Vec3 toP = p - q.origin;
    ExpectNear(Cross(toP.Normalized(), q.direction), {0, 0, 0}, 1e-3f);
}

TEST_F(CameraFixture, PointsBehindTheCameraHaveNegativeDepth) {
    Camera& cam = MakeCamera({0, 0, 0}, {0, 0, 0}, 60);
    EXPECT_LT(cam.WorldToScreenPoint({0, 0, -3}).z, 0);
    EXPECT_NEAR(cam.WorldToScreenPoint({0, 0, 3}).z, 3, 1e-5f);
}

TEST_F(CameraFixture, ResizingChangesTheProjection) {
    Camera& cam = MakeCamera({0, 0, -10}, {0, 0, 0}, 90);
    ExpectNear(cam.WorldToScreenPoint({10, 5, 0}), {150, 75, 10});
    tw->SetScreenSize(400, 400);  // aspect 1
    EXPECT_EQ(cam.pixelWidth(), 400);
    ExpectNear(cam.WorldToScreenPoint({10, 5, 0}), {400, 300, 10});
    ExpectNear(cam.ScreenToWorldPoint({400, 300, 10}), {10, 5, 0});
}

TEST_F(CameraFixture, TargetTextureSetsThePixelSize) {
    Camera& cam = MakeCamera({0, 0, -10}, {0, 0, 0}, 90);
    cam.setTargetTexture(std::make_shared<RenderTexture>(64, 32));
    ExpectNear(cam.WorldToScreenPoint({10, 0, 0}), {48, 16, 10});
}

TEST_F(CameraFixture, MainCameraPrefersTheTaggedOneAndFollowsEnabling) {
    EXPECT_EQ(Camera::Main(*tw), nullptr);
    Camera& first = MakeCamera({}, {}, 60, "first");
    Camera& tagged = MakeCamera({}, {}, 60, "tagged");
    EXPECT_EQ(Camera::Main(*tw), &first);
    tagged.object().setTag("MainCamera");
    EXPECT_EQ(Camera::Main(*tw), &tagged);
    tagged.setEnabled(false);
    EXPECT_EQ(Camera::Main(*tw), &first);
    first.object().SetActive(false);
    EXPECT_EQ(Camera::Main(*tw), nullptr);
    first.object().SetActive(true);
    EXPECT_EQ(Camera::Main(*tw), &first);
    tw->Destroy(first.objectRef());
    tw.Frames(1);
    EXPECT_EQ(Camera::Main(*tw), nullptr);
}
