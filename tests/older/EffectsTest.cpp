// Screen effects and small helpers, observed through colours, activity, logs, sounds, the
// vibration record and preferences.
#include <gtest/gtest.h>

#include <cmath>

#include "Codes/effects/ColliderLogger.h"
#include "Codes/effects/Content.h"
#include "Codes/effects/DestroyImageSlowly.h"
#include "Codes/effects/DestroyYourSelf.h"
#include "Codes/effects/EkranRawImg.h"
#include "Codes/effects/FlipFlop.h"
#include "Codes/effects/MD5Example.h"
#include "Codes/effects/SiyahBeyazEkranRawImg.h"
#include "TestWorld.h"
#include "engine/physics/Collider2D.h"
#include "engine/platform/Device.h"
#include "tests/ui/UiFixture.h"

namespace engine {
namespace {

using testing_support::TestWorld;

// Each effect is put on an object in a headless world, the world is stepped a known number of
// frames, and the outcome is read from image colours, active flags, log lines, audio sources and
// vibration counts. Frame length matters, because several checks turn a time or a per-step rate
// into a frame count. The plasma tests share a fixture that runs two frames before a circle
// collider is moved over a trigger box, so enter and leave come from the simulation except where a
// test calls the leave handler itself.
TEST(Md5Keys, KnownDigestsOfUtf8Names) {
    struct Case {
        const char* in;
        const char* md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"ÇıkışButonu", "4ba115a4e00c0b2d5250b285248cb3a2"},
    };
    // The digest is taken over bytes, so the Turkish name pins the text encoding as well as the
    // algorithm, and the lower-case hex form is part of the expectation.
    for (const auto& c : cases) EXPECT_EQ(MD5Example::GetMD5Hash(c.in), c.md5) << c.in;
}

TEST(EkranRawImg, WhiteBelowTwelveChildrenGreyFlickerFromTwelveBlackFromThirtyFour) {
    struct Case {
        int children;
        // Allowed range of the red channel per child count: constant white at 11, a grey between
        // 0.24 and 0.64 at 12, constant black at 40.
        float lo, hi;
    } cases[] = {{11, 1, 1}, {12, 0.24f, 0.64f}, {40, 0, 0}};
    for (const auto& c : cases) {
        TestWorld tw;
        auto screen = tw->CreateObject("Ekran");
        screen->AddComponent<RawImage>();
        auto& e = screen->AddComponent<::EkranRawImg>();
        for (int i = 0; i < c.children; ++i) tw->CreateObject("c", &screen->transform());
        // Both start outside the 0 to 1 colour range, so the first sampled frame replaces them.
        float seenLo = 2, seenHi = -1;
        tw.Frames(1);
        for (int f = 0; f < 90; ++f) {  // 1.5 s: inside the first flicker phase (2-5 s)
            tw.Frames(1);
            const Color col = screen->GetComponent<RawImage>()->color;
            // A red of 0 counts as a pause only below 34 children. At 40 black is the expected
            // colour, so it has to be sampled rather than skipped on its value.
            if (e.isBlackPauseForTest() || (c.children < 34 && col.r == 0)) continue;  // a black pause
            seenLo = std::min(seenLo, col.r);
            seenHi = std::max(seenHi, col.r);
        }
        EXPECT_GE(seenLo, c.lo - 1e-4f) << c.children;
        EXPECT_LE(seenHi, c.hi + 1e-4f) << c.children;
        // A constant grey inside the range would satisfy the two limits above, so the spread must
        // also exceed 0.3 of the possible 0.4.
        if (c.children == 12) { EXPECT_GT(seenHi - seenLo, 0.3f) << "it flickers"; }
    }
    // With 20 as the last argument the grey peaks at 0.05 s and is back at its low point at 0.1 s,
    // the same two limits the frame loop allows for twelve children.
    EXPECT_NEAR(::EkranRawImg::FlickerGrey(12, 0.05, 20), 0.64f, 1e-4f);  // top of the triangle
    EXPECT_NEAR(::EkranRawImg::FlickerGrey(12, 0.1, 20), 0.24f, 1e-4f);
}

TEST(SiyahBeyaz, MostlyBlackFramesAndGoneWithinASecond) {
    TestWorld tw;
    // Twenty frames make a second, so the limit of 21 below is one second plus one frame.
    tw.dt = 0.05;
    auto flash = tw->CreateObject("Flash");
    flash->AddComponent<RawImage>();
    flash->AddComponent<SiyahBeyazEkranRawImg>();
    int black = 0, shown = 0;
    for (int run = 0; run < 30; ++run) {
        // The effect switches its own object off, so each run reactivates the same object and also
        // checks that the effect starts afresh.
        flash->SetActive(true);
        int frames = 0;
        // The cap of 40 frames, two seconds, ends the loop even if the object never hides.
        while (flash->activeSelf() && frames < 40) {
            if (flash->GetComponent<RawImage>()->color.r == 0) ++black;
            ++shown;
            tw.Frames(1);
            ++frames;
        }
        EXPECT_FALSE(flash->activeSelf());
        EXPECT_LE(frames, 21) << "gone within a second";
    }
    // The share is pooled over all 30 runs because a single run has too few frames to be steady.
    // With 600 frames shown, 360 to 480 black ones would pass. The cast avoids an integer division
    // that would give 0.
    EXPECT_NEAR(static_cast<double>(black) / shown, 0.7, 0.1);
}

TEST(FlipFlop, ReturnsToTransparentEveryFiftyFrames) {
    TestWorld tw;
    auto o = tw->CreateObject("Blink");
    o->AddComponent<UIImage>();
    auto& f = o->AddComponent<::FlipFlop>();
    tw.Frames(1);
    std::vector<int> zeros;
    for (int i = 1; i <= 150; ++i) {
        tw.Frames(1);
        // Frame numbers are collected instead of being checked against fixed values, so only the
        // spacing counts and not the phase in which the blink starts.
        if (f.alpha() <= 1e-4f) zeros.push_back(i);
        EXPECT_FLOAT_EQ(o->GetComponent<UIImage>()->color.a, f.alpha());
    }
    // Stops the test here if fewer than two zeros were seen, since the next line indexes both.
    ASSERT_GE(zeros.size(), 2u);
    EXPECT_EQ(zeros[1] - zeros[0], 50);
}

TEST(DestroyImageSlowly, FadesWhileTheTriggerIsOffThenHidesAndIsOpaqueForNextTime) {
    TestWorld tw;
    tw.dt = 0.02;  // one physics step a frame
    auto trigger = tw->CreateObject("Tetik");
    auto o = tw->CreateObject("Fade");
    o->AddComponent<UIImage>();
    auto& d = o->AddComponent<DestroyImageSlowly>();
    // Alpha lost per physics step: 1, 0.75, 0.5, 0.25, 0 takes the four frames run after the
    // trigger goes off.
    d.yokolmahizi = 0.25f;
    d.tetikleyici = trigger;
    d.TransparantFull();
    tw.Frames(2);
    EXPECT_NEAR(d.alpha(), 1, 1e-5f) << "holds while the trigger is active";
    trigger->SetActive(false);
    tw.Frames(4);
    EXPECT_NEAR(d.alpha(), 0, 1e-5f);
    // Reaching zero does not hide the object yet; that takes one more step, which also sets alpha
    // back to 1.
    EXPECT_TRUE(o->activeSelf());
    tw.Frames(1);
    EXPECT_FALSE(o->activeSelf());
    EXPECT_NEAR(d.alpha(), 1, 1e-5f);

    // With no trigger assigned and no call to make it opaque, there is nothing to hold or fade, so
    // the first physics step hides it.
    auto plain = tw->CreateObject("Plain");  // never started with TransparantFull
    plain->AddComponent<UIImage>();
    plain->AddComponent<DestroyImageSlowly>();
    tw.Frames(2);  // started, then its first physics step
    EXPECT_FALSE(plain->activeSelf());
}

TEST(SmallHelpers, SelfRemovalAfterOneSecondAndTheSelectionMarker) {
    TestWorld tw;
    auto gone = tw->CreateObject("Gone");
    gone->AddComponent<DestroyYourSelf>();
    tw.Seconds(0.9);
    // The handle turns false once its object is destroyed, so it can still be asked after the
    // removal. The two checks at 0.9 s and 1.1 s bracket the one-second life.
    EXPECT_TRUE(gone);
    tw.Seconds(0.2);
    EXPECT_FALSE(gone);

    auto list = tw->CreateObject("List");
    auto& content = list->AddComponent<::Content>();
    std::vector<Ref<SceneObject>> items, markers;
    for (int i = 0; i < 3; ++i) {
        items.push_back(tw->CreateObject("Item", &list->transform()));
        markers.push_back(tw->CreateObject("Marker", &items.back()->transform()));
    }
    tw->CreateObject("Leaf", &list->transform());  // no children: left alone
    // Only the first child of the chosen item stays active; the first children of its siblings are
    // switched off. The childless leaf checks that an item without a first child is tolerated.
    content.DisableFirstChildOfChildren(items[1]);
    EXPECT_FALSE(markers[0]->activeSelf());
    EXPECT_TRUE(markers[1]->activeSelf());
    EXPECT_FALSE(markers[2]->activeSelf());
}

// The plasma-sphere region, with real 2D contacts as the sphere is dragged in and out.
struct PlasmaTest : UiFixture {
    Ref<SceneObject> sphere, region, lightning, fixed;
    // Points at the component on the region object, so it is valid only while that object lives in
    // the fixture's world.
    ColliderLogger* logger = nullptr;
    void SetUp() override {
        auto panel = world.CreateObject("Panel");
        panel->AddComponent<UIImage>().color = {0.2f, 0.4f, 0.6f, 1};
        region = world.CreateObject("Region", &panel->transform());
        region->AddComponent<BoxCollider2D>().setIsTrigger(true);
        // The box spans x from -1 to 1, so a sphere centred at 0 overlaps it and one at 10 is far
        // outside.
        region->GetComponent<BoxCollider2D>()->setSize({2, 2});
        logger = &region->AddComponent<ColliderLogger>();
        logger->myClip = AudioClip::Generate("buzz", 2, 22050,
                                             [](double t) { return 0.2f * static_cast<float>(std::sin(3000 * t)); });
        auto maskHolder = world.CreateObject("MaskHolder");
        // The mask and the fixed image start disabled, so finding them enabled later can only be
        // the result of an enter.
        maskHolder->AddComponent<Mask>().setEnabled(false);
        // The mask sits on the parent of the lightning object, which is why MaskOn looks one level
        // up.
        lightning = world.CreateObject("Simsek", &maskHolder->transform());
        fixed = world.CreateObject("Sabit");
        fixed->AddComponent<UIImage>().setEnabled(false);
        logger->defaultSimsekImgObj = lightning;
        logger->sabitSimsekImgObj = fixed;
        sphere = world.CreateObject("Kure");
        // The expected log lines start with this text, while the object itself is named Kure.
        sphere->setTag("plazmaKuresi");
        sphere->AddComponent<CircleCollider2D>();
        sphere->transform().setPosition({10, 0, 0});
        world.RunFrames(2, 0.02);
    }
    // Sets the position directly and then runs three 0.02 s frames, so that physics notices the
    // changed overlap and delivers its call-backs before the caller checks anything.
    void MoveSphere(float x) {
        sphere->transform().setPosition({x, 0, 0});
        world.RunFrames(3, 0.02);
    }
    bool MaskOn() { return lightning->parent()->GetComponent<Mask>()->enabled(); }
    float PanelAlpha() { return region->parent()->GetComponent<UIImage>()->color.a; }
};

TEST_F(PlasmaTest, EnterLightsPlaysAndVibratesLeaveDarkensAndSilences) {
    MoveSphere(0);
    EXPECT_TRUE(logger->isInside);
    EXPECT_EQ(world.log().Count("plazmaKuresi ColliderRawImg içine girdi."), 1u);
    EXPECT_FLOAT_EQ(PanelAlpha(), 1);
    ASSERT_NE(region->GetComponent<AudioSource>(), nullptr);
    EXPECT_TRUE(region->GetComponent<AudioSource>()->isPlaying());
    EXPECT_TRUE(MaskOn());
    EXPECT_TRUE(fixed->GetComponent<UIImage>()->enabled());
    // Pulses may already have been counted while the sphere was moving in, so only the difference
    // is checked. Half a second at 0.1 s a pulse is about five; four allows for where in the cycle
    // the count begins.
    const int before = world.device().Record(Buzz::Vibration).count;
    world.RunFrames(25, 0.02);  // 0.5 s at 0.1 s a pulse
    EXPECT_GE(world.device().Record(Buzz::Vibration).count - before, 4);

    MoveSphere(10);
    EXPECT_FALSE(logger->isInside);
    EXPECT_EQ(world.log().Count("plazmaKuresi ColliderRawImg dışına çıktı."), 1u);
    EXPECT_FLOAT_EQ(PanelAlpha(), 0);
    // Leaving removes the audio source from the region instead of just stopping it, so the lookup
    // gives null.
    EXPECT_EQ(region->GetComponent<AudioSource>(), nullptr);
    EXPECT_FALSE(MaskOn());
    EXPECT_FALSE(fixed->GetComponent<UIImage>()->enabled());
    const int after = world.device().Record(Buzz::Vibration).count;
    world.RunFrames(25, 0.02);
    EXPECT_LE(world.device().Record(Buzz::Vibration).count - after, 1) << "the loop ends at its next wake-up";
}

TEST_F(PlasmaTest, LeavingWithoutHavingEnteredOnlyHidesThePanel) {
    logger->isInside = false;
    Collider2D& c = *sphere->GetComponent<CircleCollider2D>();
    // Called directly because the sphere has not touched the region, so physics would not report a
    // leave and no audio source has been added.
    logger->OnTriggerLeave2D(c);
    EXPECT_FLOAT_EQ(PanelAlpha(), 0);
    EXPECT_EQ(world.log().Count("plazmaKuresi ColliderRawImg dışına çıktı."), 1u);
    EXPECT_FALSE(MaskOn()) << "stays as it was (off)";
    // Switched on by hand so that a leave which still turned it off would show.
    fixed->GetComponent<UIImage>()->setEnabled(true);
    logger->OnTriggerLeave2D(c);
    EXPECT_TRUE(fixed->GetComponent<UIImage>()->enabled()) << "no audio source: nothing more changes";
}

}  // namespace
}  // namespace engine
