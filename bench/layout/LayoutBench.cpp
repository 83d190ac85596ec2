// Cost of one layout rebuild of 10,000 copies of a template with a box collider and a mesh
// renderer, against creating and destroying 10,000 bare objects in the same world, same run.
// Limits: headless (no drawing); the rebuild is measured as the frame that does it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "Codes/CodesTypes.h"
#include "Codes/layout/DaireselDizici.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"

namespace {

constexpr int kSide = 100;  // 100 x 100 grid, one layer
constexpr int kCopies = kSide * kSide;

engine::WorldOptions Options() {
    engine::WorldOptions o;
    o.types = {RegisterCodesTypes};
    o.logToStderr = false;
    o.captureLog = true;  // a logged line means the copies are not what is measured
    o.dataDir = "/tmp";
    return o;
}

// Seconds to create kCopies bare objects under one parent and destroy them, last first.
double BareRound(engine::World& world, engine::SceneObject& parent) {
    auto start = std::chrono::steady_clock::now();
    std::vector<engine::SceneObject*> made;
    made.reserve(kCopies);
    for (int i = 0; i < kCopies; ++i) made.push_back(world.CreateObject("o", &parent.transform()).get());
    for (auto it = made.rbegin(); it != made.rend(); ++it) world.DestroyImmediate(*it);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double BareBaseline(engine::World& world) {
    engine::SceneObject& parent = *world.CreateObject("bare");
    double sum = 0;  // a mean, as the benchmark loops report
    for (int i = 0; i < 5; ++i) sum += BareRound(world, parent);
    world.DestroyImmediate(&parent);
    return sum / 5;
}

DaireselDizici& MakeTool(engine::World& world) {
    engine::Ref<engine::SceneObject> t = world.CreateObject("Kutu");
    t->transform().setPosition({0, -50, 0});
    t->AddComponent<engine::BoxCollider>();
    // A real material: copying a renderer without one logs a warning per copy.
    auto material = std::make_shared<engine::Material>(engine::Color{0.8f, 0.5f, 0.2f, 1});
    material->setName("benchKutu");
    world.AddAsset(material);
    t->AddComponent<engine::MeshRenderer>().setSharedMaterial(material);
    DaireselDizici& d = world.CreateObject("Dizici")->AddComponent<DaireselDizici>();
    d.pref = t;
    d.aktifSekil = SekilTuru::Kup;
    d.kupGenislik = kSide;
    d.kupDerinlik = kSide;
    d.kupYukseklik = 1;
    return d;
}

void BM_BareCreateDestroy10k(benchmark::State& state) {
    engine::World world(Options());
    engine::SceneObject& parent = *world.CreateObject("bare");
    for (auto _ : state) benchmark::DoNotOptimize(BareRound(world, parent));
    state.counters["objects"] = kCopies;
}
BENCHMARK(BM_BareCreateDestroy10k)->Unit(benchmark::kMillisecond);

void BM_Rebuild10kCopies(benchmark::State& state) {
    engine::World world(Options());
    double bare = BareBaseline(world);
    DaireselDizici& d = MakeTool(world);
    world.Frame(1.0 / 60);  // first build
    if (d.object().children().size() != static_cast<size_t>(kCopies)) state.SkipWithError("layout not built");
    else if (d.object().children()[0]->components().size() != 3)  // transform, collider, renderer
        state.SkipWithError("copies lack the collider or the renderer");
    double total = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        d.kupXAralik = d.kupXAralik == 2.0f ? 2.5f : 2.0f;  // a changed value: rebuild this frame
        auto start = std::chrono::steady_clock::now();
        world.Frame(1.0 / 60);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++rounds;
    }
    double perRebuild = total / static_cast<double>(std::max<int64_t>(rounds, 1));
    if (!world.log().Lines().empty()) state.SkipWithError(world.log().Lines().front().text.c_str());
    state.counters["ms_per_rebuild"] = perRebuild * 1e3;
    state.counters["bare_ms"] = bare * 1e3;
    state.counters["ratio_vs_bare"] = perRebuild / bare;
}
BENCHMARK(BM_Rebuild10kCopies)->Unit(benchmark::kMillisecond);

// The same world's frame when nothing changes: the part of a rebuild frame that is not the rebuild.
void BM_IdleFrame10kCopies(benchmark::State& state) {
    engine::World world(Options());
    DaireselDizici& d = MakeTool(world);
    world.Frame(1.0 / 60);
    if (d.object().children().size() != static_cast<size_t>(kCopies)) state.SkipWithError("layout not built");
    for (auto _ : state) world.Frame(1.0 / 60);
}
BENCHMARK(BM_IdleFrame10kCopies)->Unit(benchmark::kMillisecond);

}  // namespace
