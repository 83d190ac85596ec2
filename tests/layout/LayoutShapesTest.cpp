// Counts, local positions and facing of every shape of the layout tool, from its worked cases.
#include <cmath>
#include <set>

#include "LayoutFixture.h"

// Reaches the square grid, which no shape value or key selects.
struct DaireselDiziciProbe {
    static void Kare(DaireselDizici& d) {
        d.Temizle();
        d.KareOlustur();
    }
};

namespace layout_test {
namespace {

using engine::Quat;

float AngleOf(Vec3 p) {
    float a = std::atan2(p.z, p.x) * engine::kRad2Deg;
    return a < -1e-3f ? a + 360 : a;
}

// Each copy's axis toCentreAxis (in its own space) points from the copy to the tool's origin,
// and its axis flatAxis lies level (a ring's copies do not tip sideways).
void ExpectFacingCentre(const SceneObject& tool, const std::vector<SceneObject*>& copies, Vec3 toCentreAxis,
                        Vec3 flatAxis, const std::string& what) {
    Vec3 centre = tool.transform().position();
    for (size_t i = 0; i < copies.size(); ++i) {
        const engine::Transform& t = copies[i]->transform();
        Vec3 toCentre = (centre - t.position()).Normalized();
        ExpectNear(t.rotation() * toCentreAxis, toCentre, what + " copy " + std::to_string(i), 1e-3f);
        EXPECT_NEAR(engine::Dot(t.rotation() * flatAxis, Vec3::Up()), 0, 1e-3f) << what << " copy " << i;
    }
}

struct RingCase {
    float step;
    size_t count;
    float lastAngle;
};

class RingSteps : public LayoutFixture, public ::testing::WithParamInterface<RingCase> {};

TEST_P(RingSteps, CountAndAnglesFollowTheStepItself) {
    const RingCase c = GetParam();
    dizici->aciAraligi = c.step;
    tw.Frames(1);
    std::vector<SceneObject*> copies = Copies();
    ASSERT_EQ(copies.size(), c.count);
    for (size_t i = 0; i < copies.size(); ++i) {
        Vec3 p = copies[i]->transform().localPosition();
        EXPECT_NEAR(std::hypot(p.x, p.z), 3, 1e-4f) << "copy " << i;
        EXPECT_NEAR(p.y, 0, 1e-6f);
        EXPECT_NEAR(AngleOf(p), std::fmod(c.step * static_cast<float>(i), 360.0f), 2e-3f) << "copy " << i;
    }
    if (c.count > 0) {
        EXPECT_NEAR(AngleOf(copies.back()->transform().localPosition()), c.lastAngle, 2e-3f);
        ExpectFacingCentre(*tool, copies, Vec3::Forward(), Vec3::Right(), "step " + std::to_string(c.step));
    }
}

INSTANTIATE_TEST_SUITE_P(Ring, RingSteps,
                         ::testing::Values(RingCase{20, 18, 340},  // the defaults
                                           RingCase{25, 14, 325},  // 14.4 rounds down: a 35 degree gap
                                           RingCase{144, 2, 144},  // 2.5 rounds to even 2
                                           RingCase{240, 2, 240},  // 1.5 rounds to even 2
                                           RingCase{72, 5, 288}, RingCase{0, 0, 0},  // infinite count reads as nothing
                                           RingCase{-20, 0, 0}));

TEST_F(LayoutFixture, RingFacingKeepsTheTemplatesOwnTurn) {
    // Turned 90 degrees about y: the template's local -X lies along world +Z, so after the facing
    // turn it is the copy's -X, not its forward axis, that points at the centre.
    sablon->transform().setEulerAngles({0, 90, 0});
    tw.Frames(1);
    ASSERT_EQ(Copies().size(), 18u);
    ExpectFacingCentre(*tool, Copies(), {-1, 0, 0}, Vec3::Forward(), "turned template");
}

TEST_F(LayoutFixture, RingFacingAppliesTheLookAfterTheTemplatesRoll) {
    // Rolled 90 degrees: forward still faces the centre, and the template's up axis now lies
    // level, pointing along the ring.
    sablon->transform().setEulerAngles({0, 0, 90});
    tw.Frames(1);
    ASSERT_EQ(Copies().size(), 18u);
    ExpectFacingCentre(*tool, Copies(), Vec3::Forward(), Vec3::Up(), "rolled template");
}

TEST_F(LayoutFixture, DefaultBoxGrid) {
    dizici->aktifSekil = SekilTuru::Kup;
    sablon->transform().setEulerAngles({0, 90, 0});
    tw.Frames(1);
    std::vector<Vec3> want;
    for (float y : {0.f, 2.f, 4.f})
        for (float z : {-2.f, 0.f, 2.f})
            for (float x : {-2.f, 0.f, 2.f}) want.push_back({x, y, z});
    ExpectLocal(want);
    // Grid copies take the template's world rotation as it is, whatever the tool's turn.
    for (SceneObject* c : Copies()) ExpectNear(c->transform().forward(), {1, 0, 0}, "grid forward", 1e-4f);
}

TEST_F(LayoutFixture, SteppedPyramidFourByThreeByFive) {
    dizici->aktifSekil = SekilTuru::Piramit;
    dizici->kupGenislik = 4;
    dizici->kupDerinlik = 3;
    dizici->kupYukseklik = 5;
    tw.Frames(1);
    std::vector<Vec3> want;
    auto layer = std::vector<std::pair<std::vector<float>, std::vector<float>>>{
        {{-3, -1, 1, 3}, {-2, 0, 2}}, {{-2, 0, 2}, {-1, 1}}, {{-1, 1}, {0}}};
    for (size_t i = 0; i < layer.size(); ++i)
        for (float z : layer[i].second)
            for (float x : layer[i].first) want.push_back({x, 2.0f * static_cast<float>(i), z});
    ExpectLocal(want);  // 12 + 6 + 2: the depth runs out after three layers
}

TEST_F(LayoutFixture, HollowPyramidFiveByFiveByOne) {
    dizici->aktifSekil = SekilTuru::IciBosPiramit;
    dizici->kupGenislik = 5;
    dizici->kupDerinlik = 5;
    dizici->kupYukseklik = 1;
    tw.Frames(1);
    std::vector<Vec3> got = Local();
    ASSERT_EQ(got.size(), 16u);
    std::set<std::pair<int, int>> cells;
    for (Vec3 p : got) {
        EXPECT_TRUE(std::fabs(p.x) == 4 || std::fabs(p.z) == 4) << p.x << "," << p.z;  // on the rim
        cells.insert({static_cast<int>(p.x), static_cast<int>(p.z)});
    }
    EXPECT_EQ(cells.size(), 16u);
}

TEST_F(LayoutFixture, HollowPyramidNarrowLayersAreFull) {
    dizici->aktifSekil = SekilTuru::IciBosPiramit;  // 3 x 3 x 3: rim of 8, then 2 x 2 and 1 x 1 full
    tw.Frames(1);
    std::vector<Vec3> got = Local();
    ASSERT_EQ(got.size(), 13u);
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](Vec3 p) { return p.y == 0; }), 8);
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](Vec3 p) { return p.y == 2; }), 4);
    ExpectNear(got.back(), {0, 4, 0}, "top");
}

