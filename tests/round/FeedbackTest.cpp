// The scene's game manager, audio pool and wobble, against the real audio system on its null
// output: play records, pitches, play positions, stopping, strict pool rotation, vibration.
#include <cmath>
#include <set>

#include "Codes/feedback/AudioPool.h"
#include "Codes/feedback/OyunYoneticisi.h"
#include "Codes/feedback/Titret.h"
#include "RoundFixture.h"
#include "engine/audio/Audio.h"
#include "engine/platform/Device.h"

using namespace round_test;

namespace {

// Makes a quiet sine clip: 2765 radians per second is about 440 Hz, sampled at 22050 Hz. The tests
// depend only on the name, which the play records report, and on the length in seconds.
std::shared_ptr<AudioClip> Tone(const std::string& name, double seconds) {
    return AudioClip::Generate(name, seconds, 22050,
                               [](double t) { return 0.3f * static_cast<float>(std::sin(2765.0 * t)); });
}

// The members are built in the order they are declared, so sceneObj has to stay above the source
// and the manager that are added to it.
struct FeedbackTest : RoundFixture {
    SceneObject& sceneObj = Make("SceneObj");
    AudioSource& source = sceneObj.AddComponent<AudioSource>();
    OyunYoneticisi& oy = sceneObj.AddComponent<OyunYoneticisi>();
    Audio& audio = world().GetSystem<Audio>();

    FeedbackTest() {
        sceneObj.setTag("sceneObj");
        // Keeps the source from starting a play of its own, which would add to the records that
        // the tests count.
        source.setPlayOnAwake(false);
        oy.sesEfektAudio = &source;
        // The tests rely on these lengths: clip 0 lasts 2 s, so a start time can fall past its
        // end, while clip 1 lasts 30 s and is still playing when a later step looks at it.
        oy.clipler = {Tone("short", 2), Tone("long", 30)};
    }
    // Returns a copy, so a test can go on reading its plays after the audio system's own records
    // are cleared.
    std::vector<PlayRecord> Plays() { return audio.records(); }
};

// A stand-in for the photo capture (its own code comes later) and a panel probe: they note the
// order in which the save-photo hook reaches them.
struct Calls {
    // Both probes append to this one list, so it shows the order between them and not just that
    // each was reached.
    std::vector<std::string> order;
};
struct FakePhoto : Behaviour {
    // The component goes by the capture's type name, and Bindings offers Save under a method name.
    // Through these two strings the hook can reach the fake without knowing its class.
    const char* TypeName() const override { return "HiResScreenShots2"; }
    Calls* calls = nullptr;
    void Save() { calls->order.push_back("photo"); }
    void Bindings(BindingVisitor& v) override { v("KameradanGoruntuKaydet3", &FakePhoto::Save); }
};
struct PanelOpened : Behaviour {
    static constexpr const char* kTypeName = "PanelOpened";
    const char* TypeName() const override { return kTypeName; }
    Calls* calls = nullptr;
    void OnEnable() override {
        // The list is assigned only after AddComponent returns, so an enable that comes earlier
        // finds a null pointer and is not recorded.
        if (calls) calls->order.push_back("panel");
    }
};

}  // namespace

