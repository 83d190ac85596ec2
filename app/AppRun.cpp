// The sinkhole command line: parses the arguments, checks settings, input script and log file
// before the World starts, then runs headless for a bounded time or hands over to the window.
// Exit status and the one stderr line are the caller's contract (see the README).
#include "app/AppRun.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "Codes/CodesTypes.h"
#include "autopilot/Autopilot.h"
#include "engine/core/SceneFile.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
#include "engine/platform/Http.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Settings.h"

#ifndef SINKHOLE_DEFAULT_GAME_DIR
#define SINKHOLE_DEFAULT_GAME_DIR "game"
#endif

namespace sinkhole_app {

// Implemented beside the renderer; returns false when no window can be opened.
bool RunWindowed(engine::World& world, const Options& options, int& exitCode);
// Screenshot of the headless run's last frame; false (logged) when rendering is unavailable.
bool SaveHeadlessScreenshot(engine::World& world, const std::string& path);
// Prepares off-screen rendering for a headless run that wants pictures.
bool PrepareHeadlessRendering(engine::World& world);
// The designers' layout bake; false with an error text.
bool BakeLayoutCommand(engine::World& world, const std::string& scenePath, std::string& error);

std::string Usage() {
    return "usage: sinkhole [--headless] [--autopilot] [--scene INDEX | --scene-file FILE] [--frames N | --seconds S] "
           "[--dt SECONDS]\n"
           "                [--screen WxH] [--input SCRIPT] [--settings FILE] [--data-dir DIR]\n"
           "                [--log FILE] [--dump FILE] [--seed N] [--screenshot FILE] [--game DIR]\n"
           "       sinkhole --bake-layout SCENE\n";
}

static bool ParseNumber(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0' && std::isfinite(out);
}

// Limits of the numeric arguments: values past them would wrap or lose their meaning when
// converted, so they are refused instead.
constexpr double kMaxScene = 1e6;
constexpr double kMaxFrames = 1e9;
constexpr double kMaxSeconds = 1e7;
constexpr double kMinDt = 1e-4;

static bool ParseWhole(const std::string& s, double max, double& out) {
    return ParseNumber(s, out) && out >= 0 && out <= max && out == std::floor(out);
}

// Digits only: a seed is a 64-bit whole number and doubles would round it.
static bool ParseSeed(const std::string& s, unsigned long long& out) {
    if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoull(s.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

bool ParseArgs(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto bad = [&](const std::string& v, const char* want) {
            if (error.empty()) error = "bad " + a + " " + v + " (want " + want + ")";
            return false;
        };
        std::string v;
        double d = 0;
        if (a == "--headless") o.headless = true;
        else if (a == "--autopilot") o.autopilot = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--scene") {
            if (!value(v) || !ParseWhole(v, kMaxScene, d)) return bad(v, "a scene index");
            o.scene = static_cast<int>(d);
        } else if (a == "--frames") {
            if (!value(v) || !ParseWhole(v, kMaxFrames, d)) return bad(v, "a whole number of frames up to 1e9");
            o.frames = static_cast<long>(d);
        } else if (a == "--seconds") {
            if (!value(v) || !ParseNumber(v, d) || d < 0 || d > kMaxSeconds) return bad(v, "seconds from 0 to 1e7");
            o.seconds = d;
        } else if (a == "--dt") {
            if (!value(v) || !ParseNumber(v, d) || d < kMinDt || d > 1) return bad(v, "seconds from 0.0001 to 1");
            o.dt = d;
            o.dtGiven = true;
        } else if (a == "--screen") {
            if (!value(v)) return false;
            int w = 0, h = 0;
            char x = 0;
            std::istringstream ss(v);
            bool whole = (ss >> w >> x >> h) && (ss >> std::ws).eof();
            if (!whole || x != 'x' || w <= 0 || h <= 0 || w > 16384 || h > 16384) return bad(v, "WxH");
            o.width = w;
            o.height = h;
            o.screenGiven = true;
        } else if (a == "--input") {
            if (!value(o.input)) return false;
        } else if (a == "--scene-file") {
            if (!value(o.sceneFile)) return false;
        } else if (a == "--settings") {
            if (!value(o.settings)) return false;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return false;
        } else if (a == "--log") {
            if (!value(o.log)) return false;
        } else if (a == "--dump") {
            if (!value(o.dump)) return false;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (a == "--bake-layout") {
            if (!value(o.bakeLayout)) return false;
        } else if (a == "--game") {
            if (!value(o.gameDir)) return false;
        } else if (a == "--seed") {
            if (!value(v) || !ParseSeed(v, o.seed)) return bad(v, "a whole number below 2^64");
        } else {
            error = "unknown argument " + a;
            return false;
        }
    }
    if (o.autopilot) {
        // The autopilot plays as the level sweep does unless told otherwise.
        if (!o.dtGiven) o.dt = autopilot::kFrameTime;
        if (!o.screenGiven) o.width = autopilot::kScreenWidth, o.height = autopilot::kScreenHeight;
    }
    if (o.frames >= 0 && o.seconds >= 0) {
        error = "--frames and --seconds exclude each other";
        return false;
    }
    if (o.seconds >= 0 && o.seconds / o.dt > kMaxFrames) {
        error = "--seconds with this --dt makes more than 1e9 frames";
        return false;
    }
    return true;
}

void FinishTransfers(engine::World& world, double maxSeconds) {
    engine::Http& http = world.http();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    while (http.InFlight() > 0 && std::chrono::steady_clock::now() < until) {
        http.WaitForActivity(20);
        http.Poll();
    }
    if (size_t left = http.InFlight()) {
        world.log().Warning("HTTP: " + std::to_string(left) +
                            " transfer(s) still running at the end of the run; cancelled");
        http.CancelAll();
    }
}

// An installed game keeps its data at <prefix>/share/games/sinkhole beside <prefix>/games/sinkhole;
// a build tree falls back to the source tree's game folder.
static std::string InstalledGameDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    auto dir = exe.parent_path().parent_path() / "share" / "games" / "sinkhole";
    return std::filesystem::is_regular_file(dir / "settings.json", ec) ? dir.string() : std::string();
}

static std::string GameDir(const Options& o) {
    if (!o.gameDir.empty()) return o.gameDir;
    if (const char* env = std::getenv("SINKHOLE_GAME_DIR"); env && *env) return env;
    if (auto installed = InstalledGameDir(); !installed.empty()) return installed;
    return SINKHOLE_DEFAULT_GAME_DIR;
}

// The files a run names, checked before a World exists: 0, or the exit status with its line.
static int CheckStartFiles(const Options& o, const std::string& gameDir, engine::InputScript& script) {
    if (std::error_code ec; !std::filesystem::is_directory(gameDir, ec)) {
        std::cerr << "sinkhole: game folder " << gameDir << " not found (give --game DIR or set SINKHOLE_GAME_DIR)\n";
        return 3;
    }
    if (!o.settings.empty()) {
        engine::Logger quiet;
        quiet.SetEchoToStderr(false);
        engine::Settings check;
        if (!check.Load(gameDir + "/settings.json", o.settings, {}, quiet)) {
            std::cerr << "sinkhole: cannot use settings file " << o.settings << "\n";
            return 3;
        }
    }
    if (!o.input.empty()) {
        try {
            script = engine::InputScript::Load(o.input);
        } catch (const std::exception& e) {
            std::cerr << "sinkhole: cannot use input script " << o.input << ": " << e.what() << "\n";
            return 3;
        }
    }
    if (!o.log.empty() && !std::ofstream(o.log, std::ios::app)) {
        std::cerr << "sinkhole: cannot write log file " << o.log << "\n";
        return 3;
    }
    return 0;
}

// Frames at the fixed frame time, then the screenshot and the dump; returns the exit status.
static int RunHeadless(engine::World& world, const Options& o) {
    const long frames =
        o.frames >= 0 ? o.frames : static_cast<long>(std::ceil((o.seconds >= 0 ? o.seconds : 10.0) / o.dt - 1e-9));
    for (long i = 0; i < frames && !world.quitRequested(); ++i) {
        world.Frame(o.dt);
        // Against real services a headless run must not outrun its transfers: while one is under
        // way a frame lasts up to its own time, so answers arrive at about the game time they would.
        if (world.http().InFlight() > 0) world.http().WaitForActivity(static_cast<int>(o.dt * 1000));
    }
    FinishTransfers(world);
    int exitCode = 0;
    if (!o.screenshot.empty() && !SaveHeadlessScreenshot(world, o.screenshot)) exitCode = 5;
    if (!o.dump.empty()) {
        std::ofstream out(o.dump);
        out << engine::DumpWorld(world) << "\n";
        if (!out) {
            std::cerr << "sinkhole: cannot write dump file " << o.dump << "\n";
            exitCode = 5;
        }
    }
    return exitCode;
}

int Run(const Options& o) {
    engine::WorldOptions wo;
    wo.gameDir = GameDir(o);
    wo.dataDir = o.dataDir;
    wo.settingsFile = o.settings;
    wo.seed = o.seed;
    wo.screenWidth = o.width;
    wo.screenHeight = o.height;
    wo.headless = o.headless;
    wo.logFile = o.log;
    wo.types = {RegisterCodesTypes};

    engine::InputScript script;
    if (int status = CheckStartFiles(o, wo.gameDir, script)) return status;
    auto world = std::make_unique<engine::World>(wo);

    if (!o.bakeLayout.empty()) {
        std::string error;
        if (!BakeLayoutCommand(*world, o.bakeLayout, error)) {
            std::cerr << "sinkhole: bake-layout failed: " << error << "\n";
            return 4;
        }
        std::cout << "baked " << o.bakeLayout << "\n";
        return 0;
    }

    const int scene = o.scene >= 0 ? o.scene : 0;
    if (scene >= world->sceneCount()) {
        std::cerr << "sinkhole: unknown scene " << scene << " (the scene list has " << world->sceneCount() << ")\n";
        return 3;
    }
    if (!o.input.empty()) world->GetSystem<engine::Input>().Play(script);
    if (o.autopilot) world->GetSystem<autopilot::Autopilot>();
    world->settings();  // read once at start so a broken file is logged before play

    auto loadScene = [&] {
        if (o.sceneFile.empty() ? world->LoadSceneNow(scene) : world->LoadSceneFile(o.sceneFile)) return true;
        std::cerr << "sinkhole: " << (o.sceneFile.empty() ? "scene " + std::to_string(scene) : o.sceneFile)
                  << " could not be loaded\n";
        return false;
    };
    if (!o.headless) {
        if (!loadScene()) return 3;
        int exitCode = 0;
        if (RunWindowed(*world, o, exitCode)) {
            FinishTransfers(*world);
            world->prefs().Flush();
            return exitCode;
        }
        std::cerr << "sinkhole: no display available, running headless\n";
    }
    if (!o.screenshot.empty()) PrepareHeadlessRendering(*world);
    if (o.headless && !loadScene()) return 3;
    const int exitCode = RunHeadless(*world, o);
    world->prefs().Flush();
    return exitCode;
}

}  // namespace sinkhole_app
