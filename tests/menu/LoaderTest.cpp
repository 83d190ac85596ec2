// Loading indicators: SliderLoader against the engine's real background load of a scene big
// enough to take several frames (bar and label follow the load's own progress, the scene
// switches when it completes, a missing scene is reported), the percentage rounding, and
// ImageLoader's logistic bar.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Codes/level/SceneChanger.h"
#include "Codes/loading/ImageLoader.h"
#include "Codes/loading/SliderLoader.h"
#include "MenuFixture.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Settings.h"

using namespace menu_test;

namespace {

// A game folder with a small first scene and a second one of n plain objects.
std::string MakeGame(const std::string& root, int n) {
    // Build indices follow the order in scenes.json: 0 is small, 1 is big, 2 is missing. The last
    // is listed but its file is not written, which gives the failing load something real to ask
    // for.
    std::string game = root + "/game";
    std::filesystem::create_directories(game + "/scenes");
    std::ofstream(game + "/scenes.json") << R"(["scenes/small.json", "scenes/big.json", "scenes/missing.json"])";
    std::ofstream(game + "/scenes/small.json") << R"({"name": "Small", "objects": [{"id": 1, "name": "Here"}]})";
    std::ofstream big(game + "/scenes/big.json");
    big << R"({"name": "Big", "objects": [)";
    for (int i = 0; i < n; ++i) big << (i ? "," : "") << R"({"name": "Box)" << i << R"(", "position": [0, 0, 0]})";
    big << "]}";
    return game;
}

// Load() builds the bar, the label and the loader in the current scene and starts the load. The
// three pointers lead into that scene, so they must not be used once the load has switched it.
struct SliderLoaderTest : MenuFixture {
    using MenuFixture::MenuFixture;
    SliderLoader* loader = nullptr;
    UIImage* fill = nullptr;
    Text* label = nullptr;

    void Load(int sceneId) {
        RectTransform& bar = Box("Bar", Canvas(), {0, 0}, {600, 40});
        fill = &bar.object().AddComponent<UIImage>();
        fill->type = ImageType::Filled;
        fill->fillAmount = 0;
        // Bar and label start disabled, so that finding them enabled afterwards proves LoadScene()
        // did it.
        fill->setEnabled(false);
        label = &Box("Label", Canvas(), {0, 50}, {600, 60}).object().AddComponent<Text>();
        label->setEnabled(false);
        loader = &Rect("Loader", &Canvas()).object().AddComponent<SliderLoader>();
        loader->LoadingBarFill = fill;
        loader->YuzdeTxt = label;
        tw.Frames(1);
        loader->LoadScene(sceneId);
    }
};

struct BigGame : SliderLoaderTest {
    // The function-local static makes the folder on the first call and gives the same path after
    // that, so setup, the world's options and teardown agree on it.
    static std::string& Root() {
        static std::string root = testing_support::MakeTempDir("sinkhole-menu-load");
        return root;
    }
    // Runs once before the first fixture is constructed, so the game folder exists when the
    // constructor hands it to the world.
    static void SetUpTestSuite() { MakeGame(Root(), 2600); }
    static void TearDownTestSuite() { std::filesystem::remove_all(Root()); }
    static WorldOptions Game() {
        WorldOptions o;
        o.gameDir = Root() + "/game";
        return o;
    }
    BigGame() : SliderLoaderTest(Game()) {}
};

}  // namespace

// 0.125, 0.375 and 0.625 are exact in a float, so these are true halves: 12.5 goes down to 12,
// 37.5 up to 38 and 62.5 down to 62.
TEST(LoadingPercent, RoundsHalvesToTheEvenNeighbour) {
    struct Case {
        float p;
        const char* text;
    } cases[] = {
        {0, "Loading % 0"},       {0.125f, "Loading % 12"}, {0.135f, "Loading % 14"}, {0.375f, "Loading % 38"},
        {0.625f, "Loading % 62"}, {0.994f, "Loading % 99"}, {1, "Loading % 100"},
    };
    for (const Case& c : cases) EXPECT_EQ(SliderLoader::YuzdeYazisi(c.p), c.text) << c.p;
}

