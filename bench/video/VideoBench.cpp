// The main thread's cost per shown video picture (a World frame with the player taking a decoded
// picture into its render texture) against a bare decode-and-convert of the same picture on one
// thread, measured in the same run on the committed advert video. Reported as main_vs_decode
// (below 1: the worker carries the decoding) and, with the cost of the same frames of an empty
// World taken off, as player_vs_decode. The GPU upload of a window run is not included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/video/VideoDecoder.h"
#include "engine/video/VideoPlayer.h"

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
        engine::VideoDecoder::DecodeFile(kVideo, 180, 320, [&](engine::VideoFrame& f) {
            benchmark::DoNotOptimize(f.image.rgba.data());
            ++decoded;
        }, nullptr, nullptr);
        decodeTotal += Seconds(Clock::now() - d0);
        decodedTotal += decoded;

        engine::WorldOptions options;
        options.dataDir = data;
        options.logToStderr = false;
        engine::World world(options);
        auto obj = world.CreateObject("Video");
        auto& player = obj->AddComponent<engine::VideoPlayer>();
        player.setWaitForDecode(false);  // as in a window: the main thread never waits
        player.targetTexture = std::make_shared<engine::RenderTexture>(180, 320);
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
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        shownTotal += player.frame() - first;

        // The same frames of a World without a player: what the frame loop costs anyway.
        engine::World empty(options);
        empty.CreateObject("Nothing");
        for (int i = 0; i < framesRun; ++i) {
            const auto t0 = Clock::now();
            empty.Frame(1.0 / 60.0);
            emptyTotal += Seconds(Clock::now() - t0);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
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
BENCHMARK(BM_MainThreadPerPictureVsBareDecode)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
