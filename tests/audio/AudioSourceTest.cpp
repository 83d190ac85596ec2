// AudioSource on OpenAL's null output: what is recorded, how pitch changes playback speed and
// the end of a clip, one-shot overlap, play position, loop, pause, and the source's lifetime.
// Positions are read from OpenAL's own sample offsets; no assertion depends on how fast we run.
#include <fstream>

#include "engine/core/SceneObject.h"
#include "tests/audio/AudioTestWorld.h"

using namespace engine;
using audiotest::PollUntil;
using audiotest::Tone;

namespace {

using AudioSourceTest = audiotest::AudioWorld;

// Two positions read at one mixer instant: re-read until the first one did not move meanwhile.
std::pair<double, double> Snapshot(const AudioSource& a, const AudioSource& b) {
    double ta = 0, tb = 0;
    // The tries are bounded so a test cannot hang. If the first position moved on every try, the
    // last pair is returned anyway and may be slightly apart.
    for (int i = 0; i < 1000; ++i) {
        ta = a.time();
        tb = b.time();
        if (a.time() == ta) break;
    }
    return {ta, tb};
}

TEST_F(AudioSourceTest, PlayIsRecordedAndReportsPlayingUntilStopped) {
    AudioSource& s = Source("Sfx", Tone("beep", 2.0));
    // Pitch and volume are set before Play because the record holds the values in force when the
    // sound starts.
    s.setPitch(1.25f);
    s.setVolume(0.5f);
    s.Play();
    ASSERT_EQ(audio->records().size(), 1u);
    const PlayRecord& r = audio->records().back();
    EXPECT_EQ(r.source, "Sfx");
    EXPECT_EQ(r.clip, "beep");
    EXPECT_FLOAT_EQ(r.pitch, 1.25f);
    EXPECT_FLOAT_EQ(r.volume, 0.5f);
    EXPECT_FALSE(r.oneShot);
    EXPECT_EQ(r.time, 0.0);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(audio->playingVoices(), 1);
    s.Stop();
    EXPECT_FALSE(s.isPlaying());
    // Stop also rewinds, unlike Pause.
    EXPECT_EQ(s.time(), 0.0);
}

TEST_F(AudioSourceTest, PitchScalesHowFastThePositionMoves) {
    auto clip = Tone("long", 3.0);
    AudioSource& slow = Source("Slow", clip);
    AudioSource& fast = Source("Fast", clip);
    fast.setPitch(2.0f);
    slow.Play();
    fast.Play();
    // Waiting for 0.4 s makes the gap between the two starts small against the distance played,
    // while the fast source, near 0.8 s, is still far from the end of its 3 s clip.
    ASSERT_TRUE(PollUntil([&] { return slow.time() >= 0.4; }));
    auto [ts, tf] = Snapshot(slow, fast);
    // Both started within one mixer period of each other; that slack bounds the ratio.
    EXPECT_GT(tf / ts, 1.75);
    EXPECT_LT(tf / ts, 2.2);
    EXPECT_FLOAT_EQ(audio->records().back().pitch, 2.0f);
}

TEST_F(AudioSourceTest, ClipAtPitchTwoEndsInHalfItsRemainingLength) {
    // 1 s clip started 0.8 s in: 0.2 s of clip left, 0.1 s of real time at pitch 2.
    auto clip = Tone("second", 1.0);
    AudioSource& slow = Source("Slow", clip);
    AudioSource& fast = Source("Fast", clip);
    fast.setPitch(2.0f);
    // A position set while stopped is kept and becomes the starting point of the next Play.
    slow.setTime(0.8);
    fast.setTime(0.8);
    slow.Play();
    fast.Play();
    EXPECT_EQ(audio->records().back().time, 0.8);
    ASSERT_TRUE(PollUntil([&] { return !fast.isPlaying(); }));
    // Read before isPlaying is checked: a finished clip reports 0, so a source still playing
    // afterwards shows that this position came from a running clip.
    double ts = slow.time();
    EXPECT_TRUE(slow.isPlaying()) << "the pitch-1 source must still have half its rest to play";
    // When the fast source ends after 0.1 s the slow one should be near 0.9; the window leaves
    // room for mixer steps and polling delay.
    EXPECT_GT(ts, 0.84);
    EXPECT_LT(ts, 0.97);
    EXPECT_EQ(fast.time(), 0.0) << "a finished clip is back at the start";
    ASSERT_TRUE(PollUntil([&] { return !slow.isPlaying(); }));
}

TEST_F(AudioSourceTest, OneShotsOverlapEachOtherAndTheClipWithoutChangingIt) {
    auto music = Tone("music", 2.0), pop = Tone("pop", 1.0, 880);
    AudioSource& s = Source("Sfx", music);
    s.Play();
    s.PlayOneShot(pop);
    s.setPitch(1.05f);  // the swallow sound's pitch ramp: each one-shot keeps the new pitch
    s.PlayOneShot(pop, 0.5f);
    // One voice for the clip and one for each one-shot. The pop lasts 1 s so that both are still
    // sounding here.
    EXPECT_EQ(s.voiceCount(), 3);
    EXPECT_EQ(s.clip(), music);
    ASSERT_EQ(audio->records().size(), 3u);
    // Record 0 is the music. The first one-shot was recorded before the pitch change and keeps
    // 1.0, so later changes must not rewrite old records.
    const PlayRecord &first = audio->records()[1], &second = audio->records()[2];
    EXPECT_TRUE(first.oneShot);
    EXPECT_EQ(first.clip, "pop");
    EXPECT_FLOAT_EQ(first.pitch, 1.0f);
    EXPECT_FLOAT_EQ(second.pitch, 1.05f);
    EXPECT_FLOAT_EQ(second.volume, 0.5f);
    // Stop ends the one-shots along with the clip.
    s.Stop();
    EXPECT_EQ(s.voiceCount(), 0);
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioSourceTest, OneShotOnASourceWithoutClipPlaysAndEnds) {
    AudioSource& s = Source("Sfx");
    auto pop = Tone("pop", 0.05);
    s.PlayOneShot(pop);
    s.PlayOneShot(pop);
    EXPECT_EQ(s.voiceCount(), 2);
    // isPlaying counts one-shots too, so it is true here although the source has no clip.
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.clip(), nullptr);
    ASSERT_TRUE(PollUntil([&] { return !s.isPlaying(); }));
    world->Frame(1.0 / 60);  // frees the finished voices
    EXPECT_EQ(audio->playingVoices(), 0);
}

