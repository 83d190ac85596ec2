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
#include "Codes/level/PrefDegiskenler.h"
#include "autopilot/Autopilot.h"
#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/render/Texture.h"

namespace autopilot {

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
    char* made = mkdtemp(templ.data());
    engine::WorldOptions wo;
    wo.gameDir = o.gameDir;
    wo.dataDir = made ? templ : "";
    wo.screenWidth = 540;
    wo.screenHeight = 960;
    wo.logToStderr = o.trace;
    wo.types = {RegisterCodesTypes};
    {
        engine::World world(wo);
        auto& pilot = world.GetSystem<Autopilot>();
        pilot.SetIdle(o.idle);
        if (world.LoadSceneNow(buildIndex)) {
            r.loaded = true;
            LevelScreen screen(world);
            world.Frame(o.dt);
            r.objects = static_cast<int>(world.FindAllWithTag("yutulacakObj").size());
            r.levelSeconds = screen.TimerSeconds().value_or(0);
            // Freezing the clock and extra time stretch a level beyond its countdown.
            double limit = 2.0 * r.levelSeconds + o.extraSeconds;
            double nextTrace = 0;
            while (world.time().time() < limit) {
                world.Frame(o.dt);
                if (o.trace && world.time().time() >= nextTrace) {
                    nextTrace += o.traceEvery;
                    engine::Vec3 h = screen.HolePosition();
                    std::string cards;
                    for (const Card& c : screen.Cards()) cards += " " + c.picture + ":" + std::to_string(c.count);
                    std::fprintf(stderr,
                                 "t=%5.1f clock=%d hole=(%.1f,%.1f) goal=(%.1f,%.1f) level=%d seen=%zu cards:%s\n",
                                 world.time().time(), screen.TimerSeconds().value_or(-1), h.x, h.z, pilot.goal().x,
                                 pilot.goal().z, screen.HoleLevel(), screen.VisibleObjects().size(), cards.c_str());
                    for (const char* m : {"Hole/UstKup", "Hole/AltKup", "Hole/SagKup", "Hole/SolKup"})
                        if (engine::SceneObject* mo = world.Find(m)) {
                            engine::Vec3 mp = mo->transform().position();
                            std::fprintf(stderr, "    marker %s (%.2f,%.2f)\n", m, mp.x, mp.z);
                        }
                    for (engine::SceneObject* so : world.FindAllWithTag("yutulacakObj")) {
                        auto* pref = so->GetComponent<PrefDegiskenler>();
                        std::string pic = pref && pref->yutulanObjeTexture ? pref->yutulanObjeTexture->name() : "";
                        bool wanted = false;
                        for (const Card& c : screen.Cards()) wanted |= c.picture == pic && c.count > 0;
                        engine::Vec3 p = so->transform().position();
                        engine::Vec3 hp = screen.HolePosition();
                        if (std::hypot(p.x - hp.x, p.z - hp.z) < 1.5f)
                            std::fprintf(
                                stderr, "    near %s layer=%d y=%.2f parent=%s at (%.1f,%.1f)\n", so->name().c_str(),
                                so->layer(), p.y,
                                so->transform().parent() ? so->transform().parent()->object().name().c_str() : "-", p.x,
                                p.z);
                        if (!wanted) continue;
                        std::fprintf(stderr, "    %s need=%d at (%.1f,%.1f,%.1f)\n", pic.c_str(),
                                     pref->yenilecegiDelikLevel, p.x, p.y, p.z);
                    }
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
            for (const auto& [name, n] : pilot.clicks()) r.powerUps += n;
        }
    }
    if (made) {
        std::error_code ec;
        std::filesystem::remove_all(templ, ec);
    }
    return r;
}

namespace {
nlohmann::json ResultJson(const RunResult& r) {
    nlohmann::json j;
    j["result"] = r.outcome == Outcome::Won ? "won" : r.outcome == Outcome::Lost ? "lost" : "none";
    if (r.outcome == Outcome::Won) {
        j["stars"] = r.stars;
        j["secondsLeft"] = r.secondsLeft;
    }
    j["played"] = std::round(r.played * 10) / 10;
    return j;
}
}  // namespace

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
