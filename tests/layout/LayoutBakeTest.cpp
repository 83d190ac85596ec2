// The layout bake on real scene files: run, write the copies back as plain objects, reload.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Codes/layout/DaireselDizici.h"
#include "Codes/layout/DaireselDiziciBake.h"
#include "TestWorld.h"
#include "engine/core/World.h"

namespace {

using engine::SceneObject;
using engine::Vec3;
using testing_support::TestWorld;

// Runs BakeLayout on scene files in a temporary game directory and checks both the world it works
// in and the file it writes. The fixture stores this template and the scene below on disk; the
// bake has the DaireselDizici tools build their copies and writes those into the same file as
// ordinary children. A second world then reloads the file, and poses are compared before and after
// frames run. A bake that fails must return false and leave the file as it was.
const char* kTemplate = R"({"objects": [{"name": "Kutu", "rotation": [0, 90, 0],
  "children": [{"name": "Ic", "position": [0, 0.5, 0]}]}]})";

// Dizici is turned by 45 and sits under a shifted parent, so mixing up local and world poses would
// show. It already has the child Eski, which the bake has to replace. The ids jump from 5 to 9, so
// new ids must also steer clear of one further down the file.
const char* kScene = R"({"name": "bake", "objects": [
  {"id": 1, "name": "Zemin", "scale": [20, 1, 20]},
  {"id": 2, "name": "Grup", "position": [10, 0, 0], "children": [
    {"id": 3, "name": "Dizici", "position": [1, 0, 2], "rotation": [0, 45, 0],
     "components": [{"type": "DaireselDizici", "fields": {"pref": {"template": "Kutu"}, "aktifSekil": 2,
        "kupGenislik": 4, "kupDerinlik": 3, "kupYukseklik": 5}}],
     "children": [{"id": 4, "name": "Eski"}]}]},
  {"id": 5, "name": "Halka", "position": [-6, 0, 0],
   "components": [{"type": "DaireselDizici", "fields": {"pref": {"template": "Kutu"}, "aciAraligi": 45}}]},
  {"id": 9, "name": "Son", "tag": "hole"}
]})";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Bake : public ::testing::Test {
protected:
    // Declared before scene, whose initial value is built from it.
    std::string game = testing_support::MakeTempDir("sinkhole-bake");
    std::string scene = game + "/scenes/bake.json";
    void SetUp() override {
        std::filesystem::create_directories(game + "/templates");
        std::filesystem::create_directories(game + "/scenes");
        // Each unnamed stream closes at the end of its statement, so both files are complete
        // before a test reads them.
        std::ofstream(game + "/templates/Kutu.json") << kTemplate;
        std::ofstream(scene) << kScene;
    }
    void TearDown() override { std::filesystem::remove_all(game); }
    engine::WorldOptions Options() const {
        engine::WorldOptions o;
        o.gameDir = game;
        return o;
    }
    struct Pose {
        Vec3 local, forward;
    };
    // Copies the values in child order, so the result can outlive the world and a change of order
    // shows up as a mismatch.
    static std::vector<Pose> Poses(const SceneObject& tool) {
        std::vector<Pose> out;
        for (SceneObject* c : tool.children())
            out.push_back({c->transform().localPosition(), c->transform().forward()});
        return out;
    }
    static void ExpectSame(const std::vector<Pose>& got, const std::vector<Pose>& want, const std::string& what) {
        // ASSERT only returns from this helper, which must be void for that; the caller carries
        // on. It keeps got[i] in range below.
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].local.x, want[i].local.x, 1e-4f) << what << " " << i;
            EXPECT_NEAR(got[i].local.y, want[i].local.y, 1e-4f) << what << " " << i;
            EXPECT_NEAR(got[i].local.z, want[i].local.z, 1e-4f) << what << " " << i;
            // For unit vectors the dot product is 1 when the directions agree. The tolerance 1e-4
            // lets them differ by about 0.8 degrees.
            EXPECT_NEAR(engine::Dot(got[i].forward, want[i].forward), 1, 1e-4f) << what << " " << i;
        }
    }
};

// Scans the raw text, so ids at every nesting level are found without a parser. The step of 4 is
// the length of "id" with its quotes, and stol skips the space after the colon and stops at the
// first non-digit: "id": 12, gives 12.
void CollectIds(const std::string& text, std::vector<long>& ids) {
    for (size_t at = text.find("\"id\""); at != std::string::npos; at = text.find("\"id\"", at + 4))
        ids.push_back(std::stol(text.substr(text.find(':', at) + 1)));
}

