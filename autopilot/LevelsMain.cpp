// sinkhole-levels: the level sweep. Plays each level scene with the autopilot and with an idle
// player, prints the level table, and with --record writes the results into the table file.
// Usage: sinkhole-levels [--game DIR] [--table FILE] [--record] [--from N] [--to N] [--dt S] [--trace]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "autopilot/LevelSweep.h"

int main(int argc, char** argv) {
    autopilot::RunOptions o;
    std::string table;
    bool record = false;
    int from = 1, to = 40;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--game") o.gameDir = next();
        else if (a == "--table") table = next();
        else if (a == "--record") record = true;
        else if (a == "--trace") o.trace = true;
        else if (a == "--from") from = std::atoi(next().c_str());
        else if (a == "--to") to = std::atoi(next().c_str());
        else if (a == "--dt") o.dt = std::atof(next().c_str());
        else {
            std::cerr << "usage: sinkhole-levels [--game DIR] [--table FILE] [--record] [--from N] [--to N] [--dt S] "
                         "[--trace]\n";
            return 2;
        }
    }
    if (o.dt <= 0 || from < 1 || to < from) {
        std::cerr << "sinkhole-levels: bad range or --dt\n";
        return 2;
    }
    std::vector<autopilot::RunResult> pilot, idle;
    int failures = 0;
    std::printf("%-5s %-5s %-7s %-5s %-6s %-16s %-10s\n", "level", "scene", "objects", "time", "clicks", "autopilot",
                "idle");
    for (int n = from; n <= to; ++n) {
        o.idle = false;
        auto a = autopilot::PlayLevel(n + 1, o);
        o.idle = true;
        auto b = autopilot::PlayLevel(n + 1, o);
        bool good = a.outcome == autopilot::Outcome::Won && a.stars >= 1 && b.outcome == autopilot::Outcome::Lost;
        failures += !good;
        std::printf("%-5d %-5d %-7d %-5d %-6d %-16s %-10s%s\n", n, n + 1, a.objects, a.levelSeconds, a.powerUps,
                    a.Text().c_str(), b.Text().c_str(), good ? "" : "  <-- needs a look");
        std::fflush(stdout);
        pilot.push_back(a);
        idle.push_back(b);
    }
    std::printf("%d of %d levels won by the autopilot and lost by the idle player\n", (to - from + 1) - failures,
                to - from + 1);
    if (record && !table.empty()) {
        std::string error;
        if (!autopilot::RecordResults(table, pilot, idle, error)) {
            std::cerr << "sinkhole-levels: " << error << "\n";
            return 3;
        }
        std::printf("results recorded in %s\n", table.c_str());
    }
    return failures ? 1 : 0;
}
