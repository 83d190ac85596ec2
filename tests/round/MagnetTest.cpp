// Magnet power-up with real physics triggers: on/off by the button count with its 15 s end, one
// follower per object, followers standing still while the magnet is off, leaving the field, and
// the follower's pull (dead radius 0.1, 26.6 degree curl, height kept).
#include <cmath>

#include "Codes/level/HoleyiTakipEt.h"
#include "Codes/level/Miknatis.h"
#include "RoundFixture.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"

using namespace round_test;

namespace {

// The magnet is a child of the hole and sits at its centre, so the field moves along with it. The
// hole is declared first because the other two members are built on it.
struct MagnetTest : RoundFixture {
    SceneObject& hole = Make("Hole");
    SceneObject& magnetObj = Make("Miknatis", &hole);
    Miknatis& magnet = magnetObj.AddComponent<Miknatis>();

    MagnetTest() {
        // The tests work out distances from this step: at 0.02 s a follower with speed 1.5 moves
        // 0.03 units a frame.
        tw.dt = 0.02;
        hole.setTag("hole");
        magnetObj.setTag("miknatis");
        auto& field = magnetObj.AddComponent<SphereCollider>();
        // Items placed 3 or 4 units away lie inside the field, those at 20 or 30 outside. As a
        // trigger, the collider reports them without pushing them.
        field.setRadius(5);
        field.setIsTrigger(true);
        // The magnet starts off, so an item can be placed within reach before the field notices
        // it.
        magnetObj.SetActive(false);
    }
    // A resting, weightless object so that only the follower moves it.
    SceneObject& Item(const std::string& name, Vec3 at, const std::string& tag = "yutulacakObj") {
        SceneObject& o = Make(name);
        o.setTag(tag);
        o.transform().setPosition(at);
        o.AddComponent<BoxCollider>().setSize({0.5f, 0.5f, 0.5f});
        auto& rb = o.AddComponent<RigidBody>();
        rb.setIsKinematic(true);
        // Needed as well as the kinematic flag: that flag is cleared when a follower is attached,
        // and with gravity on the item would then fall.
        rb.setUseGravity(false);
        return o;
    }
    // Counts all followers and not just whether there is one, so that a second one attached by
    // mistake shows up.
    size_t Followers(SceneObject& o) { return o.GetComponents<HoleyiTakipEt>().size(); }
    // Makes a new button with one use on each call, so a test can switch the magnet on as often as
    // it needs.
    void On() {
        SceneObject& b = Button("MagnetBtn", "1");
        magnet.MiknatisAc(&b);
    }
};

}  // namespace

TEST_F(MagnetTest, ButtonCountSwitchesTheMagnetOnFor15Seconds) {
    SceneObject& none = Button("None", "0");
    magnet.MiknatisAc(&none);
    EXPECT_FALSE(magnetObj.activeSelf());
    EXPECT_EQ(CountOf(none), "0");

    SceneObject& two = Button("Two", "2");
    magnet.MiknatisAc(&two);
    EXPECT_TRUE(magnetObj.activeSelf());
    EXPECT_EQ(CountOf(two), "1");
    tw.Seconds(5);
    // The second press costs a use but does not extend the time. It comes at 5 s; at 14.9 s the
    // magnet is still on and at 15.1 s it is off, counted from the first press.
    magnet.MiknatisAc(&two);  // a second use within 15 s ends with the first
    EXPECT_EQ(CountOf(two), "0");
    tw.Seconds(9.9);
    EXPECT_TRUE(magnetObj.activeSelf());
    tw.Seconds(0.2);
    EXPECT_FALSE(magnetObj.activeSelf());
    magnet.MiknatisAc(&two);
    EXPECT_FALSE(magnetObj.activeSelf()) << "no uses left";
}

TEST_F(MagnetTest, OneFollowerPerTaggedObjectThatEntersTheField) {
    SceneObject& a = Item("A", {3, 0.25f, 0});
    SceneObject& plain = Item("Plain", {0, 0.25f, 3}, "Untagged");
    SceneObject& far = Item("Far", {20, 0.25f, 0});
    tw.Frames(2);
    EXPECT_EQ(Followers(a), 0u) << "the field is off at start";
    On();
    tw.Frames(3);
    EXPECT_EQ(Followers(a), 1u);
    EXPECT_EQ(Followers(plain), 0u);
    EXPECT_EQ(Followers(far), 0u);
    auto* f = a.GetComponent<HoleyiTakipEt>();
    EXPECT_EQ(f->holeObj.get(), &hole);
    EXPECT_EQ(f->miknatisObj.get(), &magnetObj);
    EXPECT_GE(f->GetTakipHizi(), 1);
    EXPECT_LE(f->GetTakipHizi(), 2);
    // The item was made kinematic, so this shows that attaching a follower hands the body back to
    // the physics.
    EXPECT_FALSE(a.GetComponent<RigidBody>()->isKinematic());

    // Switching the field off and on again is a re-entry: still one follower, the same one.
    magnet.MiknatisKapat();
    tw.Frames(2);
    ASSERT_EQ(Followers(a), 1u);
    On();
    tw.Frames(2);
    EXPECT_EQ(Followers(a), 1u);
    // Compares addresses: the follower has to be the same component, not a new one put in place of
    // the old.
    EXPECT_EQ(a.GetComponent<HoleyiTakipEt>(), f);
}

