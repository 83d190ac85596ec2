// The statistics receiver under load: 50 clients posting game events for a few seconds to one or
// two fronts on each store, against the same clients asking GET /ip of the same fronts in the
// same run. Counters: records/s, p99 in ms, and ratio = records/s over /ip answers/s.
// ClickHouse runs only where clickhouse-server is installed (./run installs it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "server/Server.h"
#include "tests/server/StoreFixture.h"
#include "wire/Wire.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kClients = 50;
constexpr auto kDuration = std::chrono::seconds(3);
// GameBodies encrypts with this key and every server started in Load gets the same one, so the two
// uses must stay together.
const std::string kKey = "4f1c9e2ab37d5068e1f2a3b4c5d6e7f8";

// Bodies of records as the game fills them, 200 devices, varied events.
std::vector<std::string> GameBodies() {
    std::vector<std::string> bodies;
    const char* events[] = {"Foreground", "Admob Banner Yuklendi", "Win Panel Acildi. ", "Background",
                            "Admob Gecis reklam istegi"};
    for (int i = 0; i < 1000; ++i) {
        nlohmann::ordered_json r = nlohmann::ordered_json::object();
        // Every wire field is first set to an empty string, so a record is complete even where no
        // value follows. The ordered object keeps this field order, and the assignments below
        // replace values in place.
        for (auto name : wire::TelemetryFieldNames()) r[std::string(name)] = "";
        r["ulke"] = "TR";
        r["zaman_dilimi"] = "Europe/Istanbul";
        // The suffix runs from 1000 to 1199, so all ids have the same length and each of the 200
        // devices appears in 5 of the 1000 records.
        r["cihaz_kimligi"] =
            "6f1e0c9b2a4d8e7f6f1e0c9b2a4d8e7f6f1e0c9b2a4d8e7f6f1e0c9b2a4d" + std::to_string(1000 + i % 200);
        r["uygulama_versiyonu"] = "1.0.0";
        r["paket_adi"] = "com.sinkhole.game";
        r["isletim_sistemi"] = "Linux 6.1.0-18-amd64 Debian GNU/Linux 12 (bookworm) x86_64";
        r["reklam_yuzdesi"] = "2";
        r["reklam_suresi"] = "30";
        // Evaluated left to right as (i * 7) % 3000: i = 500 gives 3500 % 3000 = 500.
        r["uygulama_saniyesi"] = std::to_string(i * 7 % 3000);
        r["unity_editor"] = "0";
        r["dil"] = "Turkish";
        r["ip"] = "203.0.113.7";
        r["oturum"] = std::to_string(i % 30);
        r["olay"] = events[i % 5];
        r["sehir"] = "Istanbul";
        r["bolge"] = "Istanbul";
        r["screen_width"] = "1080";
        r["screen_height"] = "1920";
        r["reklam_firmalari"] = "Banner=(admob,vx),Gecis=(admob,vx),Odullu=(admob,vx)";
        r["uygulama_adi"] = "sinkhole";
        r["toplam_oynama_suresi"] = std::to_string(40000 + i);
        r["ilk_versiyon"] = "1.0.0";
        r["gun"] = "3";
        r["cihaz_tarih"] = std::to_string(1767000000 + i);
        r["onceki_giris_tarihi"] = "21-12-2025";
        r["toplam_gunluk_oynama_suresi"] = std::to_string(600 + i % 100);
        // Bodies are encrypted ahead of the run, so the client threads spend none of the measured
        // time on it.
        bodies.push_back(wire::Encrypt(r.dump(), kKey));
    }
    return bodies;
}

// If no request succeeds, perSecond and p99Ms are 0 and only errors tells what happened.
struct Figures {
    double perSecond = 0, p99Ms = 0;
    long long errors = 0;
};

