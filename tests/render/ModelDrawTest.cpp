// Models drawn off-screen: the face toward the camera is the file's front, vertex colours and
// textures are multiplied by the material, copies of a model go out as one instanced draw, a
// model's parts share one contact shadow, and a refused model is drawn as its primitive.
#include <gtest/gtest.h>

#include "GlbFixture.h"
#include "TestWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Model.h"
#include "engine/render/Renderer.h"

using namespace engine;
using testing_support::CubeGlb;
using testing_support::PackGlb;

namespace {

struct Rgb {
    int r, g, b;
};

Rgb Px(const Image& img, int x, int yFromBottom) {
    const uint8_t* p = &img.rgba[(size_t(img.height - 1 - yFromBottom) * img.width + x) * 4];
    return {p[0], p[1], p[2]};
}

::testing::AssertionResult Near(Rgb got, Rgb want, int tol = 4) {
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                         << "," << want.g << "," << want.b << ")";
}

struct Stage {
    testing_support::TestWorld tw;
    Renderer* renderer = nullptr;
    bool ok = false;
    Stage() {
        renderer = &tw->GetSystem<Renderer>();
        ok = renderer->InitHeadless(160, 120);
    }
    void Camera(Vec3 pos, Vec3 euler, Color bg = {0, 0, 0, 1}) {
        auto o = tw->CreateObject("camera");
        o->transform().setPosition(pos);
        o->transform().setEulerAngles(euler);
        auto& c = o->AddComponent<engine::Camera>();
        c.setBackgroundColor(bg);
    }
    MeshRenderer& Add(std::shared_ptr<Model> model, Vec3 pos, Color tint, bool unlit = true, Vec3 euler = {}) {
        auto o = tw->CreateObject("model");
        o->transform().setPosition(pos);
        o->transform().setEulerAngles(euler);
        auto& r = o->AddComponent<MeshRenderer>();
        r.setMesh(MeshKind::Sphere);
        r.setModel(std::move(model));
        auto m = std::make_shared<Material>(tint);
        m->setUnlit(unlit);
        r.setSharedMaterial(m);
        return r;
    }
    Image Frame() {
        tw->Frame(1.0 / 60);
        return renderer->CaptureScreen();
    }
};

std::shared_ptr<Model> Cube(const std::string& png = "") {
    auto g = CubeGlb(png);
    std::string why;
    auto m = Model::Parse(PackGlb(g.json, g.bin), &why);
    EXPECT_TRUE(m) << why;
    return m;
}

Rgb ToRgb(Color c) { return {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)}; }

#define REQUIRE_GL(s) ASSERT_TRUE((s).ok) << "no EGL context"

}  // namespace

TEST(ModelDraw, EachSideOfTheCubeShowsItsOwnFaceNotTheOneBehindIt) {
    // Looking along each axis at the cube, the nearest face's colour shows; with the winding
    // wrong, back faces would be culled the other way and the far face would show.
    struct Case {
        Vec3 camera, euler;
        int face;  // index into kCubeFaces (glTF axes: Z is mirrored in ours)
    } cases[] = {
        {{0, 0, -4}, {0, 0, 0}, 4},    // from our -Z: glTF's +Z front
        {{0, 0, 4}, {0, 180, 0}, 5},   // from behind
        {{4, 0, 0}, {0, -90, 0}, 0},   // from +X
        {{-4, 0, 0}, {0, 90, 0}, 1},   // from -X
        {{0, 4, 0}, {90, 0, 0}, 2},    // from above
        {{0, -4, 0}, {-90, 0, 0}, 3},  // from below
    };
    for (const Case& c : cases) {
        Stage s;
        REQUIRE_GL(s);
        s.Camera(c.camera, c.euler);
        s.Add(Cube(), {0, 0, 0}, Color::White());
        Image img = s.Frame();
        EXPECT_TRUE(Near(Px(img, 80, 60), ToRgb(testing_support::kCubeFaces[c.face]))) << "face " << c.face;
    }
}

