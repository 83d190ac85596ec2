// Photos through the off-screen renderer: the file decodes to the photo camera's view, its name
// follows the time-stamp or preset rules, preset names cannot leave the photo folder, and K saves
// the whole screen.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "Codes/tools/HiResScreenShots2.h"
#include "Codes/tools/ScreenshotManager.h"
#include "TestWorld.h"
#include "engine/input/Input.h"
#include "engine/platform/Files.h"
#include "engine/platform/Image.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

// Renders small off-screen frames, saves them through the two photo scripts and decodes the files
// again to check pixels, names and folders. SetUp gives each camera its own background, so a
// pixel's colour tells which view was saved: black with a red box for the photo camera, green for
// the main one. The renderer must be initialised before the scene is built and a frame run. Slurp
// and Px then turn a saved file into single pixels to compare.
struct PhotoTest : ::testing::Test {
    testing_support::TestWorld tw;
    Renderer* renderer = nullptr;
    HiResScreenShots2* photo = nullptr;

    void SetUp() override {
        renderer = &tw->GetSystem<Renderer>();
        ASSERT_TRUE(renderer->InitHeadless(64, 48));
        // A red box in the middle of the photo camera's black view; the main camera sees green.
        auto cam = tw->CreateObject("FotoKamera");
        cam->transform().setPosition({0, 0, -5});
        auto& c = cam->AddComponent<Camera>();
        c.setBackgroundColor({0, 0, 0, 1});
        c.setDepth(-10);
        auto box = tw->CreateObject("Kutu");
        box->transform().setLocalScale({2, 2, 2});
        auto& r = box->AddComponent<MeshRenderer>();
        auto red = std::make_shared<Material>(Color{1, 0, 0, 1});
        // The scene has no light, so an unlit material keeps the box plain red whatever the
        // shading.
        red->setUnlit(true);
        r.setSharedMaterial(red);
        auto main = tw->CreateObject("MainCam");
        main->setTag("MainCamera");
        // Placed beyond the box and facing away from it, so this camera sees only its green
        // background.
        main->transform().setPosition({0, 0, 50});
        main->AddComponent<Camera>().setBackgroundColor({0, 1, 0, 1});
        photo = &main->AddComponent<HiResScreenShots2>();
        photo->fotoCamera = &c;
        tw.Frames(1);
    }
    static std::string Slurp(const std::string& p) {
        // Binary mode keeps the image bytes untouched. A file that cannot be opened gives an empty
        // string, which then fails to decode.
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static const uint8_t* Px(const Image& img, int x, int yFromBottom) {
        // Rows are stored from the top down, so y is flipped. In a 64 x 48 image (1, 1) is row 46,
        // byte (46 * 64 + 1) * 4 = 11780. The pointer is valid only while the image lives.
        return &img.rgba[(size_t(img.height - 1 - yFromBottom) * img.width + x) * 4];
    }
};

TEST_F(PhotoTest, PhotoFileShowsThePhotoCamerasViewUnderATimeStampedName) {
    const auto before = static_cast<long long>(std::time(nullptr));
    photo->KameradanGoruntuKaydet3();
    const std::string path = photo->polaroidDosyaYolu;
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(tw.dataDir) / "screenshots");
    std::smatch m;
    // The match results point into this string, so it has to be a named variable that outlives
    // them.
    const std::string name = fs::path(path).filename().string();
    ASSERT_TRUE(std::regex_match(name, m, std::regex("(\\d+)_0\\.png"))) << name;
    EXPECT_GE(std::stoll(m[1]), before);
    // The name carries whole seconds, so two are allowed for a photo taken across a tick.
    EXPECT_LE(std::stoll(m[1]), before + 2);
    auto img = DecodeImage(Slurp(path));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 64);
    EXPECT_EQ(img->height, 48);
    const uint8_t* centre = Px(*img, 32, 24);
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[1], 40);
    const uint8_t* corner = Px(*img, 1, 1);
    EXPECT_LT(corner[0] + corner[1] + corner[2], 30) << "the photo camera's own black, not the main camera's green";
    EXPECT_TRUE(tw->log().Contains("Fotoğraf kaydedildi: " + path));
}

