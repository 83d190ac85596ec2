// ComponentLookup must always answer what GetComponent answers, while components come and go.
#include <gtest/gtest.h>

#include "TestWorld.h"

using namespace engine;
using testing_support::TestWorld;

namespace {

// The type being looked up; Other is a decoy that must not be mistaken for it.
struct Part : Component {
    static constexpr const char* kTypeName = "LookupPart";
    const char* TypeName() const override { return kTypeName; }
};
struct Other : Component {
    static constexpr const char* kTypeName = "LookupOther";
    const char* TypeName() const override { return kTypeName; }
};

TEST(ComponentLookupTest, AnswersAsGetComponentWhileComponentsComeAndGo) {
    TestWorld tw;
    SceneObject& a = *tw->CreateObject("a");
    SceneObject& b = *tw->CreateObject("b");
    ComponentLookup<Part> lookup;
    // Asks twice in a row, so an answer kept from the first call is compared too, not just a fresh
    // one.
    auto same = [&](SceneObject& o, const char* step) {
        EXPECT_EQ(lookup.Get(o), o.GetComponent<Part>()) << step;
        EXPECT_EQ(lookup.Get(o), o.GetComponent<Part>()) << step << ", asked again";
    };

    same(a, "none yet");
    a.AddComponent<Other>();
    same(a, "another type only");
    Part& first = a.AddComponent<Part>();
    same(a, "added");
    // GetComponent answers with the Part added first, so this one stays hidden until the first is
    // destroyed.
    Part& second = a.AddComponent<Part>();
    same(a, "a second one behind it");
    EXPECT_EQ(lookup.Get(a), &first);

    // The same lookup turns from an object that has a Part to one that has none, so an answer kept
    // for a would show up here.
    same(b, "another object");
    b.AddComponent<Part>();
    same(b, "another object's own");

    tw->Destroy(&first);  // outside a frame: gone at once
    same(a, "first destroyed");
    EXPECT_EQ(lookup.Get(a), &second);
}

// A component being destroyed in a frame reads as gone at once, as GetComponent skips it.
struct Destroyer : Behaviour {
    static constexpr const char* kTypeName = "LookupDestroyer";
    const char* TypeName() const override { return kTypeName; }
    Part* target = nullptr;
    ComponentLookup<Part> lookup;
    Part* seenBefore = nullptr;
    Part* seenAfter = nullptr;
    bool ran = false;
    // Asks, destroys and asks again inside one call, before the frame can end. Clearing target
    // makes this happen once, so later updates neither overwrite what was seen nor touch the
    // destroyed Part.
    void OnUpdate() override {
        if (!target) return;
        seenBefore = lookup.Get(object());
        world().Destroy(target);
        seenAfter = lookup.Get(object());
        ran = true;
        target = nullptr;
    }
};

TEST(ComponentLookupTest, AComponentDestroyedInTheFrameIsSkippedAtOnce) {
    TestWorld tw;
    SceneObject& o = *tw->CreateObject("o");
    Part& only = o.AddComponent<Part>();
    Destroyer& d = o.AddComponent<Destroyer>();
    d.target = &only;
    tw.Frames(2);
    ASSERT_TRUE(d.ran);
    EXPECT_EQ(d.seenBefore, &only);
    EXPECT_EQ(d.seenAfter, nullptr);
    EXPECT_EQ(d.lookup.Get(o), nullptr);
    // The last answer for o was null; a Part added afterwards must still be found.
    Part& again = o.AddComponent<Part>();
    EXPECT_EQ(d.lookup.Get(o), &again);
}

}  // namespace