TEST_F(Bake, CopiesBecomePlainObjectsThatReloadInPlace) {
    // Kept outside the block so that the reference poses survive the first world.
    std::vector<Pose> pyramid, ring;
    {
        TestWorld tw(Options());
        std::string error;
        ASSERT_TRUE(BakeLayout(*tw, scene, &error)) << error;
        SceneObject* tool = tw->FindByPath("Grup/Dizici");
        ASSERT_NE(tool, nullptr);
        pyramid = Poses(*tool);
        ring = Poses(*tw->FindByPath("Halka"));
        // 20 copies from Dizici and 8 from Halka make the 28.
        EXPECT_TRUE(tw->log().Contains("bake-layout: 28 copies of 2 tool(s) written to " + scene));
    }
    ASSERT_EQ(pyramid.size(), 20u);
    // Eight copies fit a full turn of 360 split by the aciAraligi of 45.
    ASSERT_EQ(ring.size(), 8u);

    std::string text = ReadAll(scene);
    EXPECT_EQ(text.find("\"Eski\""), std::string::npos);  // the old child is replaced
    std::vector<long> ids;
    CollectIds(text, ids);
    std::set<long> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size()) << "ids must stay unique";
    // The scene starts with six objects and loses Eski, which leaves 5. Each of the 28 copies adds
    // itself and its child Ic, so 5 + 56 = 61 ids.
    EXPECT_EQ(ids.size(), 5u + 2u * 28u);  // 5 objects kept, each copy and its inner child
    // An object that no tool touches must keep its other data when the file is rewritten.
    EXPECT_NE(text.find("\"tag\": \"hole\""), std::string::npos);

    // Reloaded without running a frame: the copies are there as plain objects.
    TestWorld again(Options());
    ASSERT_TRUE(again->LoadSceneFile(scene));
    SceneObject* tool = again->FindByPath("Grup/Dizici");
    ASSERT_NE(tool, nullptr);
    ExpectSame(Poses(*tool), pyramid, "reloaded pyramid");
    ExpectSame(Poses(*again->FindByPath("Halka")), ring, "reloaded ring");
    for (SceneObject* c : tool->children()) {
        EXPECT_EQ(c->name(), "Kutu");
        // The copies must not carry the tool themselves, or each could lay out copies of its own
        // once frames run.
        EXPECT_EQ(c->GetComponent<DaireselDizici>(), nullptr);
        ASSERT_EQ(c->children().size(), 1u);
        EXPECT_EQ(c->children()[0]->name(), "Ic");
    }
    // The tool's fields stayed, so running the scene rebuilds the same layout.
    ASSERT_NE(tool->GetComponent<DaireselDizici>(), nullptr);
    // The 2 stored in the scene file reads back as Piramit.
    EXPECT_EQ(tool->GetComponent<DaireselDizici>()->aktifSekil, SekilTuru::Piramit);
    again.Frames(2);
    // The size check inside ExpectSame matters here: the rebuilt copies must take the place of the
    // baked ones and not be added to them.
    ExpectSame(Poses(*tool), pyramid, "rebuilt pyramid");
}

TEST_F(Bake, BadScenesFailWithAReasonAndLeaveTheFile) {
    // The cases are cut-off JSON, a scene without the tool, and a scene whose only tool sits on an
    // inactive object. The last two have different reasons, so a disabled tool can be told from an
    // absent one.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"{\"objects\": [", "is not a scene file"},
        {"{\"objects\": [{\"id\": 1, \"name\": \"Zemin\"}]}", "no DaireselDizici found"},
        {"{\"objects\": [{\"id\": 1, \"name\": \"Kapali\", \"active\": false, \"components\": "
         "[{\"type\": \"DaireselDizici\", \"fields\": {\"pref\": {\"template\": \"Kutu\"}}}]}]}",
         "no DaireselDizici in"},
    };
    for (const auto& c : cases) {
        std::ofstream(scene, std::ios::trunc) << c.text;
        // A new world for each case, so nothing loaded by the previous one can be found by this
        // bake.
        TestWorld tw(Options());
        std::string error;
        EXPECT_FALSE(BakeLayout(*tw, scene, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The file must match what was put in, so a bake may write only after it has succeeded.
        EXPECT_EQ(ReadAll(scene), c.text);
    }
    TestWorld tw(Options());
    std::string error;
    EXPECT_FALSE(BakeLayout(*tw, game + "/scenes/missing.json", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    // The error pointer is optional: with null the reason is dropped and the call still returns
    // false.
    EXPECT_FALSE(BakeLayout(*tw, game + "/scenes/missing.json", nullptr));
}

}  // namespace
