// Render assets by name, meshes and text layout: everything that needs no GPU.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Options.h"
#include "TestWorld.h"
#include "engine/platform/Logger.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Meshes.h"
#include "engine/render/RenderScene.h"
#include "engine/render/Sprite.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Checks the processor side of rendering: loading textures, sprites and materials by name,
// material copies, mesh geometry, UTF-8 decoding and text layout. Tests on this fixture get their
// own temporary game folder with a world opened on it; they write files there first and then load
// them by bare name, since a name's result, good or bad, is kept after the first request. The mesh
// and text tests use no world and call the building functions directly.
struct GameDirFixture : ::testing::Test {
    std::string game = testing_support::MakeTempDir("sinkhole-render-game");
    std::unique_ptr<testing_support::TestWorld> tw;
    // The subfolders must exist before Write is used, because an ofstream does not create missing
    // directories and the file would silently not appear.
    void SetUp() override {
        fs::create_directories(game + "/textures");
        fs::create_directories(game + "/materials");
        tw = std::make_unique<testing_support::TestWorld>(GameOptions(game));
    }
    // The world is destroyed before the folder it was opened on is removed.
    void TearDown() override {
        tw.reset();
        fs::remove_all(game);
    }
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before a test loads it. Binary mode keeps PNG bytes from being altered by newline
    // translation.
    void Write(const std::string& rel, const std::string& bytes) {
        std::ofstream(game + "/" + rel, std::ios::binary) << bytes;
    }
    // One opaque colour throughout, four bytes a pixel: a 4 by 2 image fills 32 bytes. Pixel
    // checks on it therefore say nothing about row order.
    static std::string Png(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        Image img{w, h, {}};
        for (int i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, 255});
        return EncodePng(img);
    }
};

}  // namespace

TEST_F(GameDirFixture, TexturesSpritesAndMaterialsLoadOncePerNameAndShare) {
    Write("textures/crate.png", Png(4, 2, 200, 10, 20));
    Write("materials/wood.json", R"({"color": [0.5, 0.25, 1, 0.5], "texture": "crate",
                                     "textureOffset": [0.25, 0], "textureScale": [2, 3]})");
    auto& scene = tw->world->GetSystem<RenderScene>();
    auto tex = Texture::Load(*tw->world, "crate");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 4);
    EXPECT_EQ(tex->height(), 2);
    EXPECT_NEAR(tex->GetPixel(3, 1).r, 200 / 255.0, 1e-6);
    // These checks compare pointers, not contents: the scene's loader, Texture::Load, the sprite
    // and the material must all hand out the same texture object.
    EXPECT_EQ(scene.LoadTexture("crate"), tex);

    auto sprite = Sprite::Load(*tw->world, "crate");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->texture(), tex);
    EXPECT_EQ(sprite->uvMax(), (Vec2{1, 1}));
    // The rectangle starts at pixel (1, 0) and is 2 by 1 in a 4 by 2 texture, so u runs from 1/4
    // to 3/4 and v from 0 to 1/2.
    Sprite part(tex, 1, 0, 2, 1);
    EXPECT_EQ(part.uvMin(), (Vec2{0.25f, 0}));
    EXPECT_EQ(part.uvMax(), (Vec2{0.75f, 0.5f}));

    auto wood = Material::Load(*tw->world, "wood");
    ASSERT_TRUE(wood);
    EXPECT_EQ(wood->color(), (Color{0.5f, 0.25f, 1, 0.5f}));
    EXPECT_EQ(wood->mainTexture(), tex);
    EXPECT_EQ(wood->mainTextureOffset(), (Vec2{0.25f, 0}));
    EXPECT_EQ(wood->mainTextureScale(), (Vec2{2, 3}));
    // Since a second load returns the same object, the property changes below would be seen by
    // every holder of "wood".
    EXPECT_EQ(Material::Load(*tw->world, "wood"), wood);
    // The "_Color" property is the main colour; others are kept apart.
    wood->SetColor("_Color", Color{0, 1, 0, 1});
    EXPECT_EQ(wood->color(), (Color{0, 1, 0, 1}));
    wood->SetColor("_EmissionColor", Color{1, 0, 0, 1});
    EXPECT_EQ(wood->color(), (Color{0, 1, 0, 1}));
    EXPECT_EQ(wood->GetColor("_EmissionColor"), (Color{1, 0, 0, 1}));
    wood->SetTextureOffset("_MainTex", {0.5f, 0.5f});
    EXPECT_EQ(wood->mainTextureOffset(), (Vec2{0.5f, 0.5f}));
}

