// Frames per second of each level scene drawn off-screen at 540x960, on its busiest frame: the
// first one, with every object still on the floor and the whole UI up. BM_Empty is the same
// renderer with a camera and nothing in view (the fixed cost of a frame: clear, read-back-free
// present); each level reports its ratio to it.
// Rates are per second of wall time (the software renderer works on other threads).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "Codes/CodesTypes.h"
#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"

using namespace engine;

namespace {

constexpr int kW = 540, kH = 960;
double gEmptySeconds = 0;

std::unique_ptr<World> MakeWorld(Renderer*& renderer) {
    Audio::SelectOutput(AudioOutput::Null);
    WorldOptions o;
    o.types = {RegisterCodesTypes};
    o.gameDir = SINKHOLE_GAME_DIR;
    o.dataDir = (std::filesystem::temp_directory_path() / "sinkhole-bench-levels").string();
    o.captureLog = true;
    o.logToStderr = false;
    o.screenWidth = kW;
    o.screenHeight = kH;
    auto w = std::make_unique<World>(o);
    renderer = &w->GetSystem<Renderer>();
    if (!renderer->InitHeadless(kW, kH)) renderer = nullptr;
    return w;
}

void BM_Empty(benchmark::State& state) {
    Renderer* r = nullptr;
    auto world = MakeWorld(r);
    if (!r) {
        state.SkipWithError("no off-screen rendering");
        return;
    }
    auto cam = world->CreateObject("Main Camera");
    cam->setTag("MainCamera");
    cam->AddComponent<Camera>();
    world->Frame(1.0 / 60);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) r->Render();
    gEmptySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                    static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Empty)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Level(benchmark::State& state) {
    int scene = static_cast<int>(state.range(0));
    Renderer* r = nullptr;
    auto world = MakeWorld(r);
    if (!r) {
        state.SkipWithError("no off-screen rendering");
        return;
    }
    if (!world->LoadSceneNow(scene)) {
        state.SkipWithError("scene does not load");
        return;
    }
    world->Frame(1.0 / 60);  // the layout tool's copies and the UI are made on the first frame
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) r->Render();
    double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                  static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (gEmptySeconds > 0) state.counters["x_empty"] = each / gEmptySeconds;
}
BENCHMARK(BM_Level)->DenseRange(2, 41)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
