// Cached world poses: after any change to a chain (local moves, re-parenting, a replaced
// transform, copies), every query must give exactly what walking the chain gives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "TestWorld.h"

using namespace engine;
using testing_support::TestWorld;

namespace {

// The pose by walking the chain from the local values, as an uncached transform would.
struct Walked {
    Mat4 matrix;
    Vec3 position;
    Quat rotation;
    Vec3 scale;
};
// Recurses up to the root and composes on the way back. The world position is the parent's matrix
// applied to the local position: with an unrotated parent at x = 1 and scale 2, a local x of 3
// gives 1 + 2 * 3 = 7. Results are compared bit for bit, so the order of operations and the
// normalizing at each level matter; a formula that is equal only on paper can differ in the last
// bits.
Walked Walk(const Transform& t) {
    const Transform* p = t.parent();
    Mat4 local = Mat4::TRS(t.localPosition(), t.localRotation(), t.localScale());
    if (!p) return {local, t.localPosition(), t.localRotation(), t.localScale()};
    Walked w = Walk(*p);
    return {w.matrix * local, w.matrix.MultiplyPoint(t.localPosition()), (w.rotation * t.localRotation()).Normalized(),
            Scale(w.scale, t.localScale())};
}

// Stricter than ==, as 0.0 and -0.0 count as different. It compares raw bytes, so it suits plain
// value types without padding.
template <class T> bool SameBits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

// Asks each kind of pose query separately, so one that is stale while the others are right still
// fails, with the change and the object named in the message.
void ExpectWalked(const Transform& t, const std::string& what) {
    Walked w = Walk(t);
    EXPECT_TRUE(SameBits(t.position(), w.position)) << what << ": position of " << t.name();
    EXPECT_TRUE(SameBits(t.rotation(), w.rotation)) << what << ": rotation of " << t.name();
    EXPECT_TRUE(SameBits(t.lossyScale(), w.scale)) << what << ": scale of " << t.name();
    EXPECT_TRUE(SameBits(t.localToWorld(), w.matrix)) << what << ": matrix of " << t.name();
    EXPECT_TRUE(SameBits(t.worldToLocal(), w.matrix.Inverse())) << what << ": inverse of " << t.name();
}

// a > b > c > d, and a separate root e.
struct Chain {
    TestWorld tw;
    // Owned by the world in tw; a pointer is valid until its object is destroyed.
    SceneObject *a, *b, *c, *d, *e;
    Chain() {
        a = tw->CreateObject("a").get();
        b = tw->CreateObject("b", &a->transform()).get();
        c = tw->CreateObject("c", &b->transform()).get();
        d = tw->CreateObject("d", &c->transform()).get();
        e = tw->CreateObject("e").get();
        int i = 0;
        for (SceneObject* o : All()) {
            // Gives each object its own values, so a mix-up between levels changes the result. For
            // a, f = 1: position (1, 2, -1), angles (10, 20, 5), scale (1.1, 1, 0.95). For e, f =
            // 5: position (5, 10, -5), scale (1.5, 1, 0.75).
            float f = static_cast<float>(++i);
            o->transform().setLocalPosition({f, 2 * f, -f});
            o->transform().setLocalEulerAngles({10 * f, 20 * f, 5 * f});
            o->transform().setLocalScale({1 + 0.1f * f, 1, 1 - 0.05f * f});
        }
    }
    std::vector<SceneObject*> All() const { return {a, b, c, d, e}; }
    // Gets every pose computed once before a change. Without this there would be no older pose
    // that could wrongly survive, and the tests would prove little.
    void QueryAll() {
        for (SceneObject* o : All()) (void)o->transform().localToWorld();
    }
};

struct Change {
    const char* name;
    // Runs on a chain whose poses have already been queried, and may change any part of it.
    std::function<void(Chain&)> apply;
    bool dMoves;  // whether d's world pose depends on what changed
    // Last and defaulted, so that only the cases that touch e have to name it.
    bool eMoves = false;
};

// Holds no state of its own; each case builds a new Chain, so the changes don't add up.
class PoseCache : public ::testing::TestWithParam<Change> {};

TEST_P(PoseCache, MatchesTheChainWalkAfterTheChange) {
    Chain ch;
    ch.QueryAll();
    uint64_t dBefore = ch.d->transform().WorldVersion();
    uint64_t eBefore = ch.e->transform().WorldVersion();
    // Asking for the version must not itself advance it, or the comparisons after the change would
    // mean nothing.
    EXPECT_EQ(ch.d->transform().WorldVersion(), dBefore) << "no change, same version";

    GetParam().apply(ch);
    for (SceneObject* o : ch.All()) ExpectWalked(o->transform(), GetParam().name);
    // Checked after the queries above, so where d does not move, its version must also survive
    // those reads.
    if (GetParam().dMoves) {
        EXPECT_NE(ch.d->transform().WorldVersion(), dBefore);
    } else {
        EXPECT_EQ(ch.d->transform().WorldVersion(), dBefore);
    }
    // A move elsewhere in the hierarchy leaves an unrelated root alone.
    if (!GetParam().eMoves) { EXPECT_EQ(ch.e->transform().WorldVersion(), eBefore); }
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Changes, PoseCache,
    ::testing::Values(Change{"RootMoved",
                             [](Chain& c) {
                                 c.a->transform().setLocalPosition({5, 0, 0});
                             },
                             true},
                      Change{"MiddleTurned",
                             [](Chain& c) {
                                 c.b->transform().Rotate({0, 30, 0});
                             },
                             true},
                      Change{"ParentScaled",
                             [](Chain& c) {
                                 c.c->transform().setLocalScale({2, 2, 2});
                             },
                             true},
                      Change{"SetWorldPosition",
                             [](Chain& c) {
                                 // Sets a world position under turned and scaled parents, so the
                                 // local one has to be derived. The check walks from that local
                                 // value and does not ask for exactly (1, 1, 1), which rounding
                                 // may miss.
                                 c.c->transform().setPosition({1, 1, 1});
                             },
                             true},
                      Change{"LeafOnly",
                             [](Chain& c) {
                                 c.d->transform().setLocalPosition({0, 0, 9});
                             },
                             true},
                      Change{"RootE",
                             [](Chain& c) {
                                 c.e->transform().setLocalPosition({0, 7, 0});
                             },
                             false, true},
                      Change{"MiddleReparentedKeepingLocal",
                             [](Chain& c) { c.b->transform().SetParent(&c.e->transform(), false); }, true},
                      Change{"MiddleMadeRoot", [](Chain& c) { c.c->transform().SetParent(nullptr, false); }, true},
                      Change{"MiddleReparentedKeepingWorld",
                             [](Chain& c) {
                                 c.b->transform().SetParent(&c.e->transform(), true);
                                 // Moving the new parent shows that b now hangs from e: d, two
                                 // levels below b, has to follow.
                                 c.e->transform().setLocalPosition({3, 3, 3});
                             },
                             true, true},
                      Change{"SiblingOrderOnly", [](Chain& c) { c.b->transform().SetAsFirstSibling(); }, false},
                      Change{"MiddleTransformReplaced",
                             [](Chain& c) {
                                 c.b->ReplaceTransform(std::make_unique<Transform>());
                                 // transform() is asked again after the swap so that the move
                                 // lands on the new transform; c and d must follow it as well.
                                 c.b->transform().setLocalPosition({-4, 0, 0});
                             },
                             true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PoseCacheTest, CopiesUnderAParentAndChangesInAnotherWorld) {
    Chain one;
    Chain two;
    one.QueryAll();
    two.QueryAll();
    // The copy brings d's copy along but hangs under e, so poses already computed for the
    // originals under b would be wrong for it.
    SceneObject* copy = one.tw->Instantiate(*one.c, &one.e->transform()).get();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->children().size(), 1u);
    ExpectWalked(copy->transform(), "copy");
    ExpectWalked(copy->children()[0]->transform(), "copy's child");

    // Worlds share no state; a change in one never leaves the other stale or changes its values.
    Walked before = Walk(one.d->transform());
    // Both worlds are changed before either is checked, so a mark shared between them would show
    // as a stale pose in one.
    two.a->transform().setLocalPosition({100, 0, 0});
    one.b->transform().setLocalPosition({0, 50, 0});
    for (SceneObject* o : one.All()) ExpectWalked(o->transform(), "world one");
    for (SceneObject* o : two.All()) ExpectWalked(o->transform(), "world two");
    // Makes sure the move of b really reached d, so the checks above did not just compare
    // unchanged poses.
    EXPECT_FALSE(SameBits(one.d->transform().position(), before.position));
}

struct PoseReader : Behaviour {
    static constexpr const char* kTypeName = "PoseReader";
    const char* TypeName() const override { return kTypeName; }
    // Must be set before the object is destroyed, as OnDestroy writes through it without a check.
    Vec3* out = nullptr;
    void OnDestroy() override { *out = transform().position(); }
};

TEST(PoseCacheTest, ADetachedObjectReadsAsARootInItsLastCallBacks) {
    Chain ch;
    // A start value that differs from d's local position (4, 8, -4), so the test can't pass if
    // OnDestroy is not called.
    Vec3 seen{-1, -1, -1};
    ch.d->AddComponent<PoseReader>().out = &seen;
    // Has d's pose under c computed first; that is the outdated answer the reader must not get.
    ch.QueryAll();
    // Copied now, because d can't be read after DestroyImmediate.
    Vec3 local = ch.d->transform().localPosition();
    ch.tw->DestroyImmediate(ch.d);
    EXPECT_TRUE(SameBits(seen, local)) << "no parent any more: the world position is the local one";
}

}  // namespace
