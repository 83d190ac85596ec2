// sinkhole-levels: the level sweep. Plays each level scene with the autopilot and with an idle
// player, prints the level table beside what the table file recorded, and writes the new results
// into the table file (so the recorded table is always the last one checked).
// Usage: sinkhole-levels [--game DIR] [--table FILE] [--no-record] [--from N] [--to N] [--dt S] [--trace]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "autopilot/LevelSweep.h"

namespace {
// Share of the level's time the autopilot had left, in per cent; -1 when it did not win.
int SharePercent(const autopilot::RunResult& r) {
    if (r.outcome != autopilot::Outcome::Won || r.levelSeconds <= 0) return -1;
    return static_cast<int>(100.0 * r.secondsLeft / r.levelSeconds + 0.5);
}

void PrintCurve(const std::vector<autopilot::RunResult>& pilot) {
    // Mean share left per stretch of five levels, and the one-star wins.
    std::string curve;
    int ones = 0;
    for (size_t i = 0; i < pilot.size(); i += 5) {
        int sum = 0, n = 0;
        for (size_t j = i; j < i + 5 && j < pilot.size(); ++j)
            if (int s = SharePercent(pilot[j]); s >= 0) sum += s, ++n;
        curve += " " + (n ? std::to_string(sum / n) : std::string("-"));
    }
    for (const auto& r : pilot) ones += r.outcome == autopilot::Outcome::Won && r.stars == 1;
    std::printf("time left, mean per five levels (%%):%s; one-star wins: %d\n", curve.c_str(), ones);
}
}  // namespace

int main(int argc, char** argv) {
    autopilot::RunOptions o;
    std::string table;
    bool record = true;
    int from = 1, to = 40;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--game") o.gameDir = next();
        else if (a == "--table") table = next();
        else if (a == "--record") record = true;  // the default; kept for older scripts
        else if (a == "--no-record") record = false;
        else if (a == "--trace") o.trace = true;
        else if (a == "--from") from = std::atoi(next().c_str());
        else if (a == "--to") to = std::atoi(next().c_str());
        else if (a == "--dt") o.dt = std::atof(next().c_str());
        else {
            std::cerr << "usage: sinkhole-levels [--game DIR] [--table FILE] [--no-record] [--from N] [--to N] "
                         "[--dt S] [--trace]\n";
            return 2;
        }
    }
    if (o.dt <= 0 || from < 1 || to < from) {
        std::cerr << "sinkhole-levels: bad range or --dt\n";
        return 2;
    }
    auto before = table.empty() ? decltype(autopilot::RecordedResults("")){} : autopilot::RecordedResults(table);
    std::vector<autopilot::RunResult> pilot, idle;
    int failures = 0, changed = 0;
    std::printf("%-5s %-5s %-7s %-5s %-6s %-14s %-5s %-10s %s\n", "level", "scene", "objects", "time", "clicks",
                "autopilot", "left", "idle", "recorded before");
    for (int n = from; n <= to; ++n) {
        o.idle = false;
        auto a = autopilot::PlayLevel(n + 1, o);
        o.idle = true;
        auto b = autopilot::PlayLevel(n + 1, o);
        bool good = a.outcome == autopilot::Outcome::Won && a.stars >= 1 && b.outcome == autopilot::Outcome::Lost;
        failures += !good;
        std::string was;
        if (auto it = before.find(n); it != before.end() && !(it->second.first + it->second.second).empty() &&
                                      (it->second.first != a.Text() || it->second.second != b.Text())) {
            was = it->second.first + " / " + it->second.second;
            ++changed;
        }
        int share = SharePercent(a);
        std::printf("%-5d %-5d %-7d %-5d %-6d %-14s %-5s %-10s %s%s\n", n, n + 1, a.objects, a.levelSeconds, a.powerUps,
                    a.Text().c_str(), share >= 0 ? (std::to_string(share) + "%").c_str() : "-", b.Text().c_str(),
                    was.c_str(), good ? "" : "  <-- needs a look");
        std::fflush(stdout);
        pilot.push_back(a);
        idle.push_back(b);
    }
    std::printf("%d of %d levels won by the autopilot and lost by the idle player; %d differ from the record\n",
                (to - from + 1) - failures, to - from + 1, changed);
    PrintCurve(pilot);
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
