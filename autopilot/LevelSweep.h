// Plays level scenes headless to their end with the autopilot or an idle player, and formats
// and records the level table. Each run has its own World and data folder.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "autopilot/Autopilot.h"
#include "autopilot/LevelScreen.h"

namespace autopilot {

struct RunOptions {
    std::string gameDir = "game";
    std::string settingsFile;  // overrides the game's settings (tests close the service addresses)
    double dt = kFrameTime;
    double extraSeconds = 30;  // played beyond twice the level's time before the run is called a draw
    bool idle = false;
    bool trace = false;  // what the screen shows, every traceEvery seconds, on stderr
    double traceEvery = 5;
};

struct RunResult {
    int buildIndex = -1;
    bool loaded = false;
    Outcome outcome = Outcome::Playing;
    int stars = 0;
    int secondsLeft = 0;       // as the win panel shows it
    double played = 0;         // game seconds until the result
    int levelSeconds = 0;      // the countdown's start
    int objects = 0;           // swallowable objects at the start
    int powerUps = 0;          // power-up clicks
    engine::Vec3 hole;         // where the hole stood at the end
    long frames = 0;           // frames played, the first included
    std::string Text() const;  // "won 2* 31s", "lost", "no result"
};

RunResult PlayLevel(int buildIndex, const RunOptions& options);

// The results the level table holds, as RunResult::Text() writes them, by level number
// (autopilot, idle); empty when the table cannot be read.
std::map<int, std::pair<std::string, std::string>> RecordedResults(const std::string& tablePath);

// The level table (tools/levelgen/levels.json) with the results written into each level's entry
// under "autopilot" and "idle"; false with a message when the table cannot be read or written.
bool RecordResults(const std::string& tablePath, const std::vector<RunResult>& autopilot,
                   const std::vector<RunResult>& idle, std::string& error);

}  // namespace autopilot
