// The .glb reader: a good file's geometry in our frame, and hostile files (truncated, huge
// counts, bad indices, absent or oversized textures, files it would have to open) refused with a
// reason; through a scene, a refused model leaves one log line and the primitive. Also the
// committed models against their catalogue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "GlbFixture.h"
#include "TestWorld.h"
#include "engine/json/JsonValue.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Model.h"
#include "engine/render/RenderScene.h"

using namespace engine;
using testing_support::CubeGlb;
using testing_support::PackGlb;
using testing_support::Replace;

namespace {

// The untextured cube packed as a complete .glb. Tests use these bytes as they are, cut them
// short, or set a limit just below what they need.
std::string GoodCube() {
    auto g = CubeGlb();
    return PackGlb(g.json, g.bin);
}

// A w by h picture of one colour, encoded as PNG. Channels are scaled by 255 and the fraction is
// dropped, so 0 and 1 come out exactly as 0 and 255; the texture test's exact colour comparison
// relies on that.
std::string Png(int w, int h, Color c) {
    Image img;
    img.width = w;
    img.height = h;
    for (int i = 0; i < w * h; ++i)
        for (float v : {c.r, c.g, c.b, c.a}) img.rgba.push_back(uint8_t(v * 255));
    return EncodePng(img);
}

// A PNG header that claims a bigger picture than a model may carry.
std::string HugePngHeader() {
    // In a PNG the 8-byte signature is followed by the header chunk's length and type, 4 bytes
    // each, so the width sits at byte 16 and the height at byte 20.
    std::string png = Png(1, 1, {1, 1, 1, 1});
    uint32_t big = 4096;  // 4096 x 4096: stb would decode it, our limit is 2048
    // PNG stores integers with the high byte first, so on a little-endian machine 4096 has to be
    // swapped to be written as 00 00 10 00.
    big = __builtin_bswap32(big);
    std::memcpy(&png[16], &big, 4);
    std::memcpy(&png[20], &big, 4);
    // Only the two sizes change; the pixel data is still that of a 1 x 1 picture. The test that
    // uses this expects the complaint to be about size, not about decoding.
    return png;
}

}  // namespace

TEST(ModelLoad, AGoodCubeComesInMirroredToOurFrameWithItsColoursAndFrontsClockwise) {
    std::string why;
    auto m = Model::Parse(GoodCube(), &why);
    ASSERT_TRUE(m) << why;
    ASSERT_EQ(m->parts().size(), 1u);
    EXPECT_EQ(m->triangleCount(), 12u);
    const MeshData& mesh = m->parts()[0].mesh;
    EXPECT_NEAR(m->bounds().min.x, -0.5f, 1e-6);
    EXPECT_NEAR(m->bounds().max.z, 0.5f, 1e-6);
    // The radius reaches a corner of the unit cube: sqrt(0.5² + 0.5² + 0.5²) = sqrt(0.75), about
    // 0.866.
    EXPECT_NEAR(m->radius(), std::sqrt(0.75f), 1e-5);
    // glTF's +Z face (blue, the front) is our -Z face.
    int blue = 0;
    for (const MeshVertex& v : mesh.vertices)
        if (v.color.b > 0.99f && v.color.r < 0.01f && v.color.g < 0.01f) {
            ++blue;
            EXPECT_NEAR(v.position.z, -0.5f, 1e-6);
            EXPECT_NEAR(v.normal.z, -1.0f, 1e-6);
        }
    // The checks in the loop run only for vertices that match the colour, so this count keeps them
    // from passing with nothing matched. Four is one face's corners: faces don't share vertices,
    // as each needs its own colour and normal.
    EXPECT_EQ(blue, 4);
    // Every triangle's clockwise order gives the outward normal, as the primitives' do.
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        const auto &a = mesh.vertices[mesh.indices[t]], &b = mesh.vertices[mesh.indices[t + 1]],
                   &c = mesh.vertices[mesh.indices[t + 2]];
        // Mirroring one axis reverses a triangle's winding, so positions and index order have to
        // agree after the load. Example on the front face, normal (0,0,-1): corners (-.5,-.5),
        // (-.5,.5), (.5,.5) run clockwise as seen from -Z, their edges (0,1,0) and (1,1,0) cross
        // to (0,0,-1), and the dot product is 1. The opposite order would give -1.
        EXPECT_GT(Dot(Cross(b.position - a.position, c.position - a.position), a.normal), 0) << "triangle " << t / 3;
    }
}

