// The video as a player sees it: the render texture shown by a full-screen raw image on a
// canvas, drawn by the headless renderer and read back from the screen.
#include <gtest/gtest.h>

#include <memory>

#include "VideoFixture.h"
#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/video/VideoPlayer.h"

using videotest::Media;
using videotest::Plan;

// Checks the whole path from a video file to a screen pixel. The player writes its pictures into a
// shared render texture, the raw image on the same object draws that texture across the canvas,
// and the centre of the captured screen is compared with the colour planned for that moment. The
// headless renderer has to be up before the capture, so the test is skipped where it cannot start.
TEST(VideoOnScreen, PicturesReachTheScreenThroughARawImage) {
    engine::Audio::SelectOutput(engine::AudioOutput::Null);
    engine::WorldOptions options;
    options.screenWidth = 72;
    options.screenHeight = 128;
    testing_support::TestWorld tw(options);
    auto& renderer = tw->GetSystem<engine::Renderer>();
    if (!renderer.InitHeadless(72, 128)) GTEST_SKIP() << "no off-screen GL context on this machine";

    auto canvasObj = tw->CreateObject("VideoAdsCanvas");
    canvasObj->ReplaceTransform(std::make_unique<engine::RectTransform>());
    auto& canvas = canvasObj->AddComponent<engine::Canvas>();
    canvas.referenceResolution = {72, 128};
    auto imageObj = tw->CreateObject("VideoRawImg", &canvasObj->transform());
    auto& rect =
        static_cast<engine::RectTransform&>(imageObj->ReplaceTransform(std::make_unique<engine::RectTransform>()));
    // Anchors from corner to corner with no extra size stretch the image over the canvas, so the
    // centre of the screen is the centre of the picture.
    rect.setAnchorMin({0, 0});
    rect.setAnchorMax({1, 1});
    rect.setSizeDelta({0, 0});
    auto target = std::make_shared<engine::RenderTexture>(36, 64);
    imageObj->AddComponent<engine::RawImage>().texture = target;
    auto& player = imageObj->AddComponent<engine::VideoPlayer>();
    player.targetTexture = target;
    player.url = Media::Get().video();
    player.Play();

    auto centre = [&] {
        engine::Image screen = renderer.CaptureScreen();
        return videotest::Centre(screen);
    };
    for (double t : {0.5, 1.5, 2.5}) {
        // The 1000-frame bound makes a player that never starts fail the colour check instead of
        // hanging the test.
        for (int i = 0; i < 1000 && !(player.isPlaying() && player.playbackTime() >= t); ++i) tw.Frames(1);
        EXPECT_TRUE(videotest::Near(centre(), mediagen::ColourAt(Plan(), t), 16)) << "at " << t;
    }
}