TEST_F(MagnetTest, FollowersStandStillWhileTheMagnetIsOff) {
    SceneObject& a = Item("A", {3, 0.25f, 0});
    On();
    tw.Frames(3);
    ASSERT_EQ(Followers(a), 1u);
    Vec3 before = a.transform().position();
    // Ten frames last 0.2 s, so at a speed of 1 to 2 the item travels 0.2 to 0.4 units, well
    // between the two bounds.
    tw.Frames(10);
    EXPECT_LT(Distance(a.transform().position(), before), 3.0f) << "pulled while on";
    EXPECT_GT(Distance(a.transform().position(), before), 0.1f);

    magnet.MiknatisKapat();
    // Lets one frame pass before the position is read, so that only movement after the switch-off
    // counts.
    tw.Frames(1);
    Vec3 off = a.transform().position();
    tw.Seconds(2);
    EXPECT_EQ(Followers(a), 1u);
    EXPECT_NEAR(Distance(a.transform().position(), off), 0, 1e-5);
}

TEST_F(MagnetTest, LeavingTheFieldRemovesTheFollowerAndReentryAttachesANewOne) {
    SceneObject& a = Item("A", {3, 0.25f, 0});
    On();
    tw.Frames(3);
    ASSERT_EQ(Followers(a), 1u);
    // Moves the item from inside the field to far outside it, which the physics must report as
    // leaving. Switching the magnet off, by contrast, keeps the follower attached.
    a.transform().setPosition({30, 0.25f, 0});
    tw.Frames(3);
    EXPECT_EQ(Followers(a), 0u);
    a.transform().setPosition({4, 0.25f, 0});
    tw.Frames(3);
    EXPECT_EQ(Followers(a), 1u);
}

TEST_F(MagnetTest, PullCurlsInAtTheTangentOfOneHalfAndKeepsTheHeight) {
    SceneObject& a = Item("A", {3, 0.25f, 0});
    On();
    tw.Frames(3);
    auto* f = a.GetComponent<HoleyiTakipEt>();
    ASSERT_TRUE(f);
    Vec3 p0 = a.transform().position();
    tw.Frames(1);
    Vec3 step = a.transform().position() - p0;
    Vec3 toHole = Vec3{0, 0, 0} - p0;
    toHole.y = 0;
    EXPECT_NEAR(step.y, 0, 1e-6);
    // The curl changes only the direction: the length of a step is still the follower's speed
    // times the 0.02 s frame.
    EXPECT_NEAR(step.Length(), f->GetTakipHizi() * 0.02f, 1e-4);
    float angle = std::acos(Dot(step.Normalized(), toHole.Normalized())) * kRad2Deg;
    // A sideways part half as long as the forward part gives an angle of atan(0.5), about 26.57
    // degrees.
    EXPECT_NEAR(angle, std::atan(0.5f) * kRad2Deg, 0.05);
    // The lean is a quarter turn of the offset (−d.z, 0, d.x): for d along −X, toward −Z.
    EXPECT_LT(step.z, 0);
}

// Calls the static direction function without a world. The limit itself pulls: 0.0999 gives zero,
// 0.1 gives a direction. In the last case the height 7 is dropped, leaving (-0.6, 0, -0.8); half
// the quarter turn (0.8, 0, -0.6) is added, which makes (-0.2, 0, -1.1) before it is brought to
// length 1.
TEST(MagnetPull, DeadRadiusAndDirection) {
    struct Case {
        Vec3 d;
        Vec3 m;
    } cases[] = {{{0.05f, 0, 0}, {0, 0, 0}},
                 {{0, 0, -0.0999f}, {0, 0, 0}},
                 {{0, 0, 0}, {0, 0, 0}},
                 {{1, 0, 0}, Vec3{1, 0, 0.5f}.Normalized()},
                 {{0, 0, 2}, Vec3{-0.5f, 0, 1}.Normalized()},
                 {{0.1f, 0, 0}, Vec3{1, 0, 0.5f}.Normalized()},
                 {{-3, 7, -4}, (Vec3{-3, 0, -4}.Normalized() + Vec3{4, 0, -3}.Normalized() * 0.5f).Normalized()}};
    for (auto& c : cases) {
        Vec3 m = HoleyiTakipEt::CekimYonu(c.d);
        EXPECT_NEAR(m.x, c.m.x, 1e-5) << c.d.x << "," << c.d.z;
        EXPECT_NEAR(m.y, c.m.y, 1e-5);
        EXPECT_NEAR(m.z, c.m.z, 1e-5) << c.d.x << "," << c.d.z;
    }
}

TEST_F(MagnetTest, ObjectWithinTheDeadRadiusIsNotMoved) {
    hole.transform().setPosition({0.05f, 0, 0.05f});  // 0.07 from the item, horizontally
    // The item hangs 1.5 above the hole, far more than 0.1. It stays put only because the dead
    // radius is measured along the ground.
    SceneObject& a = Item("A", {0, 1.5f, 0});
    On();
    tw.Frames(3);
    ASSERT_EQ(Followers(a), 1u);
    Vec3 p = a.transform().position();
    tw.Frames(10);
    EXPECT_NEAR(Distance(a.transform().position(), p), 0, 1e-6);
}
