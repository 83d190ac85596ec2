// Core costs: per-behaviour frame overhead against a plain loop of virtual calls, scheduled
// operations, and building a scene file of 5,000 objects.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/World.h"

using namespace engine;

namespace {

class Idle : public Behaviour {
public:
    static constexpr const char* kTypeName = "BenchIdle";
    const char* TypeName() const override { return kTypeName; }
    int runs = 0;
    void Op() { ++runs; }
    // Every per-frame call-back is overridden, so the walk pays for each of them.
    void OnUpdate() override { benchmark::DoNotOptimize(runs); }
    void OnLateUpdate() override { benchmark::DoNotOptimize(runs); }
    void OnFixedUpdate() override { benchmark::DoNotOptimize(runs); }
};
void RegisterBenchTypes(TypeRegistry& types) { types.Add<Idle>(); }

struct Plain {
    virtual ~Plain() = default;
    virtual void Update() {}
    virtual void Late() {}
    virtual void Fixed() {}
};
// Two kinds in a mixed order and out-of-line bodies, so the calls stay real virtual calls.
struct PlainA : Plain {
    int n = 0;
    [[gnu::noinline]] void Update() override { benchmark::DoNotOptimize(n); }
    [[gnu::noinline]] void Late() override { benchmark::DoNotOptimize(n); }
    [[gnu::noinline]] void Fixed() override { benchmark::DoNotOptimize(n); }
};
struct PlainB : Plain {
    int n = 1;
    [[gnu::noinline]] void Update() override { benchmark::DoNotOptimize(n); }
    [[gnu::noinline]] void Late() override { benchmark::DoNotOptimize(n); }
    [[gnu::noinline]] void Fixed() override { benchmark::DoNotOptimize(n); }
};

WorldOptions Quiet() {
    WorldOptions o;
    o.dataDir = std::filesystem::temp_directory_path() / "sinkhole-bench";
    o.gameDir = "/nonexistent";
    o.logToStderr = false;
    o.types = {RegisterBenchTypes};
    return o;
}

// One frame of 10,000 idle behaviours: first frame, every frame, after update and one fixed step.
void BM_FrameOverhead(benchmark::State& st) {
    World w(Quiet());
    const int n = static_cast<int>(st.range(0));
    for (int i = 0; i < n; ++i) w.CreateObject("o")->AddComponent<Idle>();
    w.Frame(0.02);
    for (auto _ : st) w.Frame(0.02);
    st.counters["ns_per_behaviour"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameOverhead)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The baseline: the same number of objects called through three virtual calls each.
void BM_PlainVirtualLoop(benchmark::State& st) {
    const int n = static_cast<int>(st.range(0));
    std::vector<std::unique_ptr<Plain>> v;
    std::mt19937 rng(1);
    for (int i = 0; i < n; ++i) {
        if (rng() & 1) v.push_back(std::make_unique<PlainA>());
        else v.push_back(std::make_unique<PlainB>());
    }
    for (auto _ : st) {
        for (auto& p : v) p->Fixed();
        for (auto& p : v) p->Update();
        for (auto& p : v) p->Late();
    }
    st.counters["ns_per_behaviour"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainVirtualLoop)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Scheduling 100,000 delayed operations and running them all.
void BM_ScheduledOperations(benchmark::State& st) {
    const int n = 100000;
    for (auto _ : st) {
        World w(Quiet());
        auto& b = w.CreateObject("o")->AddComponent<Idle>();
        for (int i = 0; i < n; ++i) b.Schedule(&Idle::Op, 0.001 * (i % 100));
        w.Frame(0.2);
        w.Frame(0.2);
        if (b.runs != n) st.SkipWithError("not every operation ran");
    }
    st.counters["ns_per_operation"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScheduledOperations)->Unit(benchmark::kMillisecond);

// Loading a scene file of 5,000 objects (each with a behaviour).
void BM_LoadScene5000(benchmark::State& st) {
    std::string dir = std::filesystem::temp_directory_path() / "sinkhole-bench-scene";
    std::filesystem::create_directories(dir);
    {
        std::ofstream f(dir + "/big.json");
        f << "{\"name\":\"Big\",\"objects\":[";
        for (int i = 0; i < 5000; ++i) {
            if (i) f << ",";
            f << "{\"id\":" << i << ",\"name\":\"o" << i << "\",\"position\":[" << i % 100 << ",0," << i / 100
              << "],\"components\":[{\"type\":\"BenchIdle\"}]}";
        }
        f << "]}";
    }
    World w(Quiet());
    for (auto _ : st) {
        if (!w.LoadSceneFile(dir + "/big.json")) st.SkipWithError("load failed");
    }
}
BENCHMARK(BM_LoadScene5000)->Unit(benchmark::kMillisecond);

}  // namespace