TEST(ModelDraw, VertexColoursAndTexturesAreMultipliedByTheMaterial) {
    std::string png;
    {
        Image img;
        img.width = img.height = 2;
        img.rgba.assign(16, 255);
        for (int i = 0; i < 4; ++i) img.rgba[i * 4 + 2] = 128;  // pale yellow-white texture
        png = EncodePng(img);
    }
    Stage s;
    REQUIRE_GL(s);
    s.Camera({0, 0, -4}, {0, 0, 0});
    s.Add(Cube(), {-1, 0, 0}, {0.5f, 0.5f, 0.5f, 1});  // blue front at half
    s.Add(Cube(png), {1, 0, 0}, Color::White());       // blue front times the texture
    Image img = s.Frame();
    EXPECT_TRUE(Near(Px(img, 80 - 40, 60), {0, 0, 128}));
    EXPECT_TRUE(Near(Px(img, 80 + 40, 60), {0, 0, 128}));
}

TEST(ModelDraw, CopiesOfAModelAreOneInstancedDrawAndTwoModelsTwo) {
    Stage s;
    REQUIRE_GL(s);
    s.Camera({0, 0, -12}, {0, 0, 0});
    s.tw->CreateObject("sun")->AddComponent<Light>().contactShadows = false;  // their discs are a draw of their own
    auto cube = Cube();
    for (int i = 0; i < 5; ++i) s.Add(cube, {-4.0f + 2 * i, 1.5f, 0}, Color::White());
    s.Frame();
    EXPECT_EQ(s.renderer->stats().instances, 5);
    EXPECT_EQ(s.renderer->stats().drawCalls, 1);
    EXPECT_EQ(s.renderer->stats().triangles, 5 * 12);
    auto other = Cube();  // the same bytes, another model: its own meshes
    for (int i = 0; i < 3; ++i) s.Add(other, {-4.0f + 2 * i, -1.5f, 0}, Color::White());
    Image img = s.Frame();
    EXPECT_EQ(s.renderer->stats().instances, 8);
    EXPECT_EQ(s.renderer->stats().drawCalls, 2);
    // Every copy is where its object is: the centre of each cube shows the front's blue.
    Camera* cam = Camera::Main(*s.tw.world);
    for (float x : {-4.0f, 0.0f, 4.0f}) {
        Vec3 p = cam->WorldToScreenPoint({x, 1.5f, -0.5f});
        EXPECT_TRUE(Near(Px(img, int(p.x), int(p.y)), {0, 0, 255})) << x;
    }
    Vec3 gap = cam->WorldToScreenPoint({-3, 1.5f, -0.5f});
    EXPECT_TRUE(Near(Px(img, int(gap.x), int(gap.y)), {0, 0, 0}));
}

TEST(ModelDraw, AModelCastsOneContactShadowAndARefusedOneIsDrawnAsItsPrimitive) {
    Stage s;
    REQUIRE_GL(s);
    s.Camera({0, 6, -6}, {45, 0, 0}, {0.5f, 0.5f, 0.5f, 1});
    auto floor = s.tw->CreateObject("floor");
    auto& fr = floor->AddComponent<MeshRenderer>();
    fr.setMesh(MeshKind::Plane);
    fr.setCastShadows(false);
    auto fm = std::make_shared<Material>(Color::White());
    fm->setUnlit(true);
    fr.setSharedMaterial(fm);
    auto lo = s.tw->CreateObject("sun");
    lo->transform().setEulerAngles({90, 0, 0});  // straight down
    auto& light = lo->AddComponent<Light>();
    light.shadowStrength = 0.6f;
    s.Add(Cube(), {-1.5f, 0.6f, 0}, Color::White());
    s.Add(nullptr, {1.5f, 0.6f, 0}, {1, 0, 0, 1});  // a refused model: no model, the sphere
    Image img = s.Frame();
    Camera* cam = Camera::Main(*s.tw.world);
    // Beside each object, on the floor, the soft shadow darkens the white floor.
    for (float x : {-1.5f, 1.5f}) {
        Vec3 p = cam->WorldToScreenPoint({x + 0.62f, 0, 0.0f});
        Rgb px = Px(img, int(p.x), int(p.y));
        EXPECT_LT(px.r, 245) << x;
        EXPECT_GT(px.r, 60) << x;
    }
    Vec3 sphere = cam->WorldToScreenPoint({1.5f, 0.6f, 0});
    EXPECT_TRUE(Near(Px(img, int(sphere.x), int(sphere.y)), {255, 0, 0}));
    // The sphere's outline is round: its box's corner shows the floor.
    Vec3 corner = cam->WorldToScreenPoint({1.5f + 0.48f, 0.6f + 0.48f, -0.48f});
    EXPECT_FALSE(Near(Px(img, int(corner.x), int(corner.y)), {255, 0, 0}, 30));
}