// The calls fix the layout of the records checked below: 0 is EffectPlay2, 1 the fixed pitch 1.7,
// 2 the play without random pitch, 3 to 22 the twenty random ones and 23 the play with its own
// range, 24 in all.
TEST_F(FeedbackTest, FixedAndRandomPitchPlaysAreOneShotsThatLeaveTheClip) {
    oy.EffectPlay2(0);
    oy.EffectPlaywithPitch(1, 1.7f);
    oy.EffectPlay(0, false);
    for (int i = 0; i < 20; ++i) oy.EffectPlay(0, true);
    oy.EffectPlaywithRandomPitch(1, 0.5f, 0.6f);
    auto plays = Plays();
    // Has to be an ASSERT, because the checks below index the records up to 23.
    ASSERT_EQ(plays.size(), 24u);
    for (auto& p : plays) EXPECT_TRUE(p.oneShot);
    EXPECT_FLOAT_EQ(plays[0].pitch, 1);
    EXPECT_EQ(plays[0].clip, "short");
    EXPECT_FLOAT_EQ(plays[1].pitch, 1.7f);
    EXPECT_EQ(plays[1].clip, "long");
    EXPECT_FLOAT_EQ(plays[2].pitch, 1) << "EffectPlay(false) always plays at 1";
    std::set<float> drawn;
    for (int i = 3; i < 23; ++i) {
        EXPECT_GE(plays[i].pitch, 0.8f);
        EXPECT_LE(plays[i].pitch, 1.5f);
        drawn.insert(plays[i].pitch);
    }
    // The set drops equal values, so its size is the number of different pitches. Asking for more
    // than 15 out of 20 leaves room for a chance repeat but fails if one pitch is drawn and then
    // reused.
    EXPECT_GT(drawn.size(), 15u) << "a new pitch each call";
    EXPECT_GE(plays[23].pitch, 0.5f);
    EXPECT_LE(plays[23].pitch, 0.6f);
    // The pitch is set on the source itself, so it outlasts the one-shot and stays until another
    // call changes it.
    EXPECT_FLOAT_EQ(source.pitch(), plays[23].pitch) << "the pitch stays on the source";
    EXPECT_EQ(source.clip(), nullptr) << "one-shots leave the source's clip alone";
}

// The start time must be strictly below the clip's length. With the 2 s clip, 2.0 and 2.5 are
// refused while 1.99, 0.5 and 0 play.
TEST_F(FeedbackTest, PlayWithPitchAndTimeOnlyStartsInsideTheClip) {
    struct Case {
        float start;
        bool plays;
    } cases[] = {{2.0f, false}, {2.5f, false}, {1.99f, true}, {0.5f, true}, {0, true}};
    for (auto& c : cases) {
        // Each case starts from no records, a stopped source and no clip. Otherwise a clip left by
        // an earlier case would make the null check of a refused start fail.
        audio.ClearRecords();
        source.Stop();
        source.setClip(nullptr);
        oy.EffectPlaywithPitchandTime(0, 1.25f, c.start);
        auto plays = Plays();
        ASSERT_EQ(plays.size(), c.plays ? 1u : 0u) << c.start;
        if (!c.plays) {
            // A refused start must not even assign the clip, so the length has to be checked
            // before the source is touched.
            EXPECT_EQ(source.clip(), nullptr) << c.start;
            continue;
        }
        // Unlike the other effect calls, this one plays through the source's own clip, because a
        // start position needs a clip that can be positioned.
        EXPECT_FALSE(plays[0].oneShot);
        EXPECT_EQ(plays[0].clip, "short");
        EXPECT_NEAR(plays[0].time, c.start, 1e-3) << c.start;
        EXPECT_FLOAT_EQ(plays[0].pitch, 1.25f);
        EXPECT_EQ(source.clip(), oy.clipler[0]);
        EXPECT_TRUE(source.isPlaying());
    }
}

// A source that is already playing or paused has a position of its own. The second call must move
// it to 1.5 s and neither carry on nor resume from the old place near 0.
TEST_F(FeedbackTest, PlayWithPitchAndTimeStartsAtTheTimeWhenTheClipAlreadyPlaysOrIsPaused) {
    for (bool pause : {false, true}) {
        source.Stop();
        oy.EffectPlaywithPitchandTime(0, 1, 0);
        ASSERT_TRUE(source.isPlaying());
        if (pause) source.Pause();
        oy.EffectPlaywithPitchandTime(0, 1, 1.5f);
        EXPECT_TRUE(source.isPlaying()) << pause;
        // The range accepts playback that has moved on a little since the call, and its upper end
        // stays below the 2 s at which the clip would finish.
        EXPECT_GE(source.time(), 1.5) << pause;
        EXPECT_LT(source.time(), 1.9) << pause;
    }
}

// Two methods with similar names differ in one effect: StopEffect silences the source and keeps
// its pitch of 1.4, while EffectStop also puts the pitch back to 1.
TEST_F(FeedbackTest, EffectStopResetsThePitchStopEffectLeavesIt) {
    oy.EffectPlaywithPitchandTime(1, 1.4f, 0);
    ASSERT_TRUE(source.isPlaying());
    oy.StopEffect();
    EXPECT_FALSE(source.isPlaying());
    EXPECT_FLOAT_EQ(source.pitch(), 1.4f);
    oy.StopEffect();  // silent source: nothing changes
    EXPECT_FLOAT_EQ(source.pitch(), 1.4f);

    oy.EffectPlaywithPitchandTime(1, 1.4f, 0);
    oy.EffectStop();
    EXPECT_FALSE(source.isPlaying());
    EXPECT_FLOAT_EQ(source.pitch(), 1);
}

