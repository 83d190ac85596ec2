// Level order: which scene a level index plays, the wrap after the last level, restarts that keep
// the index, and the index surviving a restart of the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Codes/level/SceneChanger.h"
#include "TestWorld.h"
#include "engine/core/World.h"
#include "engine/platform/Prefs.h"

namespace {
using namespace engine;

// A game folder of 42 one-object scenes (start, menu, forty levels); each level scene carries a
// "sceneObj" with a SceneChanger, as the real ones do.
struct GameDir {
    std::string dir = testing_support::MakeTempDir("sinkhole-scenes");
    GameDir() {
        std::filesystem::create_directories(dir + "/scenes");
        std::ofstream list(dir + "/scenes.json");
        list << "[";
        for (int i = 0; i < 42; ++i) {
            std::string file = "scenes/s" + std::to_string(i) + ".json";
            list << (i ? ", " : "") << '"' << file << '"';
            std::ofstream(dir + "/" + file)
                << R"({"name": "S)" << i << R"(", "objects": [{"id": 1, "name": "SceneObj", "tag": "sceneObj", )"
                << R"("components": [{"type": "SceneChanger"}]}]})";
        }
        list << "]";
    }
    ~GameDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

struct SceneChangerTest : ::testing::Test {
    GameDir game;
    std::string dataDir = testing_support::MakeTempDir("sinkhole-progress");
    std::unique_ptr<testing_support::TestWorld> tw = Open();

    std::unique_ptr<testing_support::TestWorld> Open() {
        WorldOptions o;
        o.gameDir = game.dir;
        o.dataDir = dataDir;
        return std::make_unique<testing_support::TestWorld>(o);
    }
    ~SceneChangerTest() override {
        tw.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    World& world() { return **tw; }
    SceneChanger& Changer() {
        SceneObject* o = world().FindWithTag("sceneObj");
        EXPECT_NE(o, nullptr);
        return *o->GetComponent<SceneChanger>();
    }
    int Index() { return world().prefs().GetInt(SceneChanger::kLevelKey); }
    int Scene() { return world().activeScene().buildIndex; }
};

TEST_F(SceneChangerTest, LevelIndexPicksItsSceneAndWrapsAfterTheLast) {
    struct Case {
        int stored;
        int scene;
    } cases[] = {
        {0, 2}, {1, 3}, {12, 14}, {39, 41}, {40, 2}, {41, 3}, {85, 7}, {-1, 41},
    };
    ASSERT_TRUE(world().LoadSceneNow(1));
    EXPECT_EQ(Changer().GetLevelSayisi(), 40);
    for (const Case& c : cases) {
        world().prefs().SetInt(SceneChanger::kLevelKey, c.stored);
        Changer().KaldiginLeveleGit();
        tw->Frames(1);
        EXPECT_EQ(Scene(), c.scene) << "levelIndex " << c.stored;
    }
}

TEST_F(SceneChangerTest, NoStoredIndexStartsAtTheFirstLevel) {
    ASSERT_TRUE(world().LoadSceneNow(1));
    EXPECT_FALSE(world().prefs().HasKey(SceneChanger::kLevelKey));
    Changer().KaldiginLeveleGit();
    tw->Frames(1);
    EXPECT_EQ(Scene(), 2);
}

TEST_F(SceneChangerTest, RestartReloadsTheActiveSceneAndKeepsTheIndex) {
    ASSERT_TRUE(world().LoadSceneNow(7));
    world().prefs().SetInt(SceneChanger::kLevelKey, 5);
    Changer().LevelArttir();  // as the win panel does on opening
    Changer().Restart();
    tw->Frames(1);
    EXPECT_EQ(Scene(), 7);
    EXPECT_EQ(Index(), 6);
    // A fresh scene: the changer found by tag is a new object.
    EXPECT_NE(world().FindWithTag("sceneObj"), nullptr);
}

TEST_F(SceneChangerTest, RaisedIndexOutlivesTheProgram) {
    ASSERT_TRUE(world().LoadSceneNow(1));
    Changer().LevelArttir();
    Changer().LevelArttir();
    EXPECT_EQ(Index(), 2);
    EXPECT_FALSE(world().prefs().HasUnflushedChanges());
    tw.reset();
    tw = Open();
    ASSERT_TRUE(world().LoadSceneNow(1));
    EXPECT_EQ(Index(), 2);
    Changer().KaldiginLeveleGit();
    tw->Frames(1);
    EXPECT_EQ(Scene(), 4);
}

}  // namespace
