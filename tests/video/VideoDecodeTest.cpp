// Decoding generated videos frame by frame: colours at their times, the frame rate and length,
// the sound track, and files that are damaged or not videos at all.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "VideoFixture.h"
#include "engine/video/VideoDecoder.h"

using videotest::Media;
using videotest::Plan;

// Checks the decoder against files whose content is known, because the plan that wrote a file also
// supplies the expected size and colours. Most tests call DecodeFile, which hands each frame to a
// callback and has finished when it returns. The worker test instead calls Start, waits, and takes
// frames from a bounded queue with Pop. Several figures, such as 30 frames and 3 seconds, are
// written out by hand and must change together with the shared Plan.
TEST(VideoDecode, PicturesCarryTheirColoursAtTheirTimes) {
    std::vector<engine::VideoFrame> frames;
    engine::VideoInfo info;
    engine::VideoSound sound;
    std::string error;
    ASSERT_TRUE(engine::VideoDecoder::DecodeFile(
        Media::Get().video(), 0, 0, [&](engine::VideoFrame& f) { frames.push_back(f); }, &info, &error, &sound));
    EXPECT_EQ(error, "");
    EXPECT_EQ(info.width, Plan().width);
    EXPECT_EQ(info.height, Plan().height);
    EXPECT_DOUBLE_EQ(info.frameRate, Plan().fps);
    EXPECT_NEAR(info.duration, 3.0, 0.15);
    ASSERT_EQ(frames.size(), 30u);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Frame i belongs at i / 10 seconds: frame 12 is at 1.2 s, inside the second one-second
        // span, so its centre should be green.
        EXPECT_NEAR(frames[i].time, i / 10.0, 1e-6) << i;
        EXPECT_TRUE(videotest::Near(videotest::Centre(frames[i].image), mediagen::ColourAt(Plan(), frames[i].time)))
            << "frame " << i;
    }
    // The progress bar: white in the bottom tenth at the end, absent at the start.
    const auto& last = frames.back().image;
    // Byte offset of the third pixel in the second row from the bottom, at four bytes a pixel. For
    // 64 x 112 that is (110 * 64 + 2) * 4 = 28168.
    const size_t bottom = (static_cast<size_t>(last.height - 2) * last.width + 2) * 4;
    EXPECT_GT(last.rgba[bottom], 200);
    // The same spot in the first frame still shows the span's own colour, with a wider tolerance
    // than the default 12.
    EXPECT_TRUE(videotest::Near(
        {frames[0].image.rgba[bottom], frames[0].image.rgba[bottom + 1], frames[0].image.rgba[bottom + 2]},
        Plan().spans[0].colour, 40));
    EXPECT_TRUE(info.hasSound);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.frequency, 44100);
    // Samples divided by frequency gives seconds only because the track has a single channel.
    EXPECT_NEAR(static_cast<double>(sound.samples.size()) / sound.frequency, 3.0, 0.1);
}

TEST(VideoDecode, PicturesAreScaledToTheAskedSize) {
    int count = 0;
    ASSERT_TRUE(engine::VideoDecoder::DecodeFile(
        Media::Get().video(), 32, 20,
        [&](engine::VideoFrame& f) {
            ++count;
            EXPECT_EQ(f.image.width, 32);
            EXPECT_EQ(f.image.height, 20);
            // The buffer is tightly packed: 32 * 20 * 4 = 2560 bytes, with no padding at the row
            // ends.
            EXPECT_EQ(f.image.rgba.size(), 32u * 20u * 4u);
        },
        nullptr, nullptr));
    EXPECT_EQ(count, 30);
}