TEST_F(BigGame, BarAndLabelFollowTheLoadsOwnProgressUntilTheSceneSwitches) {
    ASSERT_TRUE(world().LoadSceneNow(0));
    Load(1);
    // The handle is kept apart from the loader, which goes with the old scene; Done() and failed
    // are read after that.
    auto load = loader->yukleme();
    ASSERT_TRUE(load);
    EXPECT_TRUE(fill->enabled());
    EXPECT_TRUE(label->enabled());

    std::vector<float> fills;
    int frames = 0;
    while (!load->Done() && frames < 100) {
        float before = load->progress;  // what the routine reads this frame
        tw.Frames(1);
        ++frames;
        // On the frame the load completes, the old scene is gone with its bar and label, so fill
        // and label would dangle below this line.
        if (load->Done()) break;
        EXPECT_EQ(world().activeScene().name, "Small") << "frame " << frames;
        // The bar treats a progress of 0.9 as full: 0.45 shows as 0.5 and "Loading % 50".
        float p = std::clamp(before / 0.9f, 0.0f, 1.0f);
        EXPECT_FLOAT_EQ(fill->fillAmount, p) << "frame " << frames;
        EXPECT_EQ(label->text, SliderLoader::YuzdeYazisi(p)) << "frame " << frames;
        fills.push_back(fill->fillAmount);
    }
    ASSERT_TRUE(load->Done());
    EXPECT_FALSE(load->failed);
    EXPECT_GE(fills.size(), 5u) << "the big scene takes several frames";
    for (size_t i = 1; i < fills.size(); ++i) EXPECT_GT(fills[i], fills[i - 1]);
    EXPECT_EQ(world().activeScene().name, "Big");
    EXPECT_EQ(world().activeScene().buildIndex, 1);
    EXPECT_EQ(world().activeScene().roots.size(), 2600u);
    EXPECT_EQ(world().Find("Here"), nullptr) << "the old scene and its loading bar are gone";
}

// Index 2 is in the list but has no file. The failed load leaves the old scene up, so the loader
// is still there to be asked.
TEST_F(BigGame, AMissingSceneFileIsReportedAndTheSceneStays) {
    ASSERT_TRUE(world().LoadSceneNow(0));
    Load(2);
    tw.Frames(3);
    EXPECT_TRUE(loader->yukleme()->failed);
    EXPECT_EQ(world().activeScene().name, "Small");
    EXPECT_TRUE(Logged("SliderLoader: scene 2 could not be loaded"));
}

TEST_F(SliderLoaderTest, NoSceneAtTheIndexIsReported) {
    Load(99);
    tw.Frames(2);
    EXPECT_TRUE(loader->yukleme()->failed);
    EXPECT_TRUE(Logged("SliderLoader: scene 99 could not be loaded"));
}

// ---- ImageLoader

namespace {

struct ImageLoaderTest : MenuFixture {
    ImageLoader* loader = nullptr;
    UIImage* own = nullptr;
    UIImage* bar = nullptr;
    Text* label = nullptr;

    void Build(float speed) {
        RectTransform& r = Box("Cover", Canvas(), {0, 0}, {1080, 40});
        own = &r.object().AddComponent<UIImage>();
        own->type = ImageType::Filled;
        own->fillAmount = 0;
        bar = &Box("Bar", Canvas(), {0, 50}, {1080, 40}).object().AddComponent<UIImage>();
        bar->type = ImageType::Filled;
        bar->fillAmount = 0;
        label = &Box("Label", Canvas(), {0, 100}, {600, 60}).object().AddComponent<Text>();
        label->setEnabled(false);
        loader = &r.object().AddComponent<ImageLoader>();
        loader->speed = speed;
        loader->LoadingBarFill = bar;
        loader->YuzdeTxt = label;
    }
};

}  // namespace