TEST_F(PhotoTest, PresetNameServesOnePhotoAndCannotLeaveThePhotoFolder) {
    photo->SetKayitliDosyaAdi("polaroid");
    photo->KameradanGoruntuKaydet3();
    EXPECT_EQ(fs::path(photo->polaroidDosyaYolu).filename(), "polaroid.png");
    EXPECT_TRUE(fs::exists(fs::path(tw.dataDir) / "screenshots" / "polaroid.png"));
    // The preset is cleared by the photo that used it, which is why the next one goes back to a
    // time-stamped name.
    EXPECT_TRUE(photo->kayitliDosyaAdi.empty());
    photo->KameradanGoruntuKaydet3();
    EXPECT_NE(fs::path(photo->polaroidDosyaYolu).filename(), "polaroid.png") << "one photo only";

    // A step up, a subfolder, a bare parent and a control character: each is rejected whole, and
    // the photo is still saved under the time-stamped name.
    for (const char* evil : {"../escape", "a/b", "..", "x\ny"}) {
        photo->SetKayitliDosyaAdi(evil);
        photo->KameradanGoruntuKaydet3();
        EXPECT_EQ(fs::path(photo->polaroidDosyaYolu).parent_path(), fs::path(tw.dataDir) / "screenshots") << evil;
        EXPECT_TRUE(
            std::regex_match(fs::path(photo->polaroidDosyaYolu).filename().string(), std::regex("\\d+_0\\.png")))
            << evil;
    }
    EXPECT_FALSE(fs::exists(fs::path(tw.dataDir) / "escape.png"));
}

TEST_F(PhotoTest, UnwritableFolderLeavesNoPartialFileAndSaysSo) {
    fs::create_directories(tw.dataDir);
    // A plain file in the folder's place makes creating the folder fail whatever rights the test
    // runs with.
    std::ofstream(fs::path(tw.dataDir) / "screenshots") << "a file where the folder should be";
    photo->KameradanGoruntuKaydet3();
    EXPECT_TRUE(tw->log().Contains("no photo saved"));
    EXPECT_FALSE(tw->log().Contains("Fotoğraf kaydedildi"));
}

TEST_F(PhotoTest, KeyKSavesTheWholeScreenUnderTheDatedName) {
    std::tm t{};
    t.tm_mday = 4;
    // Months count from 0 and years from 1900, so 11 and 126 mean December 2026.
    t.tm_mon = 11;
    t.tm_year = 126;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(ScreenshotManager::FileName(t), "Screenshot 04-December-2026 090507.png");

    tw->CreateObject("Shots")->AddComponent<ScreenshotManager>();
    tw.Frames(1);
    // The key is held for one frame and then let go, and exactly one file is expected from that
    // single press.
    tw->GetSystem<Input>().FeedKey("K", true);
    tw.Frames(1);
    tw->GetSystem<Input>().FeedKey("K", false);
    tw.Frames(1);
    std::vector<fs::path> shots;
    // These shots go straight into the data folder, not into the screenshots subfolder the photos
    // use. The search limited to position 0 tests for the prefix.
    for (const auto& e : fs::directory_iterator(tw.dataDir))
        if (e.path().filename().string().rfind("Screenshot ", 0) == 0) shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(std::regex_match(shots[0].filename().string(),
                                 std::regex("Screenshot \\d\\d-[A-Z][a-z]+-\\d{4} \\d{6}\\.png")));
    auto img = DecodeImage(Slurp(shots[0].string()));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 64);
    const uint8_t* p = Px(*img, 2, 2);
    EXPECT_GT(p[1], 200) << "the screen shows the main camera's green";
}

}  // namespace
}  // namespace engine