TEST_F(LayoutFixture, DefaultConeLayersLeanInward) {
    dizici->aktifSekil = SekilTuru::Koni;
    tw.Frames(1);
    std::vector<Vec3> got = Local();
    ASSERT_EQ(got.size(), 36u);
    const struct {
        size_t from, count;
        float radius, y;
    } layers[] = {{0, 18, 3, 0}, {18, 12, 2, 2}, {30, 6, 1, 4}};
    for (const auto& l : layers) {
        for (size_t i = 0; i < l.count; ++i) {
            Vec3 p = got[l.from + i];
            EXPECT_NEAR(std::hypot(p.x, p.z), l.radius, 1e-4f);
            EXPECT_NEAR(p.y, l.y, 1e-5f);
            EXPECT_NEAR(AngleOf(p), 360.0f / static_cast<float>(l.count) * static_cast<float>(i), 2e-3f);
        }
    }
    ExpectFacingCentre(*tool, Copies(), Vec3::Forward(), Vec3::Right(), "cone");
    // The upper layers look down toward the tool's origin.
    EXPECT_LT(Copies()[20]->transform().forward().y, -0.5f);
}

class ConeBadSteps : public LayoutFixture, public ::testing::WithParamInterface<float> {};

TEST_P(ConeBadSteps, ThreeCopiesPerLayer) {
    dizici->aktifSekil = SekilTuru::Koni;
    dizici->aciAraligi = GetParam();
    tw.Frames(1);
    std::vector<Vec3> got = Local();
    ASSERT_EQ(got.size(), 9u);
    for (size_t i = 0; i < got.size(); ++i) {
        float h = 1.0f - static_cast<float>(i / 3) / 3.0f;
        EXPECT_NEAR(std::hypot(got[i].x, got[i].z), 3 * h, 1e-4f);
        EXPECT_NEAR(AngleOf(got[i]), 120.0f * static_cast<float>(i % 3), 2e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cone, ConeBadSteps, ::testing::Values(0.0f, -20.0f, -0.5f));

TEST_F(LayoutFixture, DefaultTriangularPyramidWithApex) {
    dizici->aktifSekil = SekilTuru::UcgenPiramit;
    tw.Frames(1);
    std::vector<Vec3> got = Local();
    ASSERT_EQ(got.size(), 12u + 9u + 6u + 1u);
    const float k2 = 3.4641016f, k1 = 1.7320508f;
    // Layer sizes 3, 2, 1: side s = n * 2; each edge n + 1 copies, corners twice.
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        int n = 3 - i;
        float s = 2.0f * static_cast<float>(n), y = 2.0f * static_cast<float>(i);
        Vec3 a{-s / 2, y, -s / k2}, b{s / 2, y, -s / k2}, c{0, y, s / k1};
        size_t e = static_cast<size_t>(n) + 1;
        ExpectNear(got[at], a, "A");
        ExpectNear(got[at + e - 1], b, "B end of AB");
        ExpectNear(got[at + e], b, "B start of BC");
        ExpectNear(got[at + 2 * e - 1], c, "C end of BC");
        ExpectNear(got[at + 2 * e], c, "C start of CA");
        ExpectNear(got[at + 3 * e - 1], a, "A end of CA");
        ExpectNear(got[at + 1], a + (b - a) * (1.0f / static_cast<float>(n)), "second on AB");
        at += 3 * e;
    }
    ExpectNear(got.back(), {0, 6, 0}, "apex");
}

TEST_F(LayoutFixture, TriangularLayerOfSizeZeroAndSkippedLayers) {
    dizici->aktifSekil = SekilTuru::UcgenPiramit;
    dizici->kupGenislik = 1;
    dizici->kupYukseklik = 4;  // layers of 1 and 0; layers 2 and 3 would be negative and are skipped
    tw.Frames(1);
    std::vector<Vec3> got = Local();
    ASSERT_EQ(got.size(), 6u + 3u + 1u);
    for (size_t i = 6; i < 9; ++i) ExpectNear(got[i], {0, 2, 0}, "size-0 layer");
    ExpectNear(got.back(), {0, 8, 0}, "apex");
}

class HeightZero : public LayoutFixture, public ::testing::WithParamInterface<SekilTuru> {};

TEST_P(HeightZero, OnlyTheTriangularApexRemains) {
    dizici->aktifSekil = GetParam();
    dizici->kupYukseklik = 0;
    tw.Frames(1);
    if (GetParam() == SekilTuru::UcgenPiramit) {
        ExpectLocal({{0, 0, 0}});
    } else {
        EXPECT_TRUE(Copies().empty()) << SekilTuruName(GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(Layered, HeightZero,
                         ::testing::Values(SekilTuru::Kup, SekilTuru::Piramit, SekilTuru::IciBosPiramit,
                                           SekilTuru::Koni, SekilTuru::UcgenPiramit));

TEST_F(LayoutFixture, SquareGridCentredOnTheOrigin) {
    dizici->kareSatir = 2;
    dizici->kareSutun = 3;
    dizici->kareAralik = 1.5f;
    tw.Frames(1);
    DaireselDiziciProbe::Kare(*dizici);
    ExpectLocal(
        {{-1.5f, 0, -0.75f}, {0, 0, -0.75f}, {1.5f, 0, -0.75f}, {-1.5f, 0, 0.75f}, {0, 0, 0.75f}, {1.5f, 0, 0.75f}});
}

}  // namespace
}  // namespace layout_test
