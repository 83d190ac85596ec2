// Headless level runs. The World gets a screen of a phone held upright, so the autopilot's view
// is a player's; nothing is drawn.
#include "autopilot/LevelSweep.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Codes/CodesTypes.h"
#include "autopilot/Autopilot.h"
#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/render/Texture.h"

namespace autopilot {

// RecordedResults builds the same strings from the table and the sweep compares the two as text,
// so a change of wording here must be made there too, or unchanged levels count as different.
std::string RunResult::Text() const {
    char buf[64];
    if (!loaded) return "not loaded";
    if (outcome == Outcome::Won) std::snprintf(buf, sizeof buf, "won %d* %ds", stars, secondsLeft);
    else if (outcome == Outcome::Lost) std::snprintf(buf, sizeof buf, "lost");
    else std::snprintf(buf, sizeof buf, "no result");
    return buf;
}

RunResult PlayLevel(int buildIndex, const RunOptions& o) {
    engine::Audio::SelectOutput(engine::AudioOutput::Null);
    RunResult r;
    r.buildIndex = buildIndex;
    std::string templ = (std::filesystem::temp_directory_path() / "sinkhole-level-XXXXXX").string();
    // mkdtemp fills in the X characters within templ itself, so afterwards templ is the real
    // folder name. On failure it returns null, and the run goes on with an empty dataDir and
    // nothing to delete.
    char* made = mkdtemp(templ.data());
    engine::WorldOptions wo;
    wo.gameDir = o.gameDir;
    wo.settingsFile = o.settingsFile;
    wo.dataDir = made ? templ : "";
    wo.screenWidth = kScreenWidth;
    wo.screenHeight = kScreenHeight;
    wo.logToStderr = o.trace;
    wo.types = {RegisterCodesTypes};
    {
        // The inner block destroys the World before its data folder is removed below. Everything
        // the result needs must be copied into r before the block ends.
        engine::World world(wo);
        auto& pilot = world.GetSystem<Autopilot>();
        // Set before the scene loads, so an idle run is idle from its first frame.
        pilot.SetIdle(o.idle);
        if (world.LoadSceneNow(buildIndex)) {
            r.loaded = true;
            LevelScreen screen(world);
            world.Frame(o.dt);
            r.frames = 1;
            r.objects = static_cast<int>(world.FindAllWithTag("yutulacakObj").size());
            // Read after one frame has run. A label of 01:15 gives 75, and with the default 30
            // extra seconds the limit is 2 * 75 + 30 = 180; with no readable label only the extra
            // seconds remain.
            r.levelSeconds = screen.TimerSeconds().value_or(0);
            // Freezing the clock and extra time stretch a level beyond its countdown.
            double limit = 2.0 * r.levelSeconds + o.extraSeconds;
            double nextTrace = 0;
            // Game time is the only limit on an undecided run, so dt must be above zero for the
            // loop to end; the command line refuses other values.
            while (world.time().time() < limit) {
                world.Frame(o.dt);
                ++r.frames;
                if (o.trace && world.time().time() >= nextTrace) {
                    // Stepping from the previous mark, not from the current time, keeps traces on
                    // a steady grid instead of drifting by part of a frame.
                    nextTrace += o.traceEvery;
                    engine::Vec3 h = screen.HolePosition();
                    std::string cards;
                    for (const Card& c : screen.Cards())
                        cards +=
                            " " + (c.picture ? c.picture->name() : std::string("?")) + ":" + std::to_string(c.count);
                    std::fprintf(
                        stderr,
                        "t=%5.1f clock=%d hole=(%.1f,%.1f) r=%.2f goal=(%.1f,%.1f) level=%d seen=%zu cards:%s\n",
                        world.time().time(), screen.TimerSeconds().value_or(-1), h.x, h.z, screen.HoleRadius(),
                        pilot.goal().x, pilot.goal().z, screen.HoleLevel(), screen.VisibleObjects().size(),
                        cards.c_str());
                }
                Outcome out = screen.Result();
                if (out != Outcome::Playing) {
                    r.outcome = out;
                    r.stars = screen.Stars();
                    r.secondsLeft = screen.SecondsLeftAtWin().value_or(0);
                    break;
                }
            }
            r.played = world.time().time();
            r.hole = screen.HolePosition();
            for (const auto& [name, n] : pilot.clicks()) r.powerUps += n;
        }
    }
    if (made) {
        // With an error code, a failed clean-up doesn't throw, so the finished result is still
        // returned.
        std::error_code ec;
        std::filesystem::remove_all(templ, ec);
    }
    return r;
}

namespace {
nlohmann::json ResultJson(const RunResult& r) {
    nlohmann::json j;
    j["result"] = r.outcome == Outcome::Won ? "won" : r.outcome == Outcome::Lost ? "lost" : "none";
    // RecordResults replaces the whole entry, so a level that was won before and is now lost
    // doesn't keep its old stars.
    if (r.outcome == Outcome::Won) {
        j["stars"] = r.stars;
        j["secondsLeft"] = r.secondsLeft;
    }
    // Rounded to tenths: 31.26 becomes 312.6, then 313, then 31.3.
    j["played"] = std::round(r.played * 10) / 10;
    return j;
}
}  // namespace

std::map<int, std::pair<std::string, std::string>> RecordedResults(const std::string& path) {
    std::map<int, std::pair<std::string, std::string>> out;
    auto text = [](const nlohmann::json& j) -> std::string {
        // A level without an entry for this player arrives as JSON null and becomes an empty
        // string, which the sweep treats as nothing recorded.
        if (!j.is_object()) return "";
        std::string result = j.value("result", "");
        if (result == "won")
            return "won " + std::to_string(j.value("stars", 0)) + "* " + std::to_string(j.value("secondsLeft", 0)) +
                   "s";
        return result == "none" ? "no result" : result;
    };
    // An error part-way clears the map, so callers get the whole table or nothing. A file that
    // can't be opened also gives an empty map.
    try {
        std::ifstream in(path);
        if (!in) return out;
        nlohmann::json table = nlohmann::json::parse(in);
        for (const auto& level : table.at("levels"))
            out[level.at("n").get<int>()] = {text(level.value("autopilot", nlohmann::json())),
                                             text(level.value("idle", nlohmann::json()))};
    } catch (const std::exception&) { out.clear(); }
    return out;
}

bool RecordResults(const std::string& path, const std::vector<RunResult>& pilot, const std::vector<RunResult>& idle,
                   std::string& error) {
    nlohmann::json table;
    try {
        std::ifstream in(path);
        if (!in) {
            error = "cannot read " + path;
            return false;
        }
        table = nlohmann::json::parse(in);
        auto& levels = table.at("levels");
        // Level n is scene n + 1, so level 3 takes the run with build index 4. Levels without a
        // run keep their old entries, which lets a sweep of a few levels update just those.
        for (auto& level : levels) {
            int n = level.at("n").get<int>();
            for (const auto& r : pilot)
                if (r.buildIndex == n + 1) level["autopilot"] = ResultJson(r);
            for (const auto& r : idle)
                if (r.buildIndex == n + 1) level["idle"] = ResultJson(r);
        }
    } catch (const std::exception& e) {
        error = path + ": " + e.what();
        return false;
    }
    // Writing beside the table leaves the old one in place while the new text is produced. The
    // inner block closes and flushes the stream before the rename.
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp);
        out << table.dump(1) << "\n";
        if (!out) {
            error = "cannot write " + tmp;
            return false;
        }
    }
    std::filesystem::rename(tmp, path);
    return true;
}

}  // namespace autopilot