// Two clips exist, so 7 is too high and -1 too low; both are turned away before anything is
// recorded. Without a source, playing and stopping must both return quietly, with the cause in the
// log.
TEST_F(FeedbackTest, BadIndexOrMissingSourceIsLoggedAndPlaysNothing) {
    oy.EffectPlay2(7);
    oy.EffectPlaywithPitchandTime(-1, 1, 0);
    EXPECT_TRUE(Plays().empty());
    EXPECT_TRUE(Logged("clipler[7] yok"));
    oy.sesEfektAudio.reset();
    oy.EffectPlay2(0);
    oy.EffectStop();
    EXPECT_TRUE(Plays().empty());
    EXPECT_TRUE(Logged("sesEfektAudio atanmadı"));
}

TEST_F(FeedbackTest, PoolHandsOutSourcesInStrictRotation) {
    SceneObject& prefab = Make("PooledSource");
    prefab.AddComponent<AudioSource>().setPlayOnAwake(false);
    prefab.SetActive(false);
    SceneObject& poolObj = Make("AudioPool");
    auto& pool = poolObj.AddComponent<AudioPool>();
    // Size and prefab must be set before the first frame, since that is when the pool makes its
    // copies.
    pool.poolSize = 3;
    pool.audioSourcePrefab = &prefab;
    oy.audioPool = &pool;
    // The early request takes no place in the rotation: after the pool is built, the first play
    // still gets source 0.
    EXPECT_EQ(pool.GetAvailableSource(), nullptr) << "not built before its first frame";
    tw.Frames(1);

    ASSERT_EQ(pool.GetAudioSources().size(), 3u);
    ASSERT_EQ(poolObj.children().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The sources are kept in the same order as the pool's child objects. The children start
        // inactive, and a source's object is switched on when it is handed out.
        EXPECT_EQ(&pool.GetAudioSources()[i]->object(), poolObj.children()[i]);
        EXPECT_FALSE(poolObj.children()[i]->activeSelf());
    }
    // The 30 s clip matters here: the first source is still busy when its turn comes round again,
    // which shows that the pool goes by turn and does not look for an idle source.
    oy.AudioPoolPlaywithPitch(1, 0.9f);  // long clip on the first source
    AudioSource* first = pool.GetAudioSources()[0].get();
    EXPECT_TRUE(first->isPlaying());
    EXPECT_FLOAT_EQ(first->pitch(), 0.9f);
    EXPECT_TRUE(first->object().activeSelf());
    // The index names the source to be handed out next, not the last one given. With three sources
    // it goes 1, 2, 0 and then 1 again.
    EXPECT_EQ(pool.GetCurrentIndex(), 1);
    EXPECT_EQ(pool.GetAvailableSource(), pool.GetAudioSources()[1].get());
    EXPECT_EQ(pool.GetAvailableSource(), pool.GetAudioSources()[2].get());
    EXPECT_EQ(pool.GetCurrentIndex(), 0) << "wraps after the third";
    AudioSource* again = pool.GetAvailableSource();
    EXPECT_EQ(again, first);
    EXPECT_FALSE(first->isPlaying()) << "the fourth request cuts the first source";
    EXPECT_TRUE(first->object().activeSelf());
    EXPECT_EQ(pool.GetCurrentIndex(), 1);
}

// With no prefab set there is nothing to rotate through, so the pool must return null, and the
// manager has to accept that without playing.
TEST_F(FeedbackTest, EmptyPoolHandsOutNothing) {
    auto& pool = Make("EmptyPool").AddComponent<AudioPool>();
    oy.audioPool = &pool;
    tw.Frames(1);
    EXPECT_EQ(pool.GetAvailableSource(), nullptr);
    oy.AudioPoolPlaywithPitch(0, 1);
    EXPECT_TRUE(Plays().empty());
}