TEST(ModelLoad, AnEmbeddedTextureAndTheBaseColourFactorAreKept) {
    auto g = CubeGlb(Png(2, 2, {0, 1, 0, 1}), "[0.5,0.25,1,1]");
    std::string why;
    auto m = Model::Parse(PackGlb(g.json, g.bin), &why);
    ASSERT_TRUE(m) << why;
    const auto& part = m->parts()[0];
    ASSERT_TRUE(part.texture);
    EXPECT_EQ(part.texture->width(), 2);
    EXPECT_EQ(part.texture->GetPixel(1, 1), (Color{0, 1, 0, 1}));
    // Exact comparison works because 0.5, 0.25 and 1 have exact float values. The factor is kept
    // beside the texture, not multiplied into its pixels: the pixel above is still pure green.
    EXPECT_EQ(part.color, (Color{0.5f, 0.25f, 1, 1}));
    // glTF's texture rows run from the top, ours from the bottom.
    EXPECT_NEAR(part.mesh.vertices[0].uv.y, 1.0f, 1e-6);
}

TEST(ModelLoad, HostileFilesAreRefusedWithTheirReason) {
    auto g = CubeGlb();
    std::string good = PackGlb(g.json, g.bin);
    // Repacks the cube with one 16-bit value in its binary data overwritten. The JSON stays valid,
    // so only a check of the index values themselves can refuse the result.
    auto bin = [&](size_t offset, uint16_t value) {
        std::string b = g.bin;
        std::memcpy(&b[offset], &value, 2);
        return PackGlb(g.json, b);
    };
    // That is 576 bytes for two 12-byte attributes, 384 for the 16-byte one and 192 for the 8-byte
    // one: the indices start at 1152. Adding 10 below lands on the sixth index, and 24 is the
    // smallest bad value, since 24 vertices are numbered 0 to 23. A change to the fixture's layout
    // must be repeated here.
    size_t indexOffset = 24 * 12 * 2 + 24 * 16 + 24 * 8;  // the index view follows the four attributes
    // Each case damages one thing in the good file and names a fragment of the message it must
    // cause. The edits search for exact pieces of the fixture's JSON, so they depend on its
    // spelling and key order. "Count past its view", for instance, claims 3000 two-byte indices,
    // 6000 bytes, where the file holds 36.
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a binary glTF"},
        {"not glTF", "PK\3\4 a zip file, not a model", "not a binary glTF"},
        {"truncated in the BIN chunk", good.substr(0, good.size() - 100), "truncated"},
        {"truncated in the header", good.substr(0, 16), "not a binary glTF"},
        {"glTF 1", Replace(good, std::string("\2\0\0\0", 4), std::string("\1\0\0\0", 4)), "version 1"},
        {"JSON that is not JSON", PackGlb("{\"asset\":", g.bin), "parse error"},
        {"huge vertex count",
         PackGlb(Replace(g.json, "\"count\":24,\"type\":\"VEC3\",\"min\"",
                         "\"count\":4000000000,\"type\":\"VEC3\",\"min\""),
                 g.bin),
         "too many"},
        {"count past its view", PackGlb(Replace(g.json, "\"count\":36", "\"count\":3000"), g.bin), "run past"},
        {"index past the vertices", bin(indexOffset + 10, 24), "index 24 past the 24 vertices"},
        {"index far past the vertices", bin(indexOffset, 65535), "index 65535"},
        {"view past its buffer", PackGlb(Replace(g.json, "\"byteLength\":288}", "\"byteLength\":288000}"), g.bin),
         "runs past its buffer"},
        {"accessor that does not exist", PackGlb(Replace(g.json, "\"indices\":4", "\"indices\":40"), g.bin),
         "accessor"},
        {"lines instead of triangles", PackGlb(Replace(g.json, "\"mode\":4", "\"mode\":1"), g.bin), "triangle"},
        {"node that holds itself",
         PackGlb(Replace(g.json, "\"nodes\":[{\"mesh\":0}]", "\"nodes\":[{\"mesh\":0,\"children\":[0]}]"), g.bin),
         "nested deeper"},
        {"buffer in a file beside it",
         PackGlb(Replace(g.json, "\"buffers\":[{\"byteLength\"",
                         "\"buffers\":[{\"uri\":\"../../etc/passwd\",\"byteLength\""),
                 ""),
         "FS callback"},
        {"texture in a file beside it",
         PackGlb(
             Replace(Replace(g.json, "\"baseColorFactor\":[1,1,1,1]",
                             "\"baseColorFactor\":[1,1,1,1],\"baseColorTexture\":{\"index\":0}"),
                     "\"buffers\"", "\"images\":[{\"uri\":\"missing.png\"}],\"textures\":[{\"source\":0}],\"buffers\""),
             g.bin),
         "absent"},
        {"texture without an image",
         PackGlb(Replace(Replace(g.json, "\"baseColorFactor\":[1,1,1,1]",
                                 "\"baseColorFactor\":[1,1,1,1],\"baseColorTexture\":{\"index\":3}"),
                         "\"buffers\"", "\"textures\":[{\"source\":0}],\"buffers\""),
                 g.bin),
         "texture 3 does not exist"},
    };
    for (const Case& c : cases) {
        std::string why;
        auto m = Model::Parse(c.bytes, &why);
        EXPECT_FALSE(m) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        // Matching the reason matters as much as the refusal: a file turned away for some other
        // fault would otherwise hide that the intended check no longer works.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
    // A picture whose view runs far past the buffer (tinygltf itself would hand those bytes on).
    {
        auto t = CubeGlb(Png(2, 2, {1, 1, 1, 1}));
        std::string json = t.json;
        auto at = json.rfind("\"byteLength\":");  // the buffer's; the view before it is the picture's
        // Searching again from just before the last match steps back to the previous byteLength;
        // starting at the same position would find the buffer's again.
        at = json.rfind("\"byteLength\":", at - 1);
        // Replaces everything from the key up to the closing brace, which relies on byteLength
        // being the last entry of the picture's view.
        json.replace(at, json.find('}', at) - at, "\"byteLength\":100000000");
        std::string why;
        EXPECT_FALSE(Model::Parse(PackGlb(json, t.bin), &why));
        EXPECT_NE(why.find("runs past its buffer"), std::string::npos) << why;
    }
    // Pictures: one that does not decode, one whose header claims 4096 x 4096.
    for (auto [what, png, reason] :
         {std::tuple{"garbage picture", std::string("\x89PNG not really"), "does not decode"},
          std::tuple{"huge picture", HugePngHeader(), "larger than"}}) {
        auto t = CubeGlb(png);
        std::string why;
        EXPECT_FALSE(Model::Parse(PackGlb(t.json, t.bin), &why)) << what;
        EXPECT_NE(why.find(reason), std::string::npos) << what << ": " << why;
    }
}

