// Off-screen rendering through EGL on Mesa: colours at chosen pixels, PNG output, render
// textures, texture offsets, holes, contact shadows, UI fill, clipping and text, determinism.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/HoleVisual.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"

using namespace engine;

namespace {

struct Rgb {
    int r, g, b, a;
};

// Image rows are stored top first while callers count y from the bottom, so the row is flipped: in
// an image 240 high, y = 5 reads row 234. Both coordinates must lie inside the image, as nothing
// here checks them.
Rgb Px(const Image& img, int x, int yFromBottom) {
    const uint8_t* p = &img.rgba[(size_t(img.height - 1 - yFromBottom) * img.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult Near(Rgb got, Rgb want, int tol = 4) {
    // The tolerance applies to red, green and blue separately. Alpha takes no part, so the fourth
    // number of an expected colour has no effect and a test that cares about alpha compares it
    // itself.
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                         << "," << want.g << "," << want.b << ")";
}

// The corners run round the rectangle from bottom left to bottom right, top right and top left, in
// pixels from the screen's bottom-left corner, the same origin that Px uses.
DrawQuad2D Quad(float x0, float y0, float x1, float y1, Color c) {
    DrawQuad2D q;
    q.corners[0] = {x0, y0};
    q.corners[1] = {x1, y0};
    q.corners[2] = {x1, y1};
    q.corners[3] = {x0, y1};
    q.color = c;
    return q;
}

// The world owns the renderer, so the plain pointer stays good for as long as the stage lives. The
// references that AddCamera and Add return are to components inside the same world.
struct Stage {
    std::unique_ptr<testing_support::TestWorld> tw;
    Renderer* renderer = nullptr;

    explicit Stage(int w = 320, int h = 240) {
        tw = std::make_unique<testing_support::TestWorld>();
        renderer = &tw->world->GetSystem<Renderer>();
        ok = renderer->InitHeadless(w, h);
    }
    // Member initialisers run before the constructor's body wherever they are declared, so this
    // false does not overwrite the result of InitHeadless.
    bool ok = false;
    World& world() { return *tw->world; }

    // Zero angles look along +Z, and a pitch of 90 looks straight down.
    Camera& AddCamera(Vec3 pos, Vec3 euler, float fov = 60, Color bg = {0, 0, 0, 1}) {
        auto o = world().CreateObject("camera");
        o->transform().setPosition(pos);
        o->transform().setEulerAngles(euler);
        auto& c = o->AddComponent<Camera>();
        c.setFieldOfView(fov);
        c.setBackgroundColor(bg);
        return c;
    }
    // Unlit is the default so that a pixel can be compared directly with the material's colour;
    // scenes that need shading pass false. Each call makes its own material, so changing one
    // renderer's colour leaves the others as they were.
    MeshRenderer& Add(MeshKind kind, Vec3 pos, Vec3 scale, Color color, bool unlit = true) {
        auto o = world().CreateObject(MeshKindName(kind));
        o->transform().setPosition(pos);
        o->transform().setLocalScale(scale);
        auto& r = o->AddComponent<MeshRenderer>();
        r.setMesh(kind);
        auto m = std::make_shared<Material>(color);
        m->setUnlit(unlit);
        r.setSharedMaterial(m);
        return r;
    }
    Image Frame() {
        // The frame has to run before the capture, which returns what that frame drew. UI quads
        // and texts stay queued from one frame to the next until Clear is called.
        world().Frame(1.0 / 60);
        return renderer->CaptureScreen();
    }
};

// This is a macro because ASSERT_TRUE returns from the function it stands in, and here that has to
// be the test itself. It goes before the first use of the renderer. The last log line is read only
// when the check fails.
#define REQUIRE_GL(scene) ASSERT_TRUE((scene).ok) << "no EGL context: " << (scene).world().log().Lines().back().text

}  // namespace

TEST(Render, BoxAndUiImageGiveTheirColoursAndTheScreenIsAValidPng) {
    Stage s;
    REQUIRE_GL(s);
    // Times 255, these channels give the 51, 102 and 153 expected below.
    s.AddCamera({0, 0, -5}, {0, 0, 0}, 60, {0.2f, 0.4f, 0.6f, 1});
    s.Add(MeshKind::Box, {0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1});
    s.renderer->ui2d().AddQuad(Quad(0, 0, 40, 30, {0, 1, 0, 1}));
    Image img = s.Frame();
    ASSERT_EQ(img.width, 320);
    ASSERT_EQ(img.height, 240);
    EXPECT_TRUE(Near(Px(img, 160, 120), {255, 0, 0, 255}));     // the box
    EXPECT_TRUE(Near(Px(img, 300, 220), {51, 102, 153, 255}));  // the clear colour
    EXPECT_TRUE(Near(Px(img, 5, 5), {0, 255, 0, 255}));         // the UI image
    EXPECT_TRUE(Near(Px(img, 45, 5), {51, 102, 153, 255}));     // just beside it
    // The box spans 1 unit at distance 4.5: 240 * 1 / (2 * 4.5 * tan 30) = 46 px high.
    int top = 120;
    while (top < 239 && Px(img, 160, top + 1).r > 128) ++top;
    // Half of 46 px puts the box's top edge near y = 143.1. The last pixel whose centre is covered
    // is then 142, so the loop counts about 22, which the tolerance of 2 takes in.
    EXPECT_NEAR(top - 120, 23, 2);

    std::string dir = testing_support::MakeTempDir("sinkhole-render-shot");
    std::string path = dir + "/screen.png";
    ASSERT_TRUE(s.renderer->SaveScreenshot(path));
    std::ifstream f(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // PNG is lossless and no frame runs between the capture and the save, so the decoded pixels
    // must equal the captured ones byte for byte.
    auto decoded = DecodeImage(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 320);
    EXPECT_EQ(decoded->height, 240);
    EXPECT_EQ(decoded->rgba, img.rgba);
    // Asking for a capture saves at the end of the next frame.
    s.renderer->CaptureScreenshot(dir + "/later.png");
    EXPECT_FALSE(std::filesystem::exists(dir + "/later.png"));
    s.world().Frame(1.0 / 60);
    EXPECT_TRUE(std::filesystem::exists(dir + "/later.png"));
    EXPECT_FALSE(s.renderer->SaveScreenshot(dir + "/no/such/folder/x.png"));
    EXPECT_TRUE(s.world().log().Contains("SavePng: cannot write"));
    std::filesystem::remove_all(dir);
}

TEST(Render, NearerObjectsHideFartherOnesAndTheLightShadesTheLitSide) {
    Stage s;
    REQUIRE_GL(s);
    s.AddCamera({0, 0, -6}, {0, 0, 0}, 60);
    s.Add(MeshKind::Box, {0, 0, 0}, {3, 3, 1}, {1, 0, 0, 1});
    s.Add(MeshKind::Box, {0, 0, -2}, {0.5f, 0.5f, 0.5f}, {0, 0, 1, 1});  // in front, smaller
    auto& sphere = s.Add(MeshKind::Sphere, {0, 0, -3}, {1, 1, 1}, {1, 1, 1, 1}, false);
    // At y = 0 the sphere would stand between the camera and the small box and hide the blue
    // centre pixel, so it is raised by one unit before the frame.
    sphere.transform().setPosition({0, 1.0f, -3});
    auto lo = s.world().CreateObject("light");
    lo->transform().setRotation(Quat::LookRotation({1, 0, 0.3f}));  // shining toward +X
    lo->AddComponent<Light>();
    Image img = s.Frame();
    EXPECT_TRUE(Near(Px(img, 160, 120), {0, 0, 255, 255}));
    // On the red face, 5.5 units away, 40 px below the centre is about 1.06 units, within the half
    // height of 1.5. The blue box ends about 14 px from the centre, and the sphere is above it.
    EXPECT_TRUE(Near(Px(img, 160, 80), {255, 0, 0, 255}));
    // The sphere's -X side faces the light.
    Vec3 left = Camera::Main(s.world())->WorldToScreenPoint({-0.35f, 1.0f, -3.2f});
    Vec3 right = Camera::Main(s.world())->WorldToScreenPoint({0.35f, 1.0f, -3.2f});
    // Screen points count from the bottom left as Px does, so they can be passed straight on. Both
    // lie 0.40 from the sphere's centre, inside its radius of 0.5, and so land on the sphere and
    // not on the box behind.
    Rgb l = Px(img, int(left.x), int(left.y)), r = Px(img, int(right.x), int(right.y));
    // Comparing the two sides with each other, not with fixed colours, leaves room for changes in
    // the shading formula.
    EXPECT_GT(l.r, r.r + 60) << l.r << " vs " << r.r;
}

// The scene depends on no clock or random value and is built in a fixed order, so two stages
// passed through here hold equal scenes. It mixes lit meshes, a hole and non-ASCII text to bring
// several drawing paths into the comparison.
void BuildLevel(Stage& s) {
    s.AddCamera({2, 6, -8}, {30, -10, 0}, 55, {0.3f, 0.3f, 0.35f, 1});
    s.Add(MeshKind::Plane, {0, 0, 0}, {1, 1, 1}, {0.6f, 0.7f, 0.5f, 1}, false);
    // The index gives the mesh kind and column by i % 4 and the row by i / 4. For i = 7 that is
    // kind 3 at x = 2.5, z = 0.5, with red and blue both 0.55.
    for (int i = 0; i < 12; ++i)
        s.Add(static_cast<MeshKind>(i % 4), {float(i % 4) * 1.5f - 2, 0.5f, float(i / 4) * 1.5f - 1},
              {0.8f, 0.8f, 0.8f}, {0.2f + 0.05f * i, 0.5f, 0.9f - 0.05f * i, 1}, false);
    auto hole = s.world().CreateObject("hole");
    hole->transform().setPosition({0, 0, -3});
    hole->AddComponent<HoleVisual>().radius = 1;
    DrawText2D t;
    t.text = "Seviye 3 — Ğüzel";
    t.rectMin = {10, 10};
    t.rectMax = {310, 60};
    t.fontSize = 24;
    s.renderer->ui2d().AddText(t);
}

TEST(Render, IdenticalScenesRenderIdenticalBytes) {
    Stage a, b;
    REQUIRE_GL(a);
    REQUIRE_GL(b);
    BuildLevel(a);
    BuildLevel(b);
    // Both stages are alive while each one renders, so state leaking from one renderer into the
    // other would also show up as a difference.
    Image ia = a.Frame(), ib = b.Frame();
    ASSERT_EQ(ia.rgba.size(), ib.rgba.size());
    EXPECT_TRUE(ia.rgba == ib.rgba);
    EXPECT_EQ(EncodePng(ia), EncodePng(ib));
    // And the picture is not empty: the level differs from its clear colour in many pixels.
    int differing = 0;
    // Every fourth pixel both ways gives 80 * 60 = 4800 samples, of which more than 1000 must
    // differ. The clear colour 0.3, 0.3, 0.35 is about 77, 77, 89 in bytes.
    for (int y = 0; y < ia.height; y += 4)
        for (int x = 0; x < ia.width; x += 4)
            if (!Near(Px(ia, x, y), {77, 77, 89, 255}, 6)) ++differing;
    EXPECT_GT(differing, 1000);
}

TEST(Render, RenderTexturesAreCameraTargetsReadBackAndShownByTheUi) {
    Stage s;
    REQUIRE_GL(s);
    Camera& cam = s.AddCamera({0, 0, -5}, {0, 0, 0}, 60, {0, 1, 0, 1});
    auto rt = std::make_shared<RenderTexture>(64, 32);
    cam.setTargetTexture(rt);
    s.Add(MeshKind::Box, {0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1});
    // White leaves the texture's colours untinted, and the quad covers the whole screen, so the 64
    // by 32 target is stretched over 320 by 240.
    auto q = Quad(0, 0, 320, 240, Color::White());
    q.texture = rt;
    s.renderer->ui2d().AddQuad(q);
    // A single frame must do: the camera has to draw into the target before the UI samples it, or
    // the screen would not show the box yet.
    Image screen = s.Frame();
    Image target = s.renderer->ReadPixels(*rt);
    ASSERT_EQ(target.width, 64);
    ASSERT_EQ(target.height, 32);
    EXPECT_TRUE(Near(Px(target, 32, 16), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(Px(target, 2, 2), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(Px(screen, 160, 120), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(Px(screen, 5, 5), {0, 255, 0, 255}));

    // A one-off render at another size leaves the camera's own target in place.
    Image once = s.renderer->RenderToImage(cam, 50, 40);
    EXPECT_EQ(once.width, 50);
    EXPECT_EQ(once.height, 40);
    EXPECT_TRUE(Near(Px(once, 25, 20), {255, 0, 0, 255}));
    EXPECT_EQ(cam.targetTexture(), rt);

    // CPU pixels (a video frame) replace the contents; a release empties them.
    cam.setEnabled(false);
    // The camera is switched off first because its next render would draw over these pixels. The
    // buffer starts as zeros, and the loop sets blue and alpha, which makes it opaque blue.
    Image frame{64, 32, std::vector<uint8_t>(64 * 32 * 4, 0)};
    for (size_t i = 0; i < frame.rgba.size(); i += 4) frame.rgba[i + 2] = frame.rgba[i + 3] = 255;
    rt->SetImage(frame);
    // The quad queued earlier still refers to the same render texture, so the new pixels reach the
    // screen without adding it again.
    screen = s.Frame();
    EXPECT_TRUE(Near(Px(screen, 160, 120), {0, 0, 255, 255}));
    rt->Release();
    EXPECT_TRUE(Near(Px(s.renderer->ReadPixels(*rt), 10, 10), {0, 0, 0, 0}));
    // Near ignores alpha, so the emptied texture's transparency needs its own check.
    EXPECT_EQ(Px(s.renderer->ReadPixels(*rt), 10, 10).a, 0);
}

TEST(Render, TextureOffsetAndScaleMoveTheTexture) {
    Stage s;
    REQUIRE_GL(s);
    s.AddCamera({0, 0, -5}, {0, 0, 0}, 60);
    Image two{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};  // left red, right blue
    auto tex = std::make_shared<Texture>(two);
    // With linear filtering the half-scale case would blend: its right sample falls between the
    // two texel centres at u = 0.25 and 0.75. Point sampling keeps each sample pure red or pure
    // blue.
    tex->setFilter(TextureFilter::Point);
    auto& quad = s.Add(MeshKind::Quad, {0, 0, 0}, {4, 4, 1}, Color::White());
    quad.material().setMainTexture(tex);
    struct Case {
        Vec2 offset, scale;
        Rgb left, right;
    };
    const Case cases[] = {
        {{0, 0}, {1, 1}, {255, 0, 0, 255}, {0, 0, 255, 255}},
        {{0.5f, 0}, {1, 1}, {0, 0, 255, 255}, {255, 0, 0, 255}},
        {{0, 0}, {0.5f, 1}, {255, 0, 0, 255}, {255, 0, 0, 255}},
    };
    // At distance 5, 36 px is about 0.87 units, so the samples sit at u = 0.28 and 0.72. An offset
    // of 0.5 moves them to 0.78 and 1.22, which wraps to 0.22 and swaps the colours. A scale of
    // 0.5 gives 0.14 and 0.36, both in the red texel. The scene is reused, so each case sets both
    // values.
    for (const Case& c : cases) {
        quad.material().setMainTextureOffset(c.offset);
        quad.material().setMainTextureScale(c.scale);
        Image img = s.Frame();
        // The quad spans x in [-2, 2]; sample at -1 and +1.
        EXPECT_TRUE(Near(Px(img, 160 - 36, 120), c.left)) << c.offset.x << " " << c.scale.x;
        EXPECT_TRUE(Near(Px(img, 160 + 36, 120), c.right)) << c.offset.x << " " << c.scale.x;
    }
    // The material's colour tints the texture.
    quad.material().setColor({0.5f, 1, 1, 1});
    quad.material().setMainTextureOffset({0, 0});
    quad.material().setMainTextureScale({1, 1});
    // The tint multiplies: 255 * 0.5 gives 128 red, while the texel's zero green and blue stay
    // zero although the tint has them at 1.
    EXPECT_TRUE(Near(Px(s.Frame(), 160 - 36, 120), {128, 0, 0, 255}, 2));
}

TEST(Render, AHoleShowsWhatFallsIntoItButNotWhatIsUnderTheFloor) {
    Stage s;
    REQUIRE_GL(s);
    Camera& cam = s.AddCamera({0, 8, 0}, {90, 0, 0}, 60);
    s.Add(MeshKind::Plane, {0, 0, 0}, {1, 1, 1}, {0.7f, 0.7f, 0.7f, 1});
    auto ho = s.world().CreateObject("hole");
    auto& hole = ho->AddComponent<HoleVisual>();
    hole.radius = 1;
    // This box and the next have their tops at y = -0.5, equally far below the floor, so only
    // their place relative to the hole decides which one shows.
    s.Add(MeshKind::Box, {0, -0.8f, 0}, {0.6f, 0.6f, 0.6f}, {1, 0, 0, 1});  // falling in
    s.Add(MeshKind::Box, {3, -0.8f, 0}, {0.6f, 0.6f, 0.6f}, {1, 0, 0, 1});  // under the floor
    s.Add(MeshKind::Box, {-3, 0.5f, 2}, {1, 1, 1}, {0, 0, 1, 1}, false);    // resting on it
    Image img = s.Frame();
    // Points are named on the floor plane and projected, so a sample shows whatever the camera
    // sees through that spot, which may lie deeper.
    auto at = [&](Vec3 w) {
        Vec3 p = cam.WorldToScreenPoint(w);
        return Px(img, int(p.x), int(p.y));
    };
    Rgb inHole = at({0, 0, 0});
    EXPECT_GT(inHole.r, 150);  // red, darkened with depth
    // The box is unlit pure red, so an undarkened pixel would be 255 and fail this bound.
    EXPECT_LT(inHole.r, 250);
    EXPECT_LT(inHole.g, 10);
    EXPECT_TRUE(Near(at({3, 0, 0}), {179, 179, 179, 255}));  // the floor hides the other box
    // This point is 0.96 from the hole's centre, just inside the radius of 1 and clear of the
    // falling box, whose half width is 0.3.
    Rgb opening = at({0.75f, 0, 0.6f});
    EXPECT_LT(opening.r + opening.g + opening.b, 3 * 60);  // the dark opening
    // At 1.04 the sample is just outside the opening.
    Rgb rim = at({0, 0, 1.04f});
    EXPECT_FALSE(Near(rim, {179, 179, 179, 255}, 10));  // the rim ring is not floor
    // A contact shadow darkens the floor beside the resting box, not far from it.
    Rgb beside = at({-2.4f, 0, 2.15f}), far = at({-1.0f, 0, -2.5f});
    EXPECT_TRUE(Near(far, {179, 179, 179, 255}));
    EXPECT_LT(beside.r, far.r - 8) << beside.r;
}

// The floor in two or four pieces, as levels are built: an opening across a seam or a corner
// shows its pit as it does over one piece, while what is under the floor stays hidden.
TEST(Render, AHoleOverSeveralFloorPiecesShowsItsPit) {
    struct Case {
        const char* name;
        std::vector<std::pair<Vec3, Vec3>> pieces;
    };  // centre, size
    // The pieces are slabs 1 unit thick with their tops at y = 0. The seam pieces have unequal
    // depths, 6.6 and 6, but meet at z = 0, and the corner pieces meet at the origin, so each join
    // runs through the hole's centre.
    const Case cases[] = {
        {"one piece", {{{0, -0.5f, 0}, {12, 1, 12}}}},
        {"a seam", {{{0, -0.5f, -3.3f}, {12, 1, 6.6f}}, {{0, -0.5f, 3.0f}, {12, 1, 6}}}},
        {"a corner",
         {{{-3, -0.5f, -3}, {6, 1, 6}},
          {{3, -0.5f, -3}, {6, 1, 6}},
          {{-3, -0.5f, 3}, {6, 1, 6}},
          {{3, -0.5f, 3}, {6, 1, 6}}}},
    };
    // Each case gets a fresh stage, so no floor is left over from the one before. A missing
    // context ends the whole test, not just this round.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Stage s;
        REQUIRE_GL(s);
        Camera& cam = s.AddCamera({0, 8, 0}, {90, 0, 0}, 60);
        for (auto& [centre, size] : k.pieces) s.Add(MeshKind::Box, centre, size, {0.7f, 0.7f, 0.7f, 1});
        auto ho = s.world().CreateObject("hole");
        ho->AddComponent<HoleVisual>().radius = 1;
        // The box is off centre, leaving the opposite side of the opening empty for the pit
        // sample. Its top is at y = -0.55, within the slab's thickness, so it shows only if the
        // slab is cut open.
        s.Add(MeshKind::Box, {0.5f, -0.8f, 0.5f}, {0.5f, 0.5f, 0.5f}, {1, 0, 0, 1});  // falling in
        s.Add(MeshKind::Box, {3, -0.8f, 3}, {0.6f, 0.6f, 0.6f}, {1, 0, 0, 1});        // under the floor
        Image img = s.Frame();
        auto at = [&](Vec3 w) {
            Vec3 p = cam.WorldToScreenPoint(w);
            return Px(img, int(p.x), int(p.y));
        };
        // This spot is 0.67 from the centre, inside the opening, and on the other side of the
        // joins from the red box.
        Rgb pit = at({-0.5f, 0, -0.45f});
        EXPECT_LT(pit.r + pit.g + pit.b, 3 * 60) << pit.r << "," << pit.g << "," << pit.b;  // the dark opening
        Rgb inHole = at({0.5f, 0, 0.5f});
        EXPECT_GT(inHole.r, 150);
        EXPECT_LT(inHole.g, 10);
        EXPECT_TRUE(Near(at({3, 0, 3}), {179, 179, 179, 255}));  // the floor hides the other box
    }
}

TEST(Render, UiFillClipAndTurkishText) {
    // There is no camera in this scene, and the checks count on an untouched pixel being black.
    Stage s(200, 200);
    REQUIRE_GL(s);
    auto& ui = s.renderer->ui2d();
    auto half = Quad(0, 150, 200, 200, Color::White());
    // The default fill runs from the left, so half of 200 px is white up to x = 100: the sample at
    // 50 is lit and the one at 150 is not.
    half.fill = 0.5f;
    ui.AddQuad(half);
    auto clipped = Quad(0, 0, 200, 100, {1, 0, 0, 1});
    clipped.clipMin = {0, 0};
    // The clip cuts the 200 px wide quad at x = 50, which also keeps its red out from under the
    // radial quad, whose unfilled quarters are expected to be black.
    clipped.clipMax = {50, 100};
    ui.AddQuad(clipped);
    auto radial = Quad(100, 0, 200, 100, {0, 1, 0, 1});
    radial.fill = 0.25f;
    radial.fillMethod = 2;  // from the bottom, clockwise: the bottom-left quarter
    ui.AddQuad(radial);
    Image img = s.Frame();
    EXPECT_TRUE(Near(Px(img, 50, 175), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(Px(img, 150, 175), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(Px(img, 25, 50), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(Px(img, 75, 50), {0, 0, 0, 255}));
    // The radial quad's centre is (150, 50), so this sample is in the bottom-left quarter, and the
    // next two are in the top-right and bottom-right ones.
    EXPECT_TRUE(Near(Px(img, 120, 20), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(Px(img, 180, 80), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(Px(img, 180, 20), {0, 0, 0, 255}));

    // Text: every Turkish letter draws ink, and differently from the fallback glyph.
    auto inkOf = [&](const std::string& text) {
        // Without this the quads above and the previous letter would still be drawn and counted as
        // ink.
        s.renderer->ui2d().Clear();
        DrawText2D t;
        t.text = text;
        t.rectMin = {0, 0};
        t.rectMax = {200, 200};
        t.fontSize = 60;
        s.renderer->ui2d().AddText(t);
        Image im = s.Frame();
        std::vector<uint8_t> ink;
        // One channel per pixel is enough to compare the shapes of two glyphs.
        for (size_t i = 0; i < im.rgba.size(); i += 4) ink.push_back(im.rgba[i]);
        return ink;
    };
    auto fallback = inkOf("?");
    for (const char* letter : {"ğ", "ş", "ı", "İ", "ç"}) {
        auto ink = inkOf(letter);
        int lit = 0;
        for (uint8_t v : ink) lit += v > 128;
        // A blank glyph would also differ from the fallback, so the letter must light a minimum
        // number of pixels as well.
        EXPECT_GT(lit, 40) << letter;
        EXPECT_NE(ink, fallback) << letter;
    }
}

TEST(Render, TheScreenFollowsResizing) {
    Stage s(320, 240);
    REQUIRE_GL(s);
    Camera& cam = s.AddCamera({0, 0, -5}, {0, 0, 0}, 60);
    s.Add(MeshKind::Box, {1, 0, 0}, {0.5f, 0.5f, 0.5f}, {1, 1, 0, 1});
    // The size changes after the renderer and the camera exist, so both have to pick it up for the
    // next frame.
    s.world().SetScreenSize(200, 100);
    Image img = s.Frame();
    EXPECT_EQ(img.width, 200);
    EXPECT_EQ(img.height, 100);
    // With the new size the point projects to about x = 117, y = 50. The old size would give x
    // near 202, outside the 200 px image.
    Vec3 p = cam.WorldToScreenPoint({1, 0, 0});
    EXPECT_TRUE(Near(Px(img, int(p.x), int(p.y)), {255, 255, 0, 255}));
}

TEST(Render, AWorldRunsWithoutAnyRenderer) {
    testing_support::TestWorld tw;
    auto o = tw->CreateObject("things");
    o->AddComponent<Camera>();
    o->AddComponent<MeshRenderer>();
    o->AddComponent<HoleVisual>();
    tw.Frames(3);
    // FindSystem only looks a system up, whereas GetSystem would bring a renderer into being and
    // defeat the check.
    EXPECT_EQ(tw->FindSystem<Renderer>(), nullptr);
    EXPECT_NE(Camera::Main(*tw), nullptr);
}

TEST(Render, AContextThatCannotStartIsLoggedAndTheWorldRunsOn) {
    testing_support::TestWorld tw;
    auto& r = tw->GetSystem<Renderer>();
    // The callback reports that the context could not be made current. Initialisation then returns
    // false, and the renderer stays usable as an object that is not ready.
    EXPECT_FALSE(r.InitWithCurrentContext([] { return false; }, nullptr));
    EXPECT_FALSE(r.ready());
    EXPECT_EQ(tw->log().Count("Renderer: the OpenGL context cannot be made current"), 1u);
    auto o = tw->CreateObject("cam");
    o->AddComponent<Camera>();
    o->AddComponent<MeshRenderer>();
    tw.Frames(2);
    // With no context a capture gives an empty image, and a save reports failure.
    EXPECT_TRUE(r.CaptureScreen().rgba.empty());
    EXPECT_FALSE(r.SaveScreenshot("/tmp/never-written.png"));
}