TEST_F(AudioSourceTest, PlayPositionSetWhileStoppedPlayingOrPaused) {
    AudioSource& s = Source("Sfx", Tone("two", 2.0));
    s.setTime(0.5);
    EXPECT_DOUBLE_EQ(s.time(), 0.5);
    s.Play();
    // Once a voice is sounding only a range can be checked; the 0.2 s allows for real time passing
    // between the calls.
    EXPECT_GE(s.time(), 0.5);
    EXPECT_LT(s.time(), 0.7);
    s.setTime(1.5);  // seeks the sounding voice
    EXPECT_GE(s.time(), 1.5);
    EXPECT_LT(s.time(), 1.7);
    s.Pause();
    EXPECT_FALSE(s.isPlaying());
    double paused = s.time();
    // This has to be real time, since playback does not follow the game clock. A voice still
    // running would move by about 0.06 s and break the exact comparison below.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(s.time(), paused);
    s.UnPause();
    EXPECT_TRUE(s.isPlaying());
    s.setTime(99);  // clamped into the clip
    // Holds whether the voice is still near the end or has already finished and gone back to 0.
    EXPECT_LT(s.time(), 2.0);
    s.Stop();
    EXPECT_EQ(s.time(), 0.0);
    s.Play();
    EXPECT_LT(s.time(), 0.2) << "after a stop the next play starts at the beginning";
}

TEST_F(AudioSourceTest, ANewClipStopsTheSourceAndResetsItsPosition) {
    AudioSource& s = Source("Sfx", Tone("a", 2.0));
    s.setTime(1.0);
    // The position set for the old clip must not carry over to the new one.
    s.setClip(Tone("b", 2.0));
    EXPECT_EQ(s.time(), 0.0);
    s.Play();
    s.setClip(Tone("c", 2.0));
    EXPECT_FALSE(s.isPlaying());
    // Set after setClip, so it belongs to the new clip and must reach the next record.
    s.setTime(0.5);
    s.Play();
    EXPECT_EQ(audio->records().back().clip, "c");
    EXPECT_EQ(audio->records().back().time, 0.5);
}

TEST_F(AudioSourceTest, LoopingClipWrapsAndKeepsPlaying) {
    auto clip = Tone("short", 0.1);
    AudioSource& looped = Source("Loop", clip);
    AudioSource& once = Source("Once", clip);
    looped.setLoop(true);
    looped.Play();
    once.Play();
    int wraps = 0;
    double last = 0;
    ASSERT_TRUE(PollUntil([&] {
        double t = looped.time();
        // A wrap shows as a position clearly lower than at the previous poll, for example 0.09
        // followed by 0.01; the 0.02 margin ignores small backward jitter. A wrap missed by slow
        // polling only makes the wait longer.
        if (t + 0.02 < last) ++wraps;
        last = t;
        return wraps >= 2;
    }));
    EXPECT_TRUE(looped.isPlaying());
    // Two wraps of a 0.1 s clip take longer than one pass, so the source without loop must have
    // ended by now.
    EXPECT_FALSE(once.isPlaying());
    // Clearing the flag lets the current pass run out, after which the source stops by itself.
    looped.setLoop(false);
    ASSERT_TRUE(PollUntil([&] { return !looped.isPlaying(); }));
}