// Each limit is set one below what the file needs: 23 for 24 vertices, one byte under the file's
// size, side 1 for a 2 x 2 texture. Resetting to the defaults in between leaves one limit at a
// time to blame.
TEST(ModelLoad, LimitsBoundWhatOneFileMayAsk) {
    std::string good = GoodCube(), why;
    ModelLimits tight;
    tight.maxVertices = 23;
    EXPECT_FALSE(Model::Parse(good, &why, tight));
    EXPECT_NE(why.find("more than 23 vertices"), std::string::npos) << why;
    tight = {};
    tight.maxFileBytes = good.size() - 1;
    EXPECT_FALSE(Model::Parse(good, &why, tight));
    EXPECT_NE(why.find("larger than"), std::string::npos) << why;
    tight = {};
    tight.maxTextureSide = 1;
    auto g = CubeGlb(Png(2, 2, {1, 0, 0, 1}));
    EXPECT_FALSE(Model::Parse(PackGlb(g.json, g.bin), &why, tight));
    // The same textured bytes load under the default limits, so the refusal just above came from
    // the limit and not from the file.
    EXPECT_TRUE(Model::Parse(PackGlb(g.json, g.bin), &why)) << why;
}

TEST(ModelLoad, ASceneNamingABadOrMissingModelKeepsItsPrimitiveWithOneLogLine) {
    namespace fs = std::filesystem;
    std::string good = GoodCube();
    struct Case {
        const char* model;
        bool loads;
        const char* log;
    } cases[] = {
        {"kup", true, nullptr},
        {"yarim", false, "Model: GAME/models/yarim.glb refused: truncated"},
        {"yok", false, "Model: no file GAME/models/yok.glb"},
        {"../kup", false, "Model: refused name"},
    };
    // Every case gets its own game directory and world, so neither log lines nor models loaded
    // earlier carry over into the next count.
    for (const Case& c : cases) {
        std::string game = testing_support::MakeTempDir("sinkhole-models");
        fs::create_directories(game + "/models");
        fs::create_directories(game + "/templates");
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete on disk before the world is created and reads them.
        std::ofstream(game + "/models/kup.glb", std::ios::binary) << good;
        std::ofstream(game + "/models/yarim.glb", std::ios::binary) << good.substr(0, good.size() / 2);
        // A template naming the model, and a scene with three copies of it.
        std::ofstream(game + "/templates/Kutu.json")
            << R"({"objects":[{"name":"Kutu","scale":[2,2,2],"components":[{"type":"MeshRenderer","fields":)"
            << R"({"mesh":"sphere","model":")" << c.model << R"("}}]}]})";
        std::ofstream(game + "/scenes.json") << R"(["a.json"])";
        std::ofstream(game + "/a.json") << R"({"name":"A","objects":[{"name":"K1","instance":"Kutu"},)"
                                        << R"({"name":"K2","instance":"Kutu"},{"name":"K3","instance":"Kutu"}]})";
        WorldOptions o;
        o.gameDir = game;
        testing_support::TestWorld tw(o);
        ASSERT_TRUE(tw->LoadSceneNow(0)) << c.model;
        for (const char* k : {"K1", "K2", "K3"}) {
            auto* mr = tw->Find(k)->GetComponent<MeshRenderer>();
            EXPECT_EQ(bool(mr->model()), c.loads) << c.model;
            EXPECT_EQ(mr->mesh(), MeshKind::Sphere);
            // The template's scale of 2 times a box one unit wide gives 2, whether the cube loaded
            // or the sphere stands in.
            EXPECT_NEAR(mr->worldBounds().size().x, 2.0f, 1e-5) << c.model;  // the cube's and the sphere's box agree
            // The field keeps what the scene said, loaded or not.
            ASSERT_TRUE(mr->modelField()) << c.model;
            EXPECT_EQ(mr->modelField()->name(), c.model);
        }
        size_t lines = 0;
        // Counts lines by the bare name, with the leading "../" cut off, so "../kup" is searched
        // as "kup". An extra line in any wording that mentions the model is therefore counted too.
        for (const auto& l : tw->log().Lines())
            if (l.text.find(std::string(c.model).substr(c.model[0] == '.' ? 3 : 0)) != std::string::npos) ++lines;
        if (c.log) {
            // GAME stands for the temporary directory, whose path is known only at run time. The
            // refused-name message has no path, hence the test for npos before replacing.
            std::string want = c.log;
            auto at = want.find("GAME");
            if (at != std::string::npos) want.replace(at, 4, game);
            EXPECT_EQ(lines, 1u) << c.model << ": one line, for all three copies";
            EXPECT_TRUE(tw->log().Contains(want)) << c.model << " wants " << want;
        } else {
            EXPECT_EQ(lines, 0u) << c.model;
        }
        fs::remove_all(game);
    }
}

