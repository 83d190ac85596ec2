// Test videos written once per test program by the media generator into a temporary folder:
// three one-second colour spans with a tone, and damaged copies of the same file.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestWorld.h"
#include "engine/platform/Image.h"
#include "tools/MediaGen.h"

namespace videotest {

// Describes one small test video and keeps it on disk for the tests to share. The first call of
// Media::Get writes the video from Plan and then the broken or foreign files beside it; later
// calls return the same object. The folder lasts until the program ends, so a test must leave the
// shared files as they are. Centre and Near then compare a decoded picture with a planned colour.
inline const mediagen::VideoPlan& Plan() {
    static const mediagen::VideoPlan plan = [] {
        mediagen::VideoPlan s;
        s.width = 64;
        s.height = 112;
        s.fps = 10;
        s.spans = {{1, {220, 30, 30}}, {1, {30, 200, 60}}, {1, {40, 60, 220}}};
        return s;
    }();
    return plan;
}

class Media {
public:
    static Media& Get() {
        static Media media;
        return media;
    }
    const std::string& folder() const { return folder_; }
    std::string video() const { return folder_ + "/advert.mp4"; }
    std::string truncated() const { return folder_ + "/half.mp4"; }
    std::string notVideo() const { return folder_ + "/picture.png"; }
    std::string text() const { return folder_ + "/notes.mp4"; }
    std::string empty() const { return folder_ + "/empty.mp4"; }

private:
    Media() {
        folder_ = testing_support::MakeTempDir("sinkhole-video");
        std::string error;
        ok_ = mediagen::WriteVideo(video(), Plan(), &error);
        // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor
        // cannot do that. A failure is reported in whichever test called Get first.
        EXPECT_TRUE(ok_) << error;
        auto bytes = Read(video());
        // Cut from the finished video, so this has to come after WriteVideo.
        Write(truncated(), bytes.substr(0, bytes.size() / 2));
        mediagen::WriteImage(notVideo(), 8, 8, {1, 2, 3}, &error);
        Write(text(), "this is not a video at all\n");
        Write(empty(), "");
    }
    ~Media() {
        std::error_code ec;
        // The overload taking an error code reports failure without throwing, since an exception
        // leaving a destructor would end the program.
        std::filesystem::remove_all(folder_, ec);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const std::string& path, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the file is used.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string folder_;
    bool ok_ = false;
};

// The pixel in the middle of the picture, above the progress bar.
inline mediagen::Rgb Centre(const engine::Image& image) {
    // Row times width plus column, at four bytes a pixel: for 64 x 112 that is (56 * 64 + 32) * 4
    // = 14464.
    const size_t at = (static_cast<size_t>(image.height / 2) * image.width + image.width / 2) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2]};
}

// Each channel is judged on its own: with tolerance 12, a wanted 220 accepts 208 to 232.
inline ::testing::AssertionResult Near(mediagen::Rgb got, mediagen::Rgb want, int tolerance = 12) {
    auto off = [](int a, int b) { return std::abs(a - b); };
    if (off(got.r, want.r) <= tolerance && off(got.g, want.g) <= tolerance && off(got.b, want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b)
                                         << ") want (" << int(want.r) << "," << int(want.g) << "," << int(want.b)
                                         << ")";
}

}  // namespace videotest
