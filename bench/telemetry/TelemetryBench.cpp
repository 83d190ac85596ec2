// One telemetry event from AppManager.SunucuyaVeriGonder to the request body queued for libcurl
// (stamp, compact JSON, cipher, Base64, routine and request), against a plain copy plus Base64
// of the same JSON bytes. Requests are cancelled between timed batches, so nothing is sent.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "Codes/CodesTypes.h"
#include "Codes/services/app/AppManager.h"
#include "Codes/services/telemetry/VeriGonderme.h"
#include "engine/core/World.h"
#include "engine/json/JsonRecord.h"
#include "engine/platform/Http.h"
#include "engine/platform/Settings.h"
#include "wire/Events.h"
#include "wire/Wire.h"

namespace {

constexpr int kBatch = 256;  // events between two drains of the request queue

// A record filled the way a real run fills it, about 600 bytes of JSON.
void Fill(VeriGonderme::KullaniciVeri& r) {
    r.ulke = "TR";
    r.zaman_dilimi = "Europe/Istanbul";
    r.cihaz_kimligi = "6f1e0c9b2a4d8e7f6f1e0c9b2a4d8e7f6f1e0c9b2a4d8e7f6f1e0c9b2a4d8e7f";
    r.uygulama_versiyonu = "1.0.0";
    r.paket_adi = "com.sinkhole.game";
    r.isletim_sistemi = "Linux 6.1.0-18-amd64 Debian GNU/Linux 12 (bookworm) x86_64";
    r.reklam_yuzdesi = "2";
    r.reklam_suresi = "30";
    r.unity_editor = "0";
    r.dil = "Turkish";
    r.ip = "203.0.113.7";
    r.oturum = "12";
    r.sehir = "Istanbul";
    r.bolge = "Istanbul";
    r.screen_width = "1080";
    r.screen_height = "1920";
    r.reklam_firmalari = "admob,vx-admob,vx-admob";
    r.uygulama_adi = "sinkhole";
    r.ilk_versiyon = "1.0.0";
    r.gun = "3";
    r.onceki_giris_tarihi = "21-12-2025";
}

struct Bench {
    std::string dir;
    std::unique_ptr<engine::World> world;
    AppManager* app = nullptr;

    Bench() {
        std::string templ = (std::filesystem::temp_directory_path() / "sinkhole-bench-XXXXXX").string();
        dir = mkdtemp(templ.data()) ? templ : std::filesystem::temp_directory_path().string();
        engine::WorldOptions o;
        o.types = {RegisterCodesTypes};
        o.gameDir = SINKHOLE_GAME_DIR;
        o.dataDir = dir;
        o.logToStderr = false;
        world = std::make_unique<engine::World>(o);
        world->settings().Set("statsUrl", "http://127.0.0.1:9");  // never polled while timed
        auto obj = world->CreateObject("AppObject");
        obj->setTag("appObj");
        obj->AddComponent<VeriGonderme>();
        app = &obj->AddComponent<AppManager>();
        Fill(app->kullaniciVeri);
        app->uygulamasaniyesi = 321.5f;
        world->Frame(1.0 / 60);
    }
    ~Bench() {
        world.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Drops the queued requests and lets their routines finish.
    void Drain() {
        world->http().CancelAll();
        world->Frame(1.0 / 60);
    }
    void Event() {
        app->kullaniciVeri.olay = wire::EventText(wire::Event::WinPanelOpened);
        app->SunucuyaVeriGonder("");
    }
    std::string Json() {
        auto r = app->kullaniciVeri;
        r.olay = wire::EventText(wire::Event::WinPanelOpened);
        r.cihaz_tarih = std::to_string(VeriGonderme::GetUnixTimestamp());
        return engine::ToCompactJson(r);
    }
};

void BM_CopyPlusBase64(benchmark::State& state) {
    Bench b;
    const std::string json = b.Json();
    for (auto _ : state) {
        std::string copy = json;
        benchmark::DoNotOptimize(wire::Base64Encode(copy));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}
BENCHMARK(BM_CopyPlusBase64);

void BM_SunucuyaVeriGonder(benchmark::State& state) {
    Bench b;
    int n = 0;
    for (auto _ : state) {
        b.Event();
        if (++n == kBatch) {
            state.PauseTiming();
            b.Drain();
            n = 0;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.Json().size()));
}
BENCHMARK(BM_SunucuyaVeriGonder);

// Both in alternating batches of the same run; "ratio" is event time over baseline time.
void BM_EventOverCopyPlusBase64(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Bench b;
    const std::string json = b.Json();
    double eventNs = 0, baseNs = 0;
    int64_t batches = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) b.Event();
        auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            std::string copy = json;
            benchmark::DoNotOptimize(wire::Base64Encode(copy));
        }
        auto t2 = Clock::now();
        eventNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ++batches;
        state.PauseTiming();
        b.Drain();
        state.ResumeTiming();
    }
    state.counters["event_ns"] = eventNs / (batches * kBatch);
    state.counters["baseline_ns"] = baseNs / (batches * kBatch);
    state.counters["ratio"] = baseNs > 0 ? eventNs / baseNs : 0;
}
BENCHMARK(BM_EventOverCopyPlusBase64);

}  // namespace

namespace {

// The pieces of one event, for reading where its time goes.
void BM_Part_ToCompactJson(benchmark::State& state) {
    Bench b;
    auto r = b.app->kullaniciVeri;
    for (auto _ : state) benchmark::DoNotOptimize(engine::ToCompactJson(r));
}
BENCHMARK(BM_Part_ToCompactJson);

void BM_Part_Encrypt(benchmark::State& state) {
    Bench b;
    const std::string json = b.Json();
    const std::string key = b.world->settings().GetString("cipherKey");
    for (auto _ : state) benchmark::DoNotOptimize(VeriGonderme::Encrypt(json, key));
}
BENCHMARK(BM_Part_Encrypt);

}  // namespace
