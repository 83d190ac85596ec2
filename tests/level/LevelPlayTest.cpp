// Whole-level checks: the scene as written (wiring, sizes, layers), and a scripted headless run
// that steers the joystick's axes through the Input system the way a player looking at the
// screen would: toward the nearest object the hole can take.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "LevelFixture.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"

using namespace engine;
using level_test::Level;

TEST(LevelScene, LoadsWithEverythingWired) {
    Level lv;
    for (auto& l : lv.world().log().Lines())
        // The advert facade misses the start scene's application object when a level runs alone.
        if (l.level >= LogLevel::Warning && l.text.rfind("AdsManager:", 0) != 0) ADD_FAILURE() << l.text;
    auto objects = lv.Swallowables();
    EXPECT_GE(objects.size(), 60u);
    EXPECT_LE(objects.size(), 150u);
    EXPECT_EQ(lv.world().FindWithTag("hole"), &lv.holeObj());
    EXPECT_TRUE(lv.camera().CompareTag("MainCamera"));
    // Above and behind the hole, looking at it.
    Vec3 cam = lv.camera().transform().position(), hole = lv.holeObj().transform().position();
    EXPECT_GT(cam.y - hole.y, 5);
    EXPECT_LT(cam.z, hole.z);
    Vec3 s = lv.camera().WorldToViewportPoint(hole);
    EXPECT_NEAR(s.x, 0.5f, 0.01f);
    EXPECT_GT(s.y, 0.3f);
    EXPECT_LT(s.y, 0.7f);

    // Sizes grow strictly with the level that may take them, and every score has its popup.
    std::map<int, std::pair<float, float>> sizeByLevel;  // level -> smallest, largest footprint
    for (SceneObject* o : objects) {
        auto* data = o->GetComponent<PrefDegiskenler>();
        ASSERT_NE(data, nullptr) << o->name();
        ASSERT_TRUE(data->yutulanObjeTexture) << o->name();
        // Unit meshes: the scale is the diameter (or side) on the floor.
        float footprint = o->transform().lossyScale().x;
        auto [it, fresh] = sizeByLevel.try_emplace(data->yenilecegiDelikLevel, footprint, footprint);
        it->second.first = std::min(it->second.first, footprint);
        it->second.second = std::max(it->second.second, footprint);
        ASSERT_LT(data->puanIndex, static_cast<int>(lv.trigger().rawImagePopupPrefab.size()));
        EXPECT_TRUE(lv.trigger().rawImagePopupPrefab[static_cast<size_t>(data->puanIndex)]);
    }
    EXPECT_GE(sizeByLevel.size(), 4u);
    float below = 0;
    for (auto& [level, range] : sizeByLevel) {
        EXPECT_GT(range.first, below) << "level " << level;
        below = range.second;
    }
    EXPECT_EQ(static_cast<int>(sizeByLevel.rbegin()->first),
              static_cast<int>(lv.takip().delikLevelPuanEsikler.size()) - 1);
}

TEST(LevelScene, LayersLetOnlyFallingObjectsThroughTheOpening) {
    Level lv;
    auto& ph = lv.world().GetSystem<PhysicsWorld>();
    auto& rim = *lv.world().Find("Hole/DelikKenari")->GetComponent<HoleHandler>();
    int normal = rim.NormalSphereLayer, falling = rim.FallingSphereLayer;
    int floor = lv.world().Find("Seviye/ZeminCollider")->layer();
    int frame = lv.world().Find("Hole/Cerceve/Cerceve0")->layer();
    int holeLayer = lv.holeObj().layer();
    int area = lv.world().Find("OyunAlani/GreenCube1")->layer();
    EXPECT_NE(normal, falling);
    EXPECT_EQ(lv.Swallowables()[0]->layer(), normal);
    EXPECT_TRUE(ph.GetLayerCollision(normal, floor));
    EXPECT_FALSE(ph.GetLayerCollision(falling, floor));
    EXPECT_TRUE(ph.GetLayerCollision(falling, frame));
    EXPECT_FALSE(ph.GetLayerCollision(normal, frame));
    EXPECT_TRUE(ph.GetLayerCollision(holeLayer, normal));
    EXPECT_TRUE(ph.GetLayerCollision(holeLayer, falling));
    EXPECT_FALSE(ph.GetLayerCollision(holeLayer, holeLayer));  // the hole's volumes ignore each other
    EXPECT_FALSE(ph.GetLayerCollision(holeLayer, floor));
    for (int l = 0; l < kLayerCount; ++l) EXPECT_FALSE(ph.GetLayerCollision(area, l)) << l;
}

