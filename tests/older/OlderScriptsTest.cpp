// The older interaction scripts as a player meets them: the slime's touch sounds by drag length,
// body colours kept across runs, the older joystick's axes and knob, spinning, remapping.
#include <gtest/gtest.h>

#include <cmath>

#include "Codes/slime/BaslangicSahne.h"
#include "Codes/slime/ColorChange.h"
#include "Codes/slime/ExtensionMethods.h"
#include "Codes/slime/Rotation.h"
#include "Codes/slime/Touch.h"
#include "Codes/slime/VirtualJoystick.h"
#include "TestWorld.h"
#include "engine/audio/Audio.h"
#include "engine/input/InputScript.h"
#include "engine/platform/Prefs.h"
#include "engine/render/MeshRenderer.h"
#include "tests/ui/UiFixture.h"

namespace engine {
namespace {

// Pointer, axis and scripted input is fed into headless worlds, and the older scripts are judged
// by pitch, playing state, colour, angle, knob position and log order. Tone supplies the clips for
// the touch fixture, whose sources are children of the slime. The joystick fixture builds a
// 300-pixel stick so that expected axes follow from simple fractions. Both fixtures run one frame
// before input arrives, so the scripts have started by then. The last test loads the slime scene
// and replays a timed script through the whole chain.
std::shared_ptr<AudioClip> Tone(const std::string& name, double seconds) {
    return AudioClip::Generate(name, seconds, 22050,
                               [](double t) { return 0.3f * static_cast<float>(std::sin(2765.0 * t)); });
}

// A slime with three sound sources whose order in audioArr is the contract: index 0 is the squish,
// 1 the release and 2 the press sound.
struct TouchTest : UiFixture {
    ::Touch* touch = nullptr;
    AudioSource* squish = nullptr;
    AudioSource* release = nullptr;
    AudioSource* press = nullptr;

