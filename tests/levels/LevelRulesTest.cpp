// Every level scene as the game loads it (the layout tool's copies made): its cards ask only for
// objects that exist, every threshold but the last can be passed with what fits by then, and
// every object fits through the opening of its own hole level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "Codes/level/ContentKartlarEmty.h"
#include "Codes/level/DelikTextTakip.h"
#include "Codes/level/PrefDegiskenler.h"
#include "TestWorld.h"
#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/render/HoleVisual.h"
#include "engine/ui/Graphic.h"

namespace {
using namespace engine;

constexpr int kFirstLevelScene = 2, kLevels = 40;

struct LevelFacts {
    std::map<std::pair<std::string, int>, int> objects;  // (picture, hole level) -> count
    std::map<int, int> points;                           // hole level -> points of its objects
    std::vector<int> thresholds;
    std::vector<std::pair<std::string, int>> cards;
    std::vector<std::string> tooWide;
    std::string floorColour;
};

LevelFacts Read(World& world) {
    LevelFacts f;
    SceneObject* hole = world.FindWithTag("hole");
    if (!hole) return f;
    auto* takip = hole->GetComponent<DelikTextTakip>();
    auto* visual = hole->GetComponent<HoleVisual>();
    if (!takip || !visual) return f;
    f.thresholds = takip->delikLevelPuanEsikler;
    float opening0 = 2 * visual->worldRadius();
    for (SceneObject* o : world.FindAllWithTag("yutulacakObj")) {
        auto* pref = o->GetComponent<PrefDegiskenler>();
        if (!pref) continue;
        std::string picture = pref->yutulanObjeTexture ? pref->yutulanObjeTexture->name() : "";
        ++f.objects[{picture, pref->yenilecegiDelikLevel}];
        f.points[pref->yenilecegiDelikLevel] += pref->puanIndex;
        // The object's own horizontal size (its unit mesh scaled); a rotated group's bounding
        // box would overstate it.
        Vec3 s = o->transform().lossyScale();
        float width = std::max(s.x, s.z);
        // The opening widens 1.2 times per level.
        float opening = opening0 * std::pow(1.2f, static_cast<float>(pref->yenilecegiDelikLevel));
        if (width > opening)
            f.tooWide.push_back(o->name() + " " + std::to_string(width) + " > " + std::to_string(opening));
    }
    if (auto* row = world.FindComponent<ContentKartlarEmty>())
        for (SceneObject* card : row->object().children()) {
            if (card->children().size() < 2) continue;
            auto* face = card->children()[0]->GetComponent<RawImage>();
            auto* count = card->children()[1]->GetComponent<Text>();
            if (face && face->texture && count)
                f.cards.push_back({face->texture->name(), std::atoi(count->text.c_str())});
        }
    return f;
}

TEST(LevelRules, EveryLevelSceneIsWinnable) {
    Audio::SelectOutput(AudioOutput::Null);
    engine::WorldOptions o;
    o.gameDir = "game";
    o.screenWidth = 540;
    o.screenHeight = 960;
    testing_support::TestWorld tw(o);
    ASSERT_GE(tw->sceneCount(), kFirstLevelScene + kLevels);
    std::set<std::string> looks;
    for (int scene = kFirstLevelScene; scene < kFirstLevelScene + kLevels; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        ASSERT_TRUE(tw->LoadSceneNow(scene));
        tw.Frames(1);  // the layout tool makes its copies on its first frame
        LevelFacts f = Read(*tw);
        ASSERT_GE(f.thresholds.size(), 2u);
        EXPECT_TRUE(f.tooWide.empty()) << f.tooWide.size() << " objects wider than their opening, first "
                                       << (f.tooWide.empty() ? "" : f.tooWide[0]);
        // The highest level the objects lift the hole to: each threshold passed with what fits.
        int top = static_cast<int>(f.thresholds.size()) - 1, reach = 0, points = 0;
        for (int l = 0; l < top; ++l) {
            points += f.points[l];
            EXPECT_GT(points, f.thresholds[l]) << "threshold " << l;
            if (points > f.thresholds[l] && reach == l) reach = l + 1;
        }
        for (const auto& [key, n] : f.objects) EXPECT_LE(key.second, reach) << key.first << " out of reach";
        ASSERT_FALSE(f.cards.empty());
        for (const auto& [picture, count] : f.cards) {
            int have = 0;
            for (const auto& [key, n] : f.objects)
                if (key.first == picture && key.second <= reach) have += n;
            EXPECT_GE(have, count) << "card " << picture;
            EXPECT_GT(count, 0) << "card " << picture;
        }
        EXPECT_EQ(tw->FindAllWithTag("appObj").size(), 0u) << "the start scene holds the application object";
        EXPECT_NE(tw->FindWithTag("sceneObj"), nullptr);
        // What a player sees differs: the set of pictures on the floor, the cards and thresholds.
        std::string look;
        for (const auto& [key, n] : f.objects)
            look += key.first + std::to_string(key.second) + "x" + std::to_string(n) + " ";
        for (int t : f.thresholds) look += std::to_string(t) + ",";
        looks.insert(look);
    }
    EXPECT_EQ(looks.size(), static_cast<size_t>(kLevels)) << "every level is its own";
}

}  // namespace
