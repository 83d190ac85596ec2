// Frame cost of Http::Poll: an idle client (the baseline) against 1,000 requests in flight on
// the loopback stand-in, whose answers are held back so the requests stay in flight.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/platform/Http.h"
#include "engine/platform/Logger.h"
#include "server/Server.h"

namespace fs = std::filesystem;

namespace {

// Times single calls of Http::Poll, first with nothing queued, then under a standing load. Stand
// writes a small file into a per-process temporary directory and serves it from a local server
// with a 400 ms delay; its destructor stops the server before deleting the directory. The loaded
// benchmark aims 1,000 requests at that file, and each callback asks for it again, so the load
// renews itself while Poll is timed by hand.
struct Stand {
    Stand() {
        dir = fs::temp_directory_path() / ("sinkhole-bench-http-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "slow.txt") << "slow";
        services::ServerOptions o;
        o.dataDir = dir.string();
        o.cipherKey = "00000000000000000000000000000000";
        o.quiet = true;
        o.threads = 128;
        server.Start(o);
        services::Fault hold;
        hold.delayMs = 400;
        server.SetFault("/slow.txt", hold);
        log.SetEchoToStderr(false);
    }
    ~Stand() {
        server.Stop();
        fs::remove_all(dir);
    }
    fs::path dir;
    services::Server server;
    engine::Logger log;
};

void BM_PollIdle(benchmark::State& state) {
    engine::Logger log;
    log.SetEchoToStderr(false);
    engine::Http http(log);
    for (auto _ : state) http.Poll();
}
BENCHMARK(BM_PollIdle)->Unit(benchmark::kMicrosecond);

// The sleep stands for a frame's other work; only Poll itself is timed.
void BM_PollWith1000InFlight(benchmark::State& state) {
    static Stand stand;
    engine::Http http(stand.log);
    const std::string url = stand.server.BaseUrl() + "/slow.txt";
    std::function<void(const engine::HttpResult&)> again;
    again = [&](const engine::HttpResult&) { http.Get(url, again); };
    for (int i = 0; i < 1000; ++i) http.Get(url, again);
    // Untimed polls, so whatever the first calls do for the new requests stays out of the
    // measurement.
    for (int i = 0; i < 200; ++i) http.Poll();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        http.Poll();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        usleep(1000);
    }
    state.counters["inFlight"] = static_cast<double>(http.InFlight());
    state.counters["active"] = static_cast<double>(http.Active());
    // Runs while again and url still exist: both are declared after http, so they are destroyed
    // before it, and the callbacks refer to them.
    http.CancelAll();
}
// 2,000 iterations with a sleep of about 1 ms span some 2 s, five times the delay, so answers can
// arrive and be replaced during the run.
BENCHMARK(BM_PollWith1000InFlight)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