TEST_F(AudioSourceTest, DisablingStopsAndDestroyingFreesTheVoices) {
    auto clip = Tone("two", 2.0);
    AudioSource& s = Source("Sfx", clip);
    s.Play();
    s.PlayOneShot(clip);
    // Deactivating the object must silence both the clip and the one-shot at once, without a frame
    // in between.
    s.object().SetActive(false);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(audio->playingVoices(), 0);
    // The earlier plays are already recorded, so the refused one is detected by the count staying
    // the same.
    size_t before = audio->records().size();
    s.Play();
    EXPECT_EQ(audio->records().size(), before) << "an inactive source plays nothing";
    EXPECT_TRUE(world->log().Contains("AudioSource Sfx: cannot play while disabled or inactive"));

    AudioSource& t = Source("Other", clip);
    t.Play();
    world->Destroy(&t.object());
    // The frame runs before the count is checked, so the test does not require Destroy to take
    // effect immediately.
    world->Frame(1.0 / 60);
    EXPECT_EQ(audio->playingVoices(), 0);
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsTheClipWhenEnabled) {
    auto obj = world->CreateObject("Ambience");
    // Deactivated before the component is added, so that the source first becomes active with its
    // clip and playOnAwake already set.
    obj->SetActive(false);
    auto& s = obj->AddComponent<AudioSource>();
    s.setClip(Tone("hum", 2.0));
    s.setPlayOnAwake(true);
    EXPECT_TRUE(audio->records().empty());
    obj->SetActive(true);
    EXPECT_TRUE(s.isPlaying());
    ASSERT_EQ(audio->records().size(), 1u);
    EXPECT_EQ(audio->records()[0].clip, "hum");
}

TEST_F(AudioSourceTest, QuitPausesEveryVoice) {
    auto clip = Tone("two", 2.0);
    AudioSource& s = Source("Sfx", clip);
    s.Play();
    s.PlayOneShot(clip);
    world->Quit();
    // The voices are checked after a frame has followed Quit, and both the clip and the one-shot
    // must have fallen silent.
    world->Frame(1.0 / 60);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(audio->playingVoices(), 0);
}

TEST_F(AudioSourceTest, GameTimeScaleDoesNotSlowAudio) {
    // With the scale at 0 game time stands still, so any movement of the position comes from the
    // audio device's own clock.
    world->time().setTimeScale(0);
    AudioSource& s = Source("Sfx", Tone("two", 2.0));
    s.Play();
    world->Frame(1.0 / 60);
    EXPECT_TRUE(PollUntil([&] { return s.time() > 0.05; }));
}

TEST_F(AudioSourceTest, SceneFileSourceLoadsItsClipByNameAndPlaysOnAwake) {
    std::string path = data.str() + "/sfx.scene.json";
    // Looping matters for the checks below: the swallow sound lasts about 0.15 s, or 0.1 s at
    // pitch 1.5, and could otherwise be over before isPlaying is asked.
    std::ofstream(path) << R"({"name": "sfx", "objects": [{"id": 1, "name": "Sfx", "components": [
        {"type": "AudioSource", "fields": {"clip": "swallow", "pitch": 1.5, "volume": 0.8,
                                           "loop": true, "playOnAwake": true}}]}]})";
    ASSERT_TRUE(world->LoadSceneFile(path));
    auto* s = world->FindComponent<AudioSource>();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->clip(), nullptr);
    EXPECT_EQ(s->clip()->name(), "swallow");
    EXPECT_TRUE(s->loop());
    // No frame has been run, so loading the scene must itself have started the sound.
    EXPECT_TRUE(s->isPlaying());
    ASSERT_FALSE(audio->records().empty());
    EXPECT_EQ(audio->records().back().clip, "swallow");
    EXPECT_FLOAT_EQ(audio->records().back().pitch, 1.5f);
}

TEST(AudioWorlds, EachWorldHasItsOwnDeviceAndOutlivesTheOther) {
    // The folders are declared first so that they outlive the worlds that use them.
    TempFolder a, b;
    auto first = audiotest::MakeWorld(a.str(), "game");
    auto second = audiotest::MakeWorld(b.str(), "game");
    auto clip = Tone("two", 2.0);
    auto& s1 = first->CreateObject("One")->AddComponent<AudioSource>();
    auto& s2 = second->CreateObject("Two")->AddComponent<AudioSource>();
    s1.setClip(clip);
    s2.setClip(clip);
    s1.Play();
    s2.Play();
    // One record in each world, not two in either, shows that the systems share no state even
    // though both sources play the same clip object.
    EXPECT_EQ(first->GetSystem<Audio>().records().size(), 1u);
    EXPECT_EQ(second->GetSystem<Audio>().records().size(), 1u);
    EXPECT_EQ(first->GetSystem<Audio>().playingVoices(), 1);
    // s1 belongs to this world and must not be used from here on.
    first.reset();
    EXPECT_TRUE(s2.isPlaying());
    double t = s2.time();
    // A moving position shows that the second device is still mixing, which isPlaying alone would
    // not prove.
    EXPECT_TRUE(PollUntil([&] { return s2.time() > t; }));
}

}  // namespace