TEST_F(ImageLoaderTest, LogisticBarStartsAtHalfFullAndApproachesFull) {
    Build(1);
    EXPECT_FLOAT_EQ(ImageLoader::Sigmoid(0), 0.5f);
    tw.Frames(1);
    EXPECT_EQ(label->text, "Loading % 50") << "the first frame shows half full";
    EXPECT_TRUE(label->enabled());
    EXPECT_GE(own->fillAmount, 0.5f);
    float last = own->fillAmount;
    int frame = 1;
    for (; frame < 60; ++frame) {
        tw.Frames(1);
        EXPECT_GT(own->fillAmount, last);
        EXPECT_FLOAT_EQ(bar->fillAmount, own->fillAmount);
        last = own->fillAmount;
    }
    // Sixty frames bring the argument to about 2, and 1 / (1 + e^-2) = 0.881.
    EXPECT_EQ(label->text, "Loading % 88") << "after one second";
    // The argument grows by 2/60 per frame: 99.5 % is passed just before 2.7 s.
    while (label->text != "Loading % 100" && frame < 600) {
        tw.Frames(1);
        ++frame;
    }
    // Rounding shows 100 from 0.995 on, where the argument is ln(199) = 5.29; at 2 per second that
    // takes 2.65 s.
    EXPECT_NEAR(frame / 60.0, 2.65, 0.05);
    tw.Seconds(5);
    EXPECT_EQ(label->text, "Loading % 100");
    EXPECT_LT(own->fillAmount, 1.0f + 1e-6f);
}

TEST_F(ImageLoaderTest, SpeedScalesTheCurveAndAnInactiveLoaderStandsStill) {
    Build(2);
    // The argument grows by 4/60 per frame, so 30 frames reach the same 2 that took 60 above.
    tw.Frames(30);
    EXPECT_EQ(label->text, "Loading % 88") << "twice the speed, half the time";
    loader->object().SetActive(false);
    // The bar sits on another object that stays active, so its holding still comes from the loader
    // no longer updating.
    float held = bar->fillAmount;
    tw.Frames(30);
    EXPECT_FLOAT_EQ(bar->fillAmount, held);
}

// ---- from a level to the next one: the loading-screen template over the level

TEST_F(MenuFixture, NextLevelGoesThroughTheLoadingScreenTemplate) {
    world().settings().Set("statsUrl", "http://127.0.0.1:9");
    // With 40 stored the next level is scene 2, the one loaded below, so neither the index nor the
    // name Hole can tell the old scene from the new.
    world().prefs().SetInt("levelIndex", 40);
    ASSERT_TRUE(world().LoadSceneNow(2));
    tw.Frames(1);
    SceneObject* sceneObj = world().FindWithTag("sceneObj");
    ASSERT_NE(sceneObj, nullptr);
    SceneChanger* sc = sceneObj->GetComponent<SceneChanger>();
    if (!sc) sc = &sceneObj->AddComponent<SceneChanger>();
    // A Ref turns empty when its object is destroyed, where a plain pointer would dangle; it is
    // how the old Hole is told from the rebuilt one.
    Ref<SceneObject> level(world().Find("Hole"));
    ASSERT_TRUE(level);

    sc->KaldiginLeveleGit();
    // Looked up with no frame in between: the call itself puts up the cover and starts the load.
    SceneObject* cover = world().Find("LoadingScreen");
    ASSERT_NE(cover, nullptr) << "the template's copy goes over the level";
    auto* loader = cover->GetComponent<SliderLoader>();
    ASSERT_NE(loader, nullptr);
    auto load = loader->yukleme();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->buildIndex, 2);
    EXPECT_TRUE(loader->LoadingBarFill->enabled());
    for (int i = 0; i < 60 && !load->Done(); ++i) tw.Frames(1);
    EXPECT_TRUE(load->Done());
    EXPECT_FALSE(load->failed);
    EXPECT_EQ(world().Find("LoadingScreen"), nullptr) << "the cover goes with the old scene";
    EXPECT_FALSE(level) << "the old level went";
    EXPECT_NE(world().Find("Hole"), nullptr) << "and was built anew";
    EXPECT_EQ(world().activeScene().buildIndex, 2);
}