TEST(VideoDecode, FilesThatAreNoVideoAreRefusedWithAReason) {
    // Opening need not fail for these files. A damaged one may still yield some frames, but an
    // error text has to be left behind.
    for (const std::string& path : {Media::Get().folder() + "/missing.mp4", Media::Get().truncated(),
                                    Media::Get().notVideo(), Media::Get().text(), Media::Get().empty()}) {
        std::string error;
        int frames = 0;
        bool opened = engine::VideoDecoder::DecodeFile(
            path, 0, 0, [&](engine::VideoFrame&) { ++frames; }, nullptr, &error);
        EXPECT_FALSE(opened && frames > 0 && error.empty()) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
}

// A downloaded advert could name any picture size; past 4096 a side or a 4K picture's pixels the
// file is refused before a frame buffer is made for it.
TEST(VideoDecode, PicturesPastTheSizeBoundAreRefusedBeforeDecoding) {
    struct Case {
        int width, height;
        bool refused;
    };
    // The first two break the side limit with few pixels. 4096 x 2320 keeps to it but has 9502720
    // pixels, which is too many, while 2304 x 4096 has 9437184 and is accepted. The bound
    // therefore lies between those two counts.
    const Case cases[] = {
        {4104, 16, true}, {16, 4104, true}, {4096, 2320, true}, {4096, 16, false}, {2304, 4096, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        mediagen::VideoPlan plan;
        plan.width = c.width;
        plan.height = c.height;
        plan.fps = 5;
        // 0.2 s at 5 frames a second is a single frame, which keeps writing these large pictures
        // short.
        plan.spans = {{0.2, {200, 40, 40}}};
        plan.toneHz = 0;
        plan.progressBar = false;
        const std::string path = Media::Get().folder() + "/big.mp4";
        std::string error;
        ASSERT_TRUE(mediagen::WriteVideo(path, plan, &error)) << error;
        int frames = 0;
        // Cleared so that the text searched for below can only come from the decoder.
        error.clear();
        const bool opened = engine::VideoDecoder::DecodeFile(
            path, 36, 64, [&](engine::VideoFrame&) { ++frames; }, nullptr, &error);
        EXPECT_EQ(!opened, c.refused) << error;
        EXPECT_EQ(frames == 0, c.refused);
        // The same wording is expected when only the pixel count is too high, so rewording the
        // decoder's message breaks this check.
        EXPECT_EQ(error.find("the picture is larger than 4096 pixels a side") != std::string::npos, c.refused) << error;
    }
}

TEST(VideoDecode, WorkerKeepsAtMostItsQueueAndHandsFramesInOrder) {
    engine::VideoDecoder decoder;
    decoder.Start(Media::Get().video(), 16, 16, 3);
    // Start leaves the decoding to a worker, so the state is checked only after this wait.
    decoder.WaitForFrame(5);
    ASSERT_EQ(decoder.state(), engine::VideoDecoder::State::Ready) << decoder.error();
    ASSERT_TRUE(decoder.TakeSound().has_value());
    // The sound track is handed over once; a second request comes back empty.
    EXPECT_FALSE(decoder.TakeSound().has_value());
    // Nobody takes frames: the worker stops at its bound instead of decoding the whole file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(decoder.queued(), 3u);
    EXPECT_FALSE(decoder.endOfStream());
    // Below every frame time, so the first frame, at time 0, passes the strictly increasing check.
    double last = -1;
    int taken = 0;
    engine::VideoFrame f;
    for (;;) {
        if (decoder.Pop(&f)) {
            EXPECT_GT(f.time, last);
            last = f.time;
            ++taken;
            EXPECT_LE(decoder.queued(), 3u);
            continue;
        }
        // Both conditions are needed: leaving at the end of the stream alone could drop frames
        // still in the queue, and the count would fall short of 30.
        if (decoder.endOfStream() && decoder.queued() == 0) break;
        // Nothing is queued yet and more is to come, so wait for the worker instead of spinning.
        decoder.WaitForFrame(1);
    }
    EXPECT_EQ(taken, 30);
    EXPECT_EQ(decoder.error(), "");
}

TEST(VideoDecode, CommittedMediaMatchTheGeneratorsCatalogue) {
    const std::string media = testing_support::SourceDir() + "/server/data/media/";
    for (const auto& item : mediagen::CatalogueVideos()) {
        SCOPED_TRACE(item.path);
        std::vector<engine::VideoFrame> frames;
        engine::VideoInfo info;
        std::string error;
        ASSERT_TRUE(engine::VideoDecoder::DecodeFile(
            media + item.path, 0, 0, [&](engine::VideoFrame& f) { frames.push_back(f); }, &info, &error));
        EXPECT_EQ(error, "");
        EXPECT_EQ(info.width, item.plan.width);
        EXPECT_EQ(info.height, item.plan.height);
        // Seconds times frame rate, with any fraction cut off by the cast: 3 s at 10 frames a
        // second makes 30.
        EXPECT_EQ(frames.size(), static_cast<size_t>(mediagen::Duration(item.plan) * item.plan.fps));
        for (const auto& f : frames)
            EXPECT_TRUE(videotest::Near(videotest::Centre(f.image), mediagen::ColourAt(item.plan, f.time))) << f.time;
    }
    for (const auto& item : mediagen::CatalogueImages()) {
        std::ifstream in(media + item.path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        auto image = engine::DecodeImage(bytes);
        ASSERT_TRUE(image) << item.path;
        EXPECT_EQ(image->width, item.width);
        EXPECT_EQ(image->height, item.height);
        // Tolerance 0 asks for the exact colour, while the video frames above are allowed the
        // default 12 per channel.
        EXPECT_TRUE(videotest::Near(videotest::Centre(*image), item.colour, 0)) << item.path;
    }
}
