// The main thread's cost per shown video picture (a World frame with the player taking a decoded
// picture into its render texture) against a bare decode-and-convert of the same picture on one
// thread, measured in the same run on the committed advert video. Reported as main_vs_decode
// (below 1: the worker carries the decoding) and, with the cost of the same frames of an empty
// World taken off, as player_vs_decode. With the argument 1 the World also has the headless
// renderer drawing the texture on a full-screen raw image, so the GPU upload is counted too.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"
#include "engine/video/VideoDecoder.h"
#include "engine/video/VideoPlayer.h"
#include "engine/video/VideoTypes.h"

namespace {

const std::string kVideo = std::string(SINKHOLE_SOURCE_DIR) + "/server/data/media/video/spring.mp4";
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_MainThreadPerPictureVsBareDecode(benchmark::State& state) {
    engine::Audio::SelectOutput(engine::AudioOutput::Null);
    const std::string data = (std::filesystem::temp_directory_path() / "sinkhole-bench-video").string();
    double mainTotal = 0, decodeTotal = 0, emptyTotal = 0;
    int64_t shownTotal = 0, decodedTotal = 0;
    for (auto _ : state) {
        // Baseline: every picture decoded and converted at the same size, one thread.
        const auto d0 = Clock::now();
        int decoded = 0;
        engine::VideoDecoder::DecodeFile(
            kVideo, 180, 320,
            [&](engine::VideoFrame& f) {
                benchmark::DoNotOptimize(f.image.rgba.data());
                ++decoded;
            },
            nullptr, nullptr);
        decodeTotal += Seconds(Clock::now() - d0);
        decodedTotal += decoded;

        engine::WorldOptions options;
        options.types = {engine::RegisterVideoTypes, engine::RegisterUiTypes};
        options.dataDir = data;
        options.logToStderr = false;
        engine::World world(options);
        const bool draw = state.range(0) == 1;
        // Drawing runs at a display's pace (a frame every 16 ms), so the software rasteriser has
        // finished the last frame before a picture replaces the texture it read; without
        // drawing, a short pause lets the worker run.
        auto Pace = [&](Clock::time_point t0) {
            if (draw) std::this_thread::sleep_until(t0 + std::chrono::milliseconds(16));
            else std::this_thread::sleep_for(std::chrono::microseconds(500));
        };
        auto Screen = [&](engine::World& w) {
            if (draw && !w.GetSystem<engine::Renderer>().InitHeadless(360, 640)) state.SkipWithError("no GL context");
            auto canvas = w.CreateObject("Canvas");
            canvas->ReplaceTransform(std::make_unique<engine::RectTransform>());
            canvas->AddComponent<engine::Canvas>().referenceResolution = {360, 640};
            auto img = w.CreateObject("VideoRawImg", &canvas->transform());
            auto& rect =
                static_cast<engine::RectTransform&>(img->ReplaceTransform(std::make_unique<engine::RectTransform>()));
            rect.setAnchorMin({0, 0});
            rect.setAnchorMax({1, 1});
            rect.setSizeDelta({0, 0});
            return img;
        };
        auto obj = Screen(world);
        auto& player = obj->AddComponent<engine::VideoPlayer>();
        player.setWaitForDecode(false);  // as in a window: the main thread never waits
        player.targetTexture = std::make_shared<engine::RenderTexture>(180, 320);
        obj->AddComponent<engine::RawImage>().texture = player.targetTexture;
        player.url = kVideo;
        int ended = 0;
        player.loopPointReached.AddListener([&] { ++ended; });
        player.Play();
        // 60 frames a second of wall time for the worker; only the frame calls are timed.
        // Start-up (opening the sound device, the first picture) is paid once per video, not per
        // picture: timing starts once the first picture is on screen.
        for (int i = 0; i < 600 && player.frame() == 0 && !ended; ++i) {
            world.Frame(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const int64_t first = player.frame();
        int framesRun = 0;
        for (int i = 0; i < 600 && !ended; ++i, ++framesRun) {
            const auto t0 = Clock::now();
            world.Frame(1.0 / 60.0);
            mainTotal += Seconds(Clock::now() - t0);
            Pace(t0);
        }
        shownTotal += player.frame() - first;

        // The same frames of a World without a player: what the frame loop costs anyway.
        engine::World empty(options);
        Screen(empty)->AddComponent<engine::RawImage>().texture = std::make_shared<engine::RenderTexture>(180, 320);
        for (int i = 0; i < framesRun; ++i) {
            const auto t0 = Clock::now();
            empty.Frame(1.0 / 60.0);
            emptyTotal += Seconds(Clock::now() - t0);
            Pace(t0);
        }
    }
    const double mainPer = shownTotal ? mainTotal / static_cast<double>(shownTotal) : 0;
    const double decodePer = decodedTotal ? decodeTotal / static_cast<double>(decodedTotal) : 0;
    state.counters["main_us_per_picture"] = mainPer * 1e6;
    state.counters["decode_us_per_picture"] = decodePer * 1e6;
    const double playerPer = shownTotal ? (mainTotal - emptyTotal) / static_cast<double>(shownTotal) : 0;
    state.counters["main_vs_decode"] = decodePer > 0 ? mainPer / decodePer : 0;
    state.counters["player_vs_decode"] = decodePer > 0 ? playerPer / decodePer : 0;
    state.counters["pictures_shown"] = static_cast<double>(shownTotal) / static_cast<double>(state.iterations());
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
}
BENCHMARK(BM_MainThreadPerPictureVsBareDecode)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