    void SetUp() override {
        auto slime = world.CreateObject("Slime");
        touch = &slime->AddComponent<::Touch>();
        for (const char* n : {"Squish", "Release", "Press"}) {
            auto o = world.CreateObject(n, &slime->transform());
            auto& s = o->AddComponent<AudioSource>();
            // With automatic play off, a source found playing was started by the touch script.
            s.setPlayOnAwake(false);
            // Five seconds is long enough that no sound ends by itself during a test; even at
            // pitch 3 it lasts about 1.7 s.
            s.setClip(Tone(n, 5));
            touch->audioArr.push_back(Ref<AudioSource>(&s));
        }
        squish = touch->audioArr[0].get();
        release = touch->audioArr[1].get();
        press = touch->audioArr[2].get();
        world.Frame(1.0 / 60);
    }
};

TEST_F(TouchTest, PitchFollowsTheDragLengthOfTheLastDraggingFrame) {
    Press(500, 500);
    EXPECT_TRUE(press->isPlaying());
    // The press pitch is checked only against a range, unlike the squish pitch, which follows
    // exactly from the drag.
    EXPECT_GE(press->pitch(), 0.5f);
    EXPECT_LE(press->pitch(), 2.5f);

    struct Case {
        float dx;
        float pitch;
    } cases[] = {{50, 1.75f}, {100, 3.0f}, {150, 3.0f}, {10, 0.75f}};
    // Each dx is added to the last position, so the drag length is the movement since the previous
    // frame and not since the press. Lengths 0 to 100 map to pitch 0.5 to 3: 50 gives 0.5 + 50 *
    // 2.5 / 100 = 1.75, 10 gives 0.75, and 150 is held at 3.
    float x = 500;
    for (const auto& c : cases) {
        x += c.dx;
        Move(x, 500);
        EXPECT_NEAR(squish->pitch(), c.pitch, 1e-4f) << c.dx;
        EXPECT_TRUE(squish->isPlaying()) << c.dx;
    }
    Release(x, 500);
    EXPECT_FALSE(squish->isPlaying());
    EXPECT_TRUE(release->isPlaying());
    EXPECT_NEAR(squish->pitch(), 0.75f, 1e-4f) << "the last drag's pitch stays between touches";
    world.RunFrames(3, 1.0 / 60);
    EXPECT_NEAR(squish->pitch(), 0.75f, 1e-4f);
    Press(x, 500);
    Move(x, 500);  // held still: the squish pauses; a still frame is a drag of length 0
    EXPECT_FALSE(squish->isPlaying());
    EXPECT_NEAR(squish->pitch(), 0.5f, 1e-4f);
}

TEST_F(TouchTest, UntouchableSlimePausesEverySoundWhateverThePointerDoes) {
    Press(500, 500);
    // A real drag gets the squish going first, so that its pausing can be observed.
    Move(560, 500);
    ASSERT_TRUE(squish->isPlaying());
    touch->SlimeDokunulamaz();
    // This move and the release after it would each normally start a sound; once the slime is
    // untouchable neither may.
    Move(620, 500);
    EXPECT_FALSE(squish->isPlaying());
    EXPECT_FALSE(press->isPlaying());
    Release(620, 500);
    EXPECT_FALSE(release->isPlaying());
}

TEST(ColorChoice, TheChosenColourIsKeptAcrossRuns) {
    testing_support::TestWorld first;
    auto body = first->CreateObject("Govde");
    body->AddComponent<MeshRenderer>();
    auto& cc = first->CreateObject("Renkler")->AddComponent<ColorChange>();
    cc.govde = body;
    cc.RenkDegistirRed();
    // The colour is stored as an index, and 3 stands for red here and in the scene test below.
    EXPECT_EQ(first->prefs().GetInt("CarRenk"), 3);
    EXPECT_EQ(body->GetComponent<MeshRenderer>()->material().GetColor("_Color"), (Color{1, 0, 0, 1}));

    WorldOptions again;
    again.dataDir = first.dataDir;  // the same device, a new run
    again.captureLog = true;
    again.logToStderr = false;
    World second(again);
    auto car = second.CreateObject("Car");
    auto& r = car->AddComponent<MeshRenderer>();
    car->AddComponent<BaslangicSahne>();
    // The colour is applied once the component runs, so a frame is needed before the material is
    // read.
    second.Frame(1.0 / 60);
    EXPECT_EQ(r.material().GetColor("_Color"), (Color{1, 0, 0, 1}));
    second.prefs().SetInt("CarRenk", 9);  // a damaged store does not read past the table
    auto other = second.CreateObject("Other");
    auto& r2 = other->AddComponent<MeshRenderer>();
    other->AddComponent<BaslangicSahne>();
    second.Frame(1.0 / 60);
    // An index outside the colour table gives opaque black, not the red stored before.
    EXPECT_EQ(r2.material().GetColor("_Color"), (Color{0, 0, 0, 1}));
}

TEST(Rotation, TurnsAboutTheNamedLocalAxisOnly) {
    struct Case {
        const char* axis;
        float rpm;
        float expectY;
    } cases[] = {{"y", 0.5f, 60}, {"Y", 0.5f, 0}, {"q", 1, 0}};
    for (const auto& c : cases) {
        testing_support::TestWorld tw;
        auto o = tw->CreateObject("Spinner");
        auto& r = o->AddComponent<::Rotation>();
        r.rotationdirection = c.axis;
        r.rotationsPerMinute = c.rpm;
        tw.dt = 0.05;
        tw.Frames(10);  // 0.5 s
        EXPECT_NEAR(o->transform().localEulerAngles().y, c.expectY, 0.01f) << c.axis;
    }
}

TEST(Remap, MapsLinearlyWithoutClamping) {
    struct Case {
        float v, f1, t1, f2, t2, want;
    } cases[] = {{50, 0, 100, 0.5f, 3, 1.75f},
                 {0, 0, 100, 0.5f, 3, 0.5f},
                 {200, 0, 100, 0.5f, 3, 5.5f},
                 {-1, -1, 1, 10, 20, 10}};
    // The result is f2 + (v - f1) * (t2 - f2) / (t1 - f1). For 200 that is 0.5 + 200 * 2.5 / 100 =
    // 5.5, beyond the target range, so a caller that needs limits must apply them itself.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(ExtensionMethods::Remap(c.v, c.f1, c.t1, c.f2, c.t2), c.want) << c.v;
}

struct OldJoystickTest : UiFixture {
    VirtualJoystick* stick = nullptr;
    RectTransform* knob = nullptr;
    // Background 300 x 300 centred at (540, 400) screen pixels (the canvas scale is 1 here).
    void Build(const std::string& tur) {
        Canvas& canvas = MakeCanvas("Canvas");
        RectTransform& bg = Box("Stick", canvas.transform(), {540, 400}, {300, 300});
        // Input is measured from the pivot, so a centred pivot makes a press at (540, 400) the
        // neutral point.
        bg.setPivot({0.5f, 0.5f});
        bg.object().AddComponent<UIImage>();
        stick = &bg.object().AddComponent<VirtualJoystick>();
        stick->JoystickTur = tur;
        knob = &Box("Knob", bg, {0, 0}, {80, 80});
        // The knob lies over the middle of the stick and must not catch presses meant for the
        // background.
        knob->object().AddComponent<UIImage>().raycastTarget = false;
        world.Frame(1.0 / 60);
    }
};

TEST_F(OldJoystickTest, AxesKnobAndRelease) {
    Build("");
    Press(540 + 150, 400);  // half a width right of the pivot
    EXPECT_NEAR(stick->input().x, 0.5f, 1e-4f);
    EXPECT_NEAR(stick->input().z, 0, 1e-4f);
    // The axis reports a third of the raw input: 150 / 300 = 0.5, then 0.5 / 3. The knob moves by
    // the same third of the width, 0.5 * 300 / 3 = 50.
    EXPECT_NEAR(stick->Horizontal(), 1.0f / 6, 1e-4f);
    ExpectNear(knob->anchoredPosition(), {50, 0}, "knob at width / 6");
    Move(540 + 3000, 400 + 3000);  // far outside: length 1 in that direction
    EXPECT_NEAR(stick->input().Length(), 1, 1e-4f);
    // Shortening to length 1 keeps the direction, so the equal offsets stay equal at about 0.71
    // each.
    EXPECT_NEAR(stick->input().x, stick->input().z, 1e-4f);
    Release(540 + 3000, 400 + 3000);
    EXPECT_EQ(stick->input().Length(), 0);
    ExpectNear(knob->anchoredPosition(), {0, 0}, "knob back");
}

TEST_F(OldJoystickTest, HorizontalOnlyKnobStillReportsBothAxesAndIdleFallsBackToTheKeyboard) {
    Build("yatay");
    // Offsets of 90 and 60 on a 300-pixel stick give inputs 0.3 and 0.2. The knob takes only the
    // horizontal part, 30 pixels, while Vertical still reports 0.2 / 3.
    Press(540 + 90, 400 + 60);
    EXPECT_NEAR(knob->anchoredPosition().y, 0, 1e-4f);
    EXPECT_NEAR(knob->anchoredPosition().x, 0.3f * 300 / 3, 1e-3f);
    EXPECT_NEAR(stick->Vertical(), 0.2f / 3, 1e-4f);
    Release(540 + 90, 400 + 60);
    // With the stick released its own input is zero, so the fed axes are used, and they are
    // divided by three as well: 0.9 becomes 0.3.
    input.FeedAxis("Horizontal", 0.9f);
    input.FeedAxis("Vertical", -0.6f);
    world.Frame(1.0 / 60);
    EXPECT_NEAR(stick->Horizontal(), 0.3f, 1e-4f);
    EXPECT_NEAR(stick->Vertical(), -0.2f, 1e-4f);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// The slime scene as a player meets it: a colour kept for the next run, an animal sound, and the
// plasma sphere dragged with the older joystick into its region and out again.
TEST(SlimeScene, ColourSoundsAndThePlasmaSphereByScript) {
    testing_support::TestWorld tw;
    // The script's pointer positions are pixels, so they hit the joystick only at this screen
    // size.
    tw->SetScreenSize(540, 960);
    ASSERT_TRUE(tw->LoadSceneFile(testing_support::SourceDir() + "/game/scenes/slime.json"));
    tw.Frames(2);
    // The clicks name objects by path, while the drag uses positions: 60 pixels to the right, held
    // until 2.5 s so the sphere has time to cross the region.
    tw->GetSystem<Input>().Play(
        InputScript::Parse("{\"t\": 0.1, \"click\": \"SlimeCanvas/Renkler/RenkKirmizi\"}\n"
                           "{\"t\": 0.2, \"click\": \"SlimeCanvas/Hayvanlar/Kedi\"}\n"
                           "{\"t\": 0.3, \"pointer\": \"down\", \"x\": 85, \"y\": 165}\n"
                           "{\"t\": 0.35, \"pointer\": \"move\", \"x\": 145, \"y\": 165}\n"
                           "{\"t\": 2.5, \"pointer\": \"up\", \"x\": 145, \"y\": 165}\n",
                           "slime"));
    tw.Seconds(3);
    EXPECT_EQ(tw->prefs().GetInt("CarRenk"), 3);
    EXPECT_EQ(tw->FindWithTag("body")->GetComponent<MeshRenderer>()->material().GetColor("_Color"),
              (Color{1, 0, 0, 1}));
    bool cat = false;
    // The records are searched after the run, so the clip need not still be playing.
    for (const auto& p : tw->GetSystem<Audio>().records()) cat = cat || p.clip == "hayvan_kedi";
    EXPECT_TRUE(cat);
    const auto& lines = tw->log().Lines();
    // Gives the index of the first line that matches exactly, or -1. A missing exit line therefore
    // fails the order check too.
    auto at = [&](const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].text == text) return static_cast<long>(i);
        return -1L;
    };
    const long in = at("plazmaKuresi ColliderRawImg içine girdi."),
               out = at("plazmaKuresi ColliderRawImg dışına çıktı.");
    EXPECT_GE(in, 0);
    EXPECT_GT(out, in) << "the sphere passes through the region";
}

}  // namespace
}  // namespace engine
