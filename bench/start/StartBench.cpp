// How long the game's executable takes from exec to the end of its first headless frame (it
// then quits), and its peak resident memory, against a trivial program linked the same way,
// started alternately in the same run. Counters: start_ms, start_cpu_ms and rss_MB for the
// game, base_ms, base_cpu_ms and base_rss_MB for the baseline, ratio = start_ms / base_ms. Every service address
// points at a closed loopback port, so no request waits on the network.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Run {
    double ms = 0;
    double cpuMs = 0;  // user and system time: what the start costs apart from waiting for a core
    double rssMB = 0;
    bool ok = false;
};

// Starts the program with its output thrown away and waits for it.
Run Start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage use{};
        if (::wait4(pid, &status, 0, &use) == pid) {
            r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            r.rssMB = static_cast<double>(use.ru_maxrss) / 1024.0;  // kilobytes on Linux
            r.cpuMs =
                (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
            r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&io);
    return r;
}

struct Folder {
    fs::path dir = fs::temp_directory_path() / ("sinkhole-bench-start-" + std::to_string(::getpid()));
    Folder() {
        fs::create_directories(dir / "data");
        std::ofstream(dir / "settings.json") << R"({"statsUrl": "http://127.0.0.1:1", "configUrl": "http://127.0.0.1:1",
            "adListUrl": "http://127.0.0.1:1", "adServerUrl": "http://127.0.0.1:1",
            "ipEchoUrl": "http://127.0.0.1:1/ip", "geoUrl": "http://127.0.0.1:1/geo"})";
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_StartToFirstFrame(benchmark::State& state) {
    Folder f;
    const std::vector<std::string> game = {SINKHOLE_EXE, "--headless",
                                           "--frames",   "1",
                                           "--data-dir", (f.dir / "data").string(),
                                           "--settings", (f.dir / "settings.json").string()};
    const std::vector<std::string> base = {BASELINE_EXE};
    if (!Start(game).ok) state.SkipWithError("sinkhole did not run its first frame");  // also makes the store
    double gameMs = 0, baseMs = 0, gameCpu = 0, baseCpu = 0, gameRss = 0, baseRss = 0;
    for (auto _ : state) {
        Run g = Start(game);
        Run b = Start(base);
        if (!g.ok || !b.ok) {
            state.SkipWithError("a start failed");
            break;
        }
        gameMs += g.ms;
        baseMs += b.ms;
        gameCpu += g.cpuMs;
        baseCpu += b.cpuMs;
        gameRss = std::max(gameRss, g.rssMB);
        baseRss = std::max(baseRss, b.rssMB);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["start_ms"] = gameMs / n;
    state.counters["base_ms"] = baseMs / n;
    state.counters["ratio"] = baseMs > 0 ? gameMs / baseMs : 0;
    state.counters["start_cpu_ms"] = gameCpu / n;
    state.counters["base_cpu_ms"] = baseCpu / n;
    state.counters["rss_MB"] = gameRss;
    state.counters["base_rss_MB"] = baseRss;
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
