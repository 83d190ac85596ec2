#include "app/AppRun.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "autopilot/Autopilot.h"
#include "engine/core/SceneFile.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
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
    return "usage: sinkhole [--headless] [--autopilot] [--scene INDEX] [--frames N | --seconds S] [--dt SECONDS]\n"
           "                [--screen WxH] [--input SCRIPT] [--settings FILE] [--data-dir DIR]\n"
           "                [--log FILE] [--dump FILE] [--seed N] [--screenshot FILE] [--game DIR]\n"
           "       sinkhole --bake-layout SCENE\n";
}

static bool ParseNumber(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0' && std::isfinite(out);
}

bool ParseArgs(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= argc) { error = a + " needs a value"; return false; }
            out = argv[++i];
            return true;
        };
        std::string v;
        double d = 0;
        if (a == "--headless") o.headless = true;
        else if (a == "--autopilot") o.autopilot = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--scene") {
            if (!value(v) || !ParseNumber(v, d) || d < 0 || d != std::floor(d)) { if (error.empty()) error = "bad --scene " + v; return false; }
            o.scene = static_cast<int>(d);
        } else if (a == "--frames") {
            if (!value(v) || !ParseNumber(v, d) || d < 0 || d != std::floor(d)) { if (error.empty()) error = "bad --frames " + v; return false; }
            o.frames = static_cast<long>(d);
        } else if (a == "--seconds") {
            if (!value(v) || !ParseNumber(v, d) || d < 0) { if (error.empty()) error = "bad --seconds " + v; return false; }
            o.seconds = d;
        } else if (a == "--dt") {
            if (!value(v) || !ParseNumber(v, d) || d <= 0 || d > 1) { if (error.empty()) error = "bad --dt " + v; return false; }
            o.dt = d;
        } else if (a == "--screen") {
            if (!value(v)) return false;
            int w = 0, h = 0;
            char x = 0;
            std::istringstream ss(v);
            if (!(ss >> w >> x >> h) || x != 'x' || w <= 0 || h <= 0 || w > 16384 || h > 16384) { error = "bad --screen " + v + " (want WxH)"; return false; }
            o.width = w;
            o.height = h;
            o.screenGiven = true;
        } else if (a == "--input") { if (!value(o.input)) return false; }
        else if (a == "--settings") { if (!value(o.settings)) return false; }
        else if (a == "--data-dir") { if (!value(o.dataDir)) return false; }
        else if (a == "--log") { if (!value(o.log)) return false; }
        else if (a == "--dump") { if (!value(o.dump)) return false; }
        else if (a == "--screenshot") { if (!value(o.screenshot)) return false; }
        else if (a == "--bake-layout") { if (!value(o.bakeLayout)) return false; }
        else if (a == "--game") { if (!value(o.gameDir)) return false; }
        else if (a == "--seed") {
            if (!value(v) || !ParseNumber(v, d) || d < 0) { if (error.empty()) error = "bad --seed " + v; return false; }
            o.seed = static_cast<unsigned long long>(d);
        } else {
            error = "unknown argument " + a;
            return false;
        }
    }
    if (o.frames >= 0 && o.seconds >= 0) {
        error = "--frames and --seconds exclude each other";
        return false;
    }
    return true;
}

static std::string GameDir(const Options& o) {
    if (!o.gameDir.empty()) return o.gameDir;
    if (const char* env = std::getenv("SINKHOLE_GAME_DIR"); env && *env) return env;
    return SINKHOLE_DEFAULT_GAME_DIR;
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

    if (!o.settings.empty()) {
        engine::Logger quiet;
        quiet.SetEchoToStderr(false);
        engine::Settings check;
        if (!check.Load(wo.gameDir + "/settings.json", o.settings, {}, quiet)) {
            std::cerr << "sinkhole: cannot use settings file " << o.settings << "\n";
            return 3;
        }
    }
    engine::InputScript script;
    if (!o.input.empty()) {
        try {
            script = engine::InputScript::Load(o.input);
        } catch (const std::exception& e) {
            std::cerr << "sinkhole: cannot use input script " << o.input << ": " << e.what() << "\n";
            return 3;
        }
    }

    auto world = std::make_unique<engine::World>(wo);
    if (!o.log.empty()) {
        std::ofstream probe(o.log, std::ios::app);
        if (!probe) {
            std::cerr << "sinkhole: cannot write log file " << o.log << "\n";
            return 3;
        }
    }

    if (!o.bakeLayout.empty()) {
        std::string error;
        if (!BakeLayoutCommand(*world, o.bakeLayout, error)) {
            std::cerr << "sinkhole: bake-layout failed: " << error << "\n";
            return 4;
        }
        std::cout << "baked " << o.bakeLayout << "\n";
        return 0;
    }

    int scene = o.scene >= 0 ? o.scene : 0;
    if (scene >= world->sceneCount()) {
        std::cerr << "sinkhole: unknown scene " << scene << " (the scene list has " << world->sceneCount() << ")\n";
        return 3;
    }
    engine::Input& input = world->GetSystem<engine::Input>();
    if (!o.input.empty()) input.Play(script);
    if (o.autopilot) world->GetSystem<autopilot::Autopilot>();
    world->settings();  // read once at start so a broken file is logged before play

    int exitCode = 0;
    bool windowed = false;
    if (!o.headless) {
        if (!world->LoadSceneNow(scene)) {
            std::cerr << "sinkhole: scene " << scene << " could not be loaded\n";
            return 3;
        }
        windowed = RunWindowed(*world, o, exitCode);
        if (!windowed) std::cerr << "sinkhole: no display available, running headless\n";
        else {
            if (world->FindSystem<engine::Input>()) {}
            world->prefs().Flush();
            return exitCode;
        }
    }
    if (!o.screenshot.empty()) PrepareHeadlessRendering(*world);
    if (o.headless && !world->LoadSceneNow(scene)) {
        std::cerr << "sinkhole: scene " << scene << " could not be loaded\n";
        return 3;
    }
    long frames = o.frames >= 0 ? o.frames
                  : static_cast<long>(std::ceil((o.seconds >= 0 ? o.seconds : 10.0) / o.dt - 1e-9));
    for (long i = 0; i < frames && !world->quitRequested(); ++i) world->Frame(o.dt);

    if (!o.screenshot.empty() && !SaveHeadlessScreenshot(*world, o.screenshot)) exitCode = 5;
    if (!o.dump.empty()) {
        std::ofstream out(o.dump);
        out << engine::DumpWorld(*world) << "\n";
        if (!out) {
            std::cerr << "sinkhole: cannot write dump file " << o.dump << "\n";
            exitCode = 5;
        }
    }
    world->prefs().Flush();
    return exitCode;
}

}  // namespace sinkhole_app