namespace {

// Steers toward the nearest object on the floor that the hole's level allows.
void SteerOnce(Level& lv) {
    Vec3 h = lv.holeObj().transform().position();
    SceneObject* best = nullptr;
    float bestDistance = 1e9f;
    for (SceneObject* o : lv.Swallowables()) {
        if (o->GetComponent<PrefDegiskenler>()->yenilecegiDelikLevel > lv.takip().delikAktifLevel) continue;
        Vec3 p = o->transform().position();
        if (p.y < -0.2f) continue;  // already on its way down
        float d = std::hypot(p.x - h.x, p.z - h.z);
        if (d < bestDistance) {
            bestDistance = d;
            best = o;
        }
    }
    if (!best || bestDistance < 1e-3f) {
        lv.Stick(0, 0);
        return;
    }
    Vec3 p = best->transform().position();
    lv.Stick((p.x - h.x) / bestDistance, (p.z - h.z) / bestDistance);
}

struct RunResult {
    float score = 0;
    int level = 0;
    size_t left = 0;
    std::vector<double> levelUpTimes;
    std::string log;
};

RunResult PlayFor(double seconds) {
    Level lv;
    RunResult r;
    int level = lv.takip().delikAktifLevel;
    for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
        SteerOnce(lv);
        lv.Frames(1);
        if (lv.takip().delikAktifLevel != level) {
            level = lv.takip().delikAktifLevel;
            r.levelUpTimes.push_back(lv.world().time().time());
        }
    }
    r.score = lv.trigger().toplamPuan;
    r.level = level;
    r.left = lv.Swallowables().size();
    // The game's own lines; network failures (the services are not running here) carry the
    // transport's timings, which differ from run to run.
    for (auto& l : lv.world().log().Lines())
        if (l.text.find("Couldn't connect") == std::string::npos) r.log += l.text + "\n";
    return r;
}

}  // namespace

TEST(LevelRun, ScriptedPlaySwallowsEverythingAndLevelsUp) {
    int total = 0, count = 0;
    {
        Level lv;
        for (SceneObject* o : lv.Swallowables()) total += o->GetComponent<PrefDegiskenler>()->puanIndex, ++count;
    }
    Level lv;
    int level = 0, swallowed = 0;
    std::set<float> pitches;
    for (int f = 0; f < 80 * 60; ++f) {
        SteerOnce(lv);
        lv.Frames(1);
        level = std::max(level, lv.takip().delikAktifLevel);
    }
    swallowed = count - static_cast<int>(lv.Swallowables().size());
    for (SceneObject* o : lv.Swallowables()) {
        Vec3 p = o->transform().position();
        ADD_FAILURE() << "left: " << o->name() << " at " << p.x << " " << p.y << " " << p.z << " layer " << o->layer();
    }
    EXPECT_EQ(lv.Swallowables().size(), 0u);
    EXPECT_EQ(swallowed, count);
    EXPECT_FLOAT_EQ(lv.trigger().toplamPuan, static_cast<float>(total));
    EXPECT_EQ(level, 3);
    EXPECT_EQ(lv.takip().delikAktifLevel, 3);
    EXPECT_NEAR(lv.hole().moveSpeed, 5 * std::pow(1.15f, 3), 1e-3f);
    EXPECT_EQ(lv.world().device().Record(Buzz::HapticSelection).count, count);
    EXPECT_EQ(lv.world().log().Count("Yutuldu ve merkeze çekiliyor: "), static_cast<size_t>(count));
    EXPECT_FALSE(lv.world().log().Contains("slimeLog yenilecegiDelikLevel > delikLevel"));
    auto plays = lv.Plays("YutmaSesi");
    EXPECT_GT(plays.size(), static_cast<size_t>(count) / 2);
    EXPECT_LE(plays.size(), static_cast<size_t>(count));
    for (auto& l : lv.world().log().Lines()) EXPECT_LT(l.level, LogLevel::Error) << l.text;
}

TEST(LevelRun, SameScriptSameGame) {
    RunResult a = PlayFor(25), b = PlayFor(25);
    EXPECT_GE(a.levelUpTimes.size(), 2u);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.levelUpTimes, b.levelUpTimes);
    EXPECT_EQ(a.log, b.log);
}

// The whole swallow-everything run, recorded before resting objects began leaving the simulation
// (tests/level/data/swallow_run.txt): the score, what is left, the level and every log line must
// come out the same. Resting objects now wake in another order, so lines are compared as a
// multiset. SINKHOLE_RECORD_SWALLOW_RUN=FILE writes the run instead of comparing.
std::string SwallowRun() {
    RunResult r = PlayFor(80);
    std::ostringstream got;
    got << "score " << r.score << "\nleft " << r.left << "\nlevel " << r.level << "\n" << r.log;
    return got.str();
}

std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(LevelRun, SwallowEverythingRunMatchesItsRecording) {
    std::string got = SwallowRun();
    if (const char* out = std::getenv("SINKHOLE_RECORD_SWALLOW_RUN")) {
        std::ofstream(out, std::ios::binary) << got;
        GTEST_SKIP() << "recorded into " << out;
    }
    std::ifstream in(std::string(SINKHOLE_SOURCE_DIR) + "/tests/level/data/swallow_run.txt", std::ios::binary);
    ASSERT_TRUE(in) << "recording missing";
    std::stringstream want;
    want << in.rdbuf();
    auto head = [](const std::string& t) {  // score, left, level
        size_t end = 0;
        for (int i = 0; i < 3 && end != std::string::npos; ++i) end = t.find('\n', end + (i > 0));
        return t.substr(0, end);
    };
    EXPECT_EQ(head(got), head(want.str()));
    EXPECT_EQ(SortedLines(got), SortedLines(want.str()));
}

// Determinism: the same script twice in one build gives the same log, line for line.
TEST(LevelRun, SwallowEverythingRunRepeatsExactly) {
    std::string a = SwallowRun(), b = SwallowRun();
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(std::hash<std::string>{}(a), std::hash<std::string>{}(b));
    EXPECT_EQ(a.size(), b.size());
}
