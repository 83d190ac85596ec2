// The video player in a headless World with a fixed frame time: pictures land in the render
// texture at the file's rate on real time (also at time scale 0), the sound starts with them,
// the end is reported once, and bad files end in a log line instead of playback.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "VideoFixture.h"
#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/video/VideoPlayer.h"

using videotest::Media;
using videotest::Plan;

namespace {

class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Audio::SelectOutput(engine::AudioOutput::Null);
        tw = std::make_unique<testing_support::TestWorld>();
        auto obj = (*tw)->CreateObject("AdVideo");
        player = &obj->AddComponent<engine::VideoPlayer>();
        target = std::make_shared<engine::RenderTexture>(32, 56);
        player->targetTexture = target;
        player->loopPointReached.AddListener([this] { ++ends; });
    }
    engine::World& world() { return **tw; }
    // Runs frames until the playback clock reaches t (bounded).
    void PlayUntil(double t) {
        for (int i = 0; i < 2000 && !(player->isPlaying() && player->playbackTime() >= t); ++i) tw->Frames(1);
    }
    mediagen::Rgb Shown() const { return videotest::Centre(target->image()); }

    std::unique_ptr<testing_support::TestWorld> tw;
    engine::VideoPlayer* player = nullptr;
    std::shared_ptr<engine::RenderTexture> target;
    int ends = 0;
};

TEST_F(VideoPlayerTest, PicturesFollowRealTimeWhileGameTimeStandsStill) {
    world().time().setTimeScale(0);
    player->url = Media::Get().video();
    player->Play();
    for (double t : {0.05, 0.55, 1.05, 1.55, 2.05, 2.55}) {
        PlayUntil(t);
        ASSERT_TRUE(player->isPlaying()) << t;
        EXPECT_TRUE(videotest::Near(Shown(), mediagen::ColourAt(Plan(), t))) << "at " << t;
        EXPECT_EQ(target->width(), 32);
        EXPECT_EQ(target->height(), 56);
    }
    // Ten pictures a second: by 2.55 s the 26th picture (time 2.5) is on screen.
    EXPECT_EQ(player->frame(), 26);
    EXPECT_EQ(world().time().time(), 0.0);
    EXPECT_EQ(ends, 0);
    tw->Seconds(0.6);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->frame(), 30);
    EXPECT_TRUE(videotest::Near(Shown(), Plan().spans[2].colour));  // the last picture stays
    tw->Seconds(1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player->lastError(), "");
}

TEST_F(VideoPlayerTest, SoundStartsWithTheFirstPictureOnTheSameObject) {
    player->url = Media::Get().video();
    player->Play();
    PlayUntil(0.1);
    auto* source = player->object().GetComponent<engine::AudioSource>();
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->clip());
    EXPECT_NEAR(source->clip()->length(), 3.0, 0.1);
    const auto& records = world().GetSystem<engine::Audio>().records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().clip, Media::Get().video());
    EXPECT_EQ(records.front().source, "AdVideo");
}

TEST_F(VideoPlayerTest, SoundIsMovedBackToThePicturesClock) {
    player->url = Media::Get().video();
    player->Play();
    // A fixed-dt run is far ahead of the sound device's own clock: without correction the
    // sound would lag by almost the whole playback time.
    PlayUntil(2.2);
    auto* source = player->object().GetComponent<engine::AudioSource>();
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->isPlaying());
    EXPECT_GT(source->time(), 1.5);
    EXPECT_LT(std::abs(source->time() - player->playbackTime()), 0.6);
}

TEST_F(VideoPlayerTest, PlayAfterTheEndStartsOverAndStopEndsWithoutTheEvent) {
    player->url = Media::Get().video();
    player->Play();
    tw->Seconds(3.5);
    ASSERT_EQ(ends, 1);
    player->Play();
    PlayUntil(0.05);
    EXPECT_TRUE(videotest::Near(Shown(), Plan().spans[0].colour));
    PlayUntil(1.2);
    player->Stop();
    EXPECT_FALSE(player->isPlaying());
    const int64_t shown = player->frame();
    tw->Seconds(3);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player->frame(), shown);
}

TEST_F(VideoPlayerTest, DeactivatingTheObjectStopsPlayback) {
    player->url = Media::Get().video();
    player->Play();
    PlayUntil(0.5);
    player->object().SetActive(false);
    EXPECT_FALSE(player->isPlaying());
    tw->Seconds(3);
    EXPECT_EQ(ends, 0);
}

TEST_F(VideoPlayerTest, LoopingStartsAgainAtTheEnd) {
    player->url = Media::Get().video();
    player->isLooping = true;
    player->Play();
    tw->Seconds(3.4);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(player->isPlaying());
    PlayUntil(0.1);
    EXPECT_TRUE(videotest::Near(Shown(), Plan().spans[0].colour));
}

TEST_F(VideoPlayerTest, BadFilesGiveALogLineAndNoPlayback) {
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"missing", Media::Get().folder() + "/missing.mp4"},
        {"cut off half way", Media::Get().truncated()},
        {"an image", Media::Get().notVideo()},
        {"text", Media::Get().text()},
        {"empty", Media::Get().empty()},
    };
    for (const auto& c : cases) {
        world().log().ClearLines();
        player->url = c.path;
        player->Play();
        tw->Seconds(0.5);
        EXPECT_FALSE(player->isPlaying()) << c.what;
        EXPECT_FALSE(player->isPrepared()) << c.what;
        EXPECT_NE(player->lastError(), "") << c.what;
        EXPECT_EQ(world().log().Count("VideoPlayer AdVideo: cannot play " + c.path + ": "), 1u) << c.what;
        EXPECT_EQ(target->image().rgba.size(), 0u) << c.what;
    }
    player->url = "";
    player->Play();
    tw->Frames(2);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(ends, 0);
    // The same player still plays a good file afterwards.
    player->url = Media::Get().video();
    player->Play();
    PlayUntil(0.3);
    EXPECT_TRUE(videotest::Near(Shown(), Plan().spans[0].colour));
}

}  // namespace