// Each name is requested twice through the loader registered for its type. Both requests must give
// null, while the log gains a single line, so a failure is remembered as well as a success.
TEST_F(GameDirFixture, BadAssetsAreLoggedOnceAndGiveNothing) {
    Write("textures/broken.png", "not a png at all");
    Write("materials/broken.json", "{\"color\": [1, 0");
    struct Case {
        const char* type;
        std::string name;
        const char* line;
    };
    // Counts run over the whole log, which is not cleared between cases, so each expected text
    // must match one case alone. "missing" and "broken" appear under both types: a failed texture
    // must not silence the report for a material of the same name.
    const Case cases[] = {
        {"Texture", "missing", "Texture: no file for \"missing\""},
        {"Texture", "broken", "Texture: cannot decode"},
        {"Texture", "../../etc/passwd", "Texture: refused name"},
        {"Material", "missing", "Material: no file"},
        {"Material", "broken", "is not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* loader = (*tw)->types().Loader(c.type);
        ASSERT_NE(loader, nullptr);
        EXPECT_EQ((*loader)(*tw->world, c.name), nullptr);
        EXPECT_EQ((*loader)(*tw->world, c.name), nullptr);
        EXPECT_EQ(tw->world->log().Count(c.line), 1u);
    }
}

TEST_F(GameDirFixture, RendererMaterialCopiesOnlyForItsOwnObject) {
    auto shared = std::make_shared<Material>(Color{1, 0, 0, 1});
    auto a = tw->world->CreateObject("a");
    auto b = tw->world->CreateObject("b");
    auto& ra = a->AddComponent<MeshRenderer>();
    auto& rb = b->AddComponent<MeshRenderer>();
    ra.setSharedMaterial(shared);
    rb.setSharedMaterial(shared);
    // Asking for material() gives this renderer its own copy, and that copy is what turns blue.
    // The other renderer and the shared material stay red.
    ra.material().setColor({0, 0, 1, 1});
    EXPECT_EQ(ra.drawnMaterial()->color(), (Color{0, 0, 1, 1}));
    EXPECT_EQ(rb.drawnMaterial()->color(), (Color{1, 0, 0, 1}));
    EXPECT_EQ(shared->color(), (Color{1, 0, 0, 1}));
    // Unknown mesh names are logged and drawn as boxes.
    std::string bad = "teapot";
    // Sets the mesh the way stored data would, by visiting the component's fields: the string
    // field called "mesh" is overwritten and the empty overrides leave every other kind of field
    // as it was.
    struct Setter : FieldVisitor {
        std::string value;
        void Field(const char* n, std::string& v) override {
            if (std::string(n) == "mesh") v = value;
        }
        void Field(const char*, bool&) override {}
        void Field(const char*, int&) override {}
        void Field(const char*, float&) override {}
        void Field(const char*, double&) override {}
        void Field(const char*, Vec2&) override {}
        void Field(const char*, Vec3&) override {}
        void Field(const char*, Quat&) override {}
        void Field(const char*, Color&) override {}
        void Field(const char*, RefAccess&) override {}
        void Field(const char*, AssetAccess&) override {}
        void Field(const char*, ListAccess&) override {}
        void Field(const char*, Event&) override {}
    } set;
    set.value = "Sphere";
    rb.Fields(set);
    EXPECT_EQ(rb.mesh(), MeshKind::Sphere);
    // The renderer already holds Sphere, so the check after this visit can tell that the unknown
    // name left the earlier kind in place.
    set.value = bad;
    rb.Fields(set);
    EXPECT_EQ(rb.mesh(), MeshKind::Sphere);
    EXPECT_TRUE(tw->world->log().Contains("MeshRenderer: unknown mesh \"teapot\""));
}

TEST(Meshes, EveryShapeIsWoundOutwardAndFitsItsBounds) {
    struct Case {
        MeshKind kind;
        Vec3 min, max;
    };
    const Case cases[] = {
        {MeshKind::Box, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {MeshKind::Sphere, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {MeshKind::Capsule, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
        {MeshKind::Cylinder, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
        {MeshKind::Plane, {-5, 0, -5}, {5, 0, 5}},
        {MeshKind::Disc, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}},
        {MeshKind::Quad, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MeshKindName(c.kind));
        MeshData m = BuildMesh(c.kind);
        ASSERT_EQ(m.indices.size() % 3, 0u);
        ASSERT_FALSE(m.indices.empty());
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR((&m.bounds.min.x)[a], (&c.min.x)[a], 1e-4f);
            EXPECT_NEAR((&m.bounds.max.x)[a], (&c.max.x)[a], 1e-4f);
        }
        for (size_t i = 0; i < m.indices.size(); i += 3) {
            const auto& A = m.vertices[m.indices[i]];
            const auto& B = m.vertices[m.indices[i + 1]];
            const auto& C = m.vertices[m.indices[i + 2]];
            Vec3 n = Cross(B.position - A.position, C.position - A.position);
            // The cross product's length is twice the triangle's area. A triangle collapsed to a
            // line or point has no facing, so it is skipped.
            if (n.Length() < 1e-7f) continue;
            // The winding must agree with the stored normals: the face normal from the index order
            // has to point the same way as the sum of the three corner normals.
            ASSERT_GT(Dot(n, A.normal + B.normal + C.normal), 0) << "triangle " << i / 3;
            // Outward: the face normal points away from the centre line of the shape.
            Vec3 centre = (A.position + B.position + C.position) / 3;
            // Flat shapes have no inside, so the outward test applies to the solid ones.
            if (c.kind != MeshKind::Plane && c.kind != MeshKind::Disc && c.kind != MeshKind::Quad) {
                // Box and sphere are measured from the origin. Capsule and cylinder sides are
                // measured from the vertical axis, so y is dropped; near the ends it is kept,
                // because a cylinder's top cap faces straight up and its product with a horizontal
                // vector would be zero whichever way it was wound.
                Vec3 axis = (c.kind == MeshKind::Capsule || c.kind == MeshKind::Cylinder)
                                ? Vec3{centre.x, std::fabs(centre.y) > 0.99f ? centre.y : 0, centre.z}
                                : centre;
                EXPECT_GE(Dot(n, axis), -1e-6f) << "triangle " << i / 3;
            }
        }
    }
}

// Valid sequences combine their payload bits: C4 9F gives 4 * 64 + 31 = 287, which is U+011F, ğ.
// Malformed input yields one U+FFFD for each bad byte, so the three-byte surrogate becomes three,
// and decoding resumes at the next byte, which keeps the z after FF.
TEST(Text, Utf8DecodesTurkishAndReplacesMalformedBytes) {
    struct Case {
        std::string in;
        std::u32string out;
    };
    const Case cases[] = {
        {"abc", U"abc"},
        {"\xC4\x9F\xC3\xBC\xC5\x9F\xC4\xB1\xC3\xB6\xC3\xA7\xC4\xB0", U"ğüşıöçİ"},
        {"\xE2\x82\xAC", U"€"},
        {"a\xFFz", U"a\uFFFDz"},
        {"\xC4", U"\uFFFD"},                      // cut short
        {"\xC0\x80", U"\uFFFD\uFFFD"},            // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
}

TEST(Text, LayoutWrapsAlignsAndCoversTurkishLetters) {
    Logger log;
    log.SetEchoToStderr(false);
    auto font = Font::Load(log);
    ASSERT_TRUE(font) << "DejaVuSans is installed with fonts-dejavu-core";
    // Every Turkish letter has its own glyph (not the '?' fallback).
    DrawText2D q;
    q.text = "?";
    q.rectMin = {0, 0};
    q.rectMax = {200, 100};
    // The glyph of "?" is the reference: a letter the font lacks would share its place in the
    // texture, so a different uvMin proves a glyph of its own. Each letter is two bytes long, and
    // the size check shows it still makes one glyph.
    auto fallback = font->Layout(q);
    ASSERT_EQ(fallback.size(), 1u);
    for (const char* letter : {"ğ", "ü", "ş", "ı", "ö", "ç", "İ", "Ğ", "Ş"}) {
        q.text = letter;
        auto g = font->Layout(q);
        ASSERT_EQ(g.size(), 1u) << letter;
        EXPECT_NE(g[0].uvMin, fallback[0].uvMin) << letter;
    }
    // Wrapping at the rectangle's width; the nine alignments place the block.
    DrawText2D t;
    t.text = "one two three four";
    t.fontSize = 20;
    float oneLine = font->Measure(t.text, 20).x;
    t.rectMin = {100, 100};
    // At 0.6 of the one-line width the text cannot fit on one line but does fit on two, hence the
    // expected height of two line heights.
    t.rectMax = {100 + oneLine * 0.6f, 300};
    Vec2 wrapped = font->Measure(t.text, 20, false, oneLine * 0.6f);
    EXPECT_NEAR(wrapped.y, 2 * font->LineHeight(20), 1e-3);
    EXPECT_LE(wrapped.x, oneLine * 0.6f);
    struct Case {
        int alignment;
        bool nearTop, nearLeft;
    };
    // Alignments 0 and 8 are the opposite corners, top left and bottom right. Here y grows
    // upwards: the rectangle spans 100 to 300, so a block at the top reaches above 250 and one at
    // the bottom goes below 150.
    for (Case c : {Case{0, true, true}, Case{8, false, false}}) {
        t.alignment = c.alignment;
        auto glyphs = font->Layout(t);
        ASSERT_FALSE(glyphs.empty());
        float top = -1e9f, bottom = 1e9f, left = 1e9f, right = -1e9f;
        for (auto& g : glyphs) {
            top = std::max(top, g.max.y);
            bottom = std::min(bottom, g.min.y);
            left = std::min(left, g.min.x);
            right = std::max(right, g.max.x);
        }
        EXPECT_EQ(top > 250, c.nearTop);
        EXPECT_EQ(bottom < 150, !c.nearTop);
        // The few pixels of slack allow for the gap between a glyph's drawn edge and the position
        // it is laid out from.
        if (c.nearLeft) EXPECT_LT(left, t.rectMin.x + 5);
        else EXPECT_GT(right, t.rectMax.x - 5);
        EXPECT_LE(right, t.rectMax.x + 2);
        EXPECT_GE(left, t.rectMin.x - 2);
    }
}