TEST_F(FeedbackTest, VibrationBuzzesOnceAndTheRoutineEndsAfterItsSeconds) {
    // Runs the first frame before the baseline counts are read, so that start-up work is not
    // mistaken for the effect of the call.
    tw.Frames(1);
    int before = world().device().Record(Buzz::Vibration).count;
    size_t routines = world().routineCount();
    // The device buzzes once, at the call itself. The 0.5 s only sets how long the routine lives:
    // it still runs at 0.4 s and is gone at 0.6 s, with no second buzz.
    oy.Titret(0.5f);
    EXPECT_EQ(world().device().Record(Buzz::Vibration).count, before + 1);
    EXPECT_EQ(world().routineCount(), routines + 1);
    tw.Seconds(0.4);
    EXPECT_EQ(world().routineCount(), routines + 1);
    tw.Seconds(0.2);
    EXPECT_EQ(world().routineCount(), routines);
    EXPECT_EQ(world().device().Record(Buzz::Vibration).count, before + 1);
}

TEST_F(FeedbackTest, WobbleDrawsAnAngleEachFrameWhileOnAndKeepsTheLastWhenOff) {
    SceneObject& badge = Make("Badge");
    auto& w = badge.AddComponent<Titret>();
    tw.Frames(3);
    EXPECT_NEAR(Angle(badge.transform().localRotation(), Quat::Identity()), 0, 1e-4) << "off by default";
    w.TitretmeAc();
    std::set<float> seen;
    for (int i = 0; i < 30; ++i) {
        tw.Frames(1);
        Vec3 e = badge.transform().localEulerAngles();
        // Turns an angle above 180 into its negative equal, so that 352 reads as -8 and can be
        // held against the limit of 10 degrees either way.
        float z = e.z > 180 ? e.z - 360 : e.z;
        EXPECT_NEAR(e.x, 0, 1e-3);
        EXPECT_NEAR(e.y, 0, 1e-3);
        EXPECT_LE(std::fabs(z), 10.001f);
        seen.insert(z);
    }
    // Nearly every one of the 30 frames must bring a new angle; a few equal draws are tolerated.
    EXPECT_GT(seen.size(), 25u);
    w.TitretmeKapat();
    Quat last = badge.transform().localRotation();
    tw.Frames(5);
    // Compares exactly, without a tolerance, because a wobble that is off must not write the
    // rotation at all.
    EXPECT_EQ(badge.transform().localRotation(), last);
}

TEST_F(FeedbackTest, SaveAndScreenShotSavesThenShowsThePanelAndAsksTheFacade) {
    Calls calls;
    SceneObject& cam = Make("MainCamera");
    cam.AddComponent<FakePhoto>().calls = &calls;
    auto& ads = sceneObj.AddComponent<AdsManager>();
    SceneObject& coins = Make("GetCoinsPanel");
    // Switched off before the probe is added, so that the one recorded enabling is the one made by
    // SaveAndScreenShot.
    coins.SetActive(false);
    coins.AddComponent<PanelOpened>().calls = &calls;
    oy.mainCamObj = &cam;
    oy.GetCoinsPanelObj = &coins;
    tw.Frames(1);  // the facade is taken from the manager's own object on its first frame
    EXPECT_EQ(oy.adsM.get(), &ads);
    oy.SaveAndScreenShot();
    // The photo has to come first: once the panel is open it could be part of the saved picture.
    EXPECT_EQ(calls.order, (std::vector<std::string>{"photo", "panel"}));
    // A level opened without the application object has no manager to ask for the advert.
    EXPECT_TRUE(Logged("uygulama yöneticisi (adsM.appM) yok"));
}

// No camera object, capture or facade is set up here. Each missing part is logged and skipped, and
// none of them may keep the panel from opening.
TEST_F(FeedbackTest, SaveAndScreenShotWithoutCaptureOrFacadeStillShowsThePanel) {
    SceneObject& coins = Make("GetCoinsPanel");
    coins.SetActive(false);
    oy.GetCoinsPanelObj = &coins;
    tw.Frames(1);
    oy.SaveAndScreenShot();
    EXPECT_TRUE(coins.activeSelf());
    EXPECT_TRUE(Logged("HiResScreenShots2 yok"));
    EXPECT_TRUE(Logged("adsM.appM"));
}