// kClients threads for kDuration, spread over the ports; post=false asks GET /ip instead.
Figures Drive(const std::vector<int>& ports, bool post, const std::vector<std::string>& bodies) {
    std::atomic<bool> stop{false};
    // Each thread appends to its own inner vector, so no lock is needed. The outer vector has its
    // full size before the threads start, and the results are read only after they are joined.
    std::vector<std::vector<float>> latencies(kClients);
    std::atomic<long long> errors{0};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back([&, c] {
            // Every thread has its own client. With two ports, even-numbered clients use the first
            // and odd-numbered ones the second, 25 each.
            httplib::Client client("127.0.0.1", ports[c % ports.size()]);
            latencies[c].reserve(100000);
            // Clients step through the bodies without overlapping: client 3 sends 3, 53, 103 and
            // so on. The index wraps at 1000, so each one cycles through its own 20 bodies.
            for (size_t i = c; !stop; i += kClients) {
                const auto t0 = Clock::now();
                auto res = post ? client.Post("/stat.php", bodies[i % bodies.size()], "application/json")
                                : client.Get("/ip?format=text");
                const auto t1 = Clock::now();
                // A request that got no answer has no status to read, so res is tested first.
                // Failed requests add no latency and so don't count towards the rate.
                if (!res || res->status != 200) ++errors;
                else latencies[c].push_back(std::chrono::duration<float, std::milli>(t1 - t0).count());
            }
        });
    std::this_thread::sleep_for(kDuration);
    stop = true;
    for (auto& t : threads) t.join();
    // Taken after the joins, so the time also covers requests still under way when stop was set,
    // whose answers are counted as well.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<float> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    Figures f;
    f.errors = errors;
    f.perSecond = static_cast<double>(all.size()) / seconds;
    if (!all.empty()) {
        // With 1000 latencies this is index 990. The result is always below the size, and a single
        // latency gives index 0. nth_element then puts the right value there without sorting
        // everything.
        const size_t at = all.size() * 99 / 100;
        std::nth_element(all.begin(), all.begin() + static_cast<long>(at), all.end());
        f.p99Ms = all[at];
    }
    return f;
}

// One store with `fronts` servers on it, loaded; the rows are printed at the end as well.
void Load(benchmark::State& state, const std::string& kind, int fronts) {
    // Static, so the 1000 bodies are built and encrypted once for all the store benchmarks.
    static const std::vector<std::string> bodies = GameBodies();
    // An empty address means this store can't be used here; the benchmark is then skipped with the
    // text left in error.
    std::string error, where = server_test::StoreAddress(kind, &error);
    if (where.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto dir = std::filesystem::temp_directory_path() / ("sinkhole-bench-server-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "data");
    std::vector<std::unique_ptr<services::Server>> servers;
    std::vector<int> ports;
    for (int i = 0; i < fronts; ++i) {
        services::ServerOptions o;
        // All fronts get the same data directory and the same store address, so two fronts write
        // to one store.
        o.dataDir = (dir / "data").string();
        o.dbPath = where;
        o.cipherKey = kKey;
        o.quiet = true;
        o.threads = 256;  // every client may wait on its batch: a front behind a balancer sees one address
        servers.push_back(std::make_unique<services::Server>());
        // Start returns the port that the clients connect to, or a negative number on failure.
        ports.push_back(servers.back()->Start(o, &error));
        if (ports.back() < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    Figures ip, stat;
    for (auto _ : state) {
        // The two loads run one after the other, so they don't compete for the same fronts.
        ip = Drive(ports, false, bodies);
        stat = Drive(ports, true, bodies);
    }
    // Read while the servers still exist, and asked of the first front only, since the store is
    // shared.
    const size_t stored = servers[0]->EventCount();
    state.counters["records_per_s"] = stat.perSecond;
    state.counters["p99_ms"] = stat.p99Ms;
    state.counters["ip_per_s"] = ip.perSecond;
    state.counters["ratio"] = ip.perSecond > 0 ? stat.perSecond / ip.perSecond : 0;
    state.counters["errors"] = static_cast<double>(stat.errors + ip.errors);
    state.counters["stored"] = static_cast<double>(stored);
    // The servers are destroyed first, so none still uses the store or the folder when these are
    // removed.
    servers.clear();
    server_test::DropStore(where);
    std::filesystem::remove_all(dir);
}

void BM_Load_Sqlite_OneFront(benchmark::State& s) { Load(s, "sqlite", 1); }
void BM_Load_Sqlite_TwoFronts(benchmark::State& s) { Load(s, "sqlite", 2); }
void BM_Load_ClickHouse_OneFront(benchmark::State& s) { Load(s, "clickhouse", 1); }
void BM_Load_ClickHouse_TwoFronts(benchmark::State& s) { Load(s, "clickhouse", 2); }
// One pass already takes about 6 seconds, 3 for each kind of request, so the iteration count is
// fixed at 1 instead of left to the library.
BENCHMARK(BM_Load_Sqlite_OneFront)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Load_Sqlite_TwoFronts)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Load_ClickHouse_OneFront)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Load_ClickHouse_TwoFronts)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
