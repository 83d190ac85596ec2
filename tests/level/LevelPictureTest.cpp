// The first level as drawn: the hole's pit shows wherever the hole stands, the seam between the
// two floor pieces (z = 6.8, the way into the upper area) included.
#include <gtest/gtest.h>

#include "LevelFixture.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"

using namespace engine;
using level_test::Level;

namespace {

constexpr float kSeamZ = 6.8f;

int Brightness(const Image& img, Vec3 screen) {
    int x = int(screen.x), y = int(screen.y);
    const uint8_t* p = &img.rgba[(size_t(img.height - 1 - y) * img.width + x) * 4];
    return p[0] + p[1] + p[2];
}

}  // namespace

TEST(LevelPicture, TheHoleShowsItsPitOnEitherFloorPieceAndAcrossTheSeam) {
    Level lv;
    // Only the floor is under test: nothing to swallow may stand over the opening.
    for (SceneObject* o : lv.Swallowables()) lv.world().Destroy(o);
    Renderer& renderer = lv.world().GetSystem<Renderer>();
    ASSERT_TRUE(renderer.InitHeadless(200, 200)) << lv.world().log().Lines().back().text;
    auto top = lv.world().CreateObject("TopCamera");
    top->transform().setEulerAngles({90, 0, 0});
    Camera& cam = top->AddComponent<Camera>();
    cam.setFieldOfView(40);

    // On each piece away from the seam, then on the seam itself.
    for (float z : {kSeamZ - 2.5f, kSeamZ + 2.5f, kSeamZ}) {
        SCOPED_TRACE("hole at z = " + std::to_string(z));
        lv.PutHoleAt(0, z);
        lv.Frames(1);
        top->transform().setPosition({0, 5, z});
        Image img = renderer.RenderToImage(cam, 200, 200);
        ASSERT_EQ(img.width, 200);
        auto at = [&](float dx, float dz) { return Brightness(img, cam.WorldToScreenPoint({dx, 0, z + dz})); };
        int floor = at(-2.0f, 0.3f);
        for (auto [dx, dz] : {std::pair{-0.35f, -0.35f}, {0.35f, -0.35f}, {-0.35f, 0.35f}, {0.35f, 0.35f}})
            EXPECT_LT(at(dx, dz) * 2, floor) << "at " << dx << ", " << dz << " against the floor's " << floor;
    }
}