// Goes from the catalogue to the models, so a stale entry shows up as a failed load, a wrong
// triangle count or a wrong size. Regenerating a model means updating its entry as well.
TEST(ModelLoad, TheGamesModelsLoadAndMatchTheirCatalogue) {
    testing_support::TestWorld tw;
    std::ifstream f(testing_support::SourceDir() + "/game/models/models.json");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    JsonValue cat = JsonValue::Parse(text);
    ASSERT_TRUE(cat.IsObject());
    ASSERT_GE(cat.Keys().size(), 28u);
    for (const std::string& name : cat.Keys()) {
        auto m = tw->GetSystem<RenderScene>().LoadModel(name);
        // LoadModel's result is tested both for null and for being usable, and the message reads
        // the error only when there is a model to ask.
        ASSERT_TRUE(m && m->usable()) << name << ": " << (m ? m->error() : "");
        const JsonValue& e = cat[name];
        EXPECT_EQ(m->triangleCount(), size_t(e["triangles"].AsInt())) << name;
        Vec3 size = m->bounds().size();
        EXPECT_NEAR(size.x, e["size"][0].AsDouble(), 2e-3) << name;
        EXPECT_NEAR(size.y, e["size"][1].AsDouble(), 2e-3) << name;
        EXPECT_NEAR(size.z, e["size"][2].AsDouble(), 2e-3) << name;
        if (e["kind"].AsString() == "object") {
            // Normalised like a primitive: centred, the footprint inside a circle of diameter 1
            // that it touches (what has to pass the hole's round opening).
            float reach = 0;
            for (const auto& part : m->parts())
                for (const MeshVertex& v : part.mesh.vertices)
                    reach = std::max(reach, std::hypot(v.position.x, v.position.z));
            // Measured from the vertices, not the bounding box, because corners decide what fits a
            // round opening. A square footprint of side 1 reaches hypot(0.5, 0.5) = 0.707 and
            // would fail; one of side 0.707 reaches 0.5 and passes.
            EXPECT_NEAR(reach, 0.5f, 1e-3) << name;
            EXPECT_NEAR(m->bounds().center().Length(), 0.0f, 1e-3) << name;
        } else {
            EXPECT_NEAR(m->bounds().min.y, 0.0f, 1e-3) << name;  // scenery stands on its origin
        }
    }
    // The refusals expected in the scene test all begin with this prefix, so one search after the
    // loop covers every model loaded here.
    EXPECT_FALSE(tw->log().Contains("Model:"));
}
