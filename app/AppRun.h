// Command-line parsing and the run loop of the sinkhole executable, kept apart from main so tests
// can drive a whole run in-process.
#pragma once
#include <string>

namespace engine {
class World;
}

namespace sinkhole_app {

struct Options {
    bool headless = false;
    bool help = false;
    bool autopilot = false;  // the level autopilot plays (headless or in the window)
    int scene = -1;          // -1: the default (0)
    std::string sceneFile;   // a scene file outside the build list (demos); wins over scene
    long frames = -1;
    double seconds = -1;
    double dt = 1.0 / 60.0;
    bool dtGiven = false;
    int width = 1080, height = 1920;
    bool screenGiven = false;
    std::string input, settings, dataDir, log, dump, screenshot, bakeLayout, gameDir;
    unsigned long long seed = 12345;
};

std::string Usage();
bool ParseArgs(int argc, char** argv, Options& out, std::string& error);
// Runs as asked; returns the process exit status.
int Run(const Options& options);
// Gives transfers still in flight at the end of a run up to maxSeconds to deliver their answers,
// then cancels the rest with one log line, so the same run logs alike however fast the network is.
void FinishTransfers(engine::World& world, double maxSeconds = 5.0);

}  // namespace sinkhole_app
