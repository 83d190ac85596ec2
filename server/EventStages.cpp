// The game's events mapped to start-up stages and advert outcomes. The texts come from the wire's
// event vocabulary; an event of the prefix form matches as a beginning, every other one exactly.
#include "server/EventStages.h"

#include <cmath>

#include "wire/Events.h"

namespace services {

namespace {

struct StageRow {
    const char* key;
    const char* label;
    wire::Event event;
    bool inferred = false;  // no event of the stage's own: reached by a later one
};

// Start-up stages in the order a run passes them; a stage may have several rows, any of them
// reaches it. The start scene's hand-over to scene 1 sends no event of its own, so scene 1 is
// inferred from the first event the game sends from its game scenes (the main menu's coins panel,
// a level's number, a level's win or fail panel); its label says so.
const StageRow kFunnel[] = {
    {"consent", "consent", wire::Event::ConsentUpdated},
    {"sdk", "SDK ready", wire::Event::SdkInitComplete},
    {"appOpenLoaded", "app-open loaded", wire::Event::AdmobAppOpenLoaded},
    {"appOpenShown", "app-open shown", wire::Event::AdmobAppOpenOpened},
    {"scene1", "scene 1 (inferred)", wire::Event::GetCoinsPanelOpened, true},
    {"scene1", "scene 1 (inferred)", wire::Event::LevelPlayed, true},
    {"scene1", "scene 1 (inferred)", wire::Event::WinPanelOpened, true},
    {"scene1", "scene 1 (inferred)", wire::Event::FailPanelOpened, true},
};

const char* const kColumns[] = {"filled", "failed", "shown", "notShown", "clicked"};
enum Column { kFilled, kFailed, kShown, kNotShown, kClicked };

struct AdvertRow {
    const char* network;  // as in the advertising configuration's network lists
    const char* format;
    Column column;
    wire::Event event;
};

// Advert outcomes per network and format. "filled": an advert (for the house network: its list)
// arrived; "failed": it did not; "shown": the SDK reported it on screen (the banner: an impression)
// or the house network showed it; "notShown": asked for but not ready or failed to show.
const AdvertRow kAdverts[] = {
    {"admob", "banner", kFilled, wire::Event::AdmobBannerLoaded},
    {"admob", "banner", kFailed, wire::Event::AdmobBannerLoadFailed},
    {"admob", "banner", kShown, wire::Event::AdmobBannerImpression},
    {"admob", "banner", kClicked, wire::Event::AdmobBannerClicked},
    {"admob", "app-open", kFilled, wire::Event::AdmobAppOpenLoaded},
    {"admob", "app-open", kFailed, wire::Event::AdmobAppOpenLoadFailed},
    {"admob", "app-open", kShown, wire::Event::AdmobAppOpenOpened},
    {"admob", "app-open", kNotShown, wire::Event::AdmobAppOpenNotReady},
    {"admob", "app-open", kNotShown, wire::Event::AdmobAppOpenShowFailed},
    {"admob", "app-open", kClicked, wire::Event::AdmobAppOpenClicked},
    {"admob", "interstitial", kFilled, wire::Event::AdmobInterstitialLoaded},
    {"admob", "interstitial", kFailed, wire::Event::AdmobInterstitialLoadFailed},
    {"admob", "interstitial", kShown, wire::Event::AdmobInterstitialOpened},
    {"admob", "interstitial", kNotShown, wire::Event::AdmobInterstitialNotReady},
    {"admob", "interstitial", kNotShown, wire::Event::AdmobInterstitialShowFailed},
    {"admob", "interstitial", kClicked, wire::Event::AdmobInterstitialClicked},
    {"admob", "rewarded", kFilled, wire::Event::AdmobRewardedLoaded},
    {"admob", "rewarded", kFailed, wire::Event::AdmobRewardedLoadFailed},
    {"admob", "rewarded", kShown, wire::Event::AdmobRewardedOpened},
    {"admob", "rewarded", kNotShown, wire::Event::AdmobRewardedNotReady},
    {"admob", "rewarded", kNotShown, wire::Event::AdmobRewardedShowFailed},
    {"admob", "rewarded", kClicked, wire::Event::AdmobRewardedClicked},
    {"vx", "banner", kFilled, wire::Event::VornaxBannerLoaded},
    {"vx", "banner", kFailed, wire::Event::VornaxBannerLoadFailed},
    {"vx", "banner", kShown, wire::Event::VornaxBannerShown},
    {"vx", "banner", kNotShown, wire::Event::VornaxBannerNotLoaded},
    {"vx", "banner", kClicked, wire::Event::VornaxBannerClicked},
    {"vx", "interstitial", kFilled, wire::Event::VornaxInterstitialLoaded},
    {"vx", "interstitial", kFailed, wire::Event::VornaxInterstitialLoadFailed},
    {"vx", "interstitial", kShown, wire::Event::VornaxInterstitialShown},
    {"vx", "interstitial", kShown, wire::Event::VornaxVideoShown},
    {"vx", "interstitial", kClicked, wire::Event::VornaxInterstitialClicked},
    {"vx", "interstitial", kClicked, wire::Event::VornaxVideoClicked},
};

NameMatch MatchOf(wire::Event e) {
    const wire::EventEntry& s = wire::Entry(e);
    return {std::string(s.text), s.form == wire::EventForm::kPrefix};
}

template <typename Row, size_t N> std::vector<NameMatch> MatchesOf(const Row (&rows)[N]) {
    std::vector<NameMatch> out;
    for (const auto& row : rows) out.push_back(MatchOf(row.event));
    return out;
}

// The stage keys in order, each once.
std::vector<std::string> StageKeys() {
    std::vector<std::string> keys;
    for (const auto& row : kFunnel)
        if (keys.empty() || keys.back() != row.key) keys.push_back(row.key);
    return keys;
}

size_t StageIndex(const std::vector<std::string>& keys, const char* key) {
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return i;
    return keys.size();
}

}  // namespace

nlohmann::ordered_json StartupFunnel(const EventStore& store, const EventQuery& q) {
    const auto keys = StageKeys();
    nlohmann::ordered_json stages = nlohmann::ordered_json::array();
    for (const auto& row : kFunnel) {
        const size_t i = StageIndex(keys, row.key);
        if (i >= stages.size())
            stages.push_back({{"key", row.key},
                              {"label", row.label},
                              {"inferred", row.inferred},
                              {"events", nlohmann::ordered_json::array()}});
        stages[i]["events"].push_back(wire::EventName(row.event));
    }
    std::vector<long long> reached(keys.size(), 0);
    nlohmann::ordered_json runs = nlohmann::ordered_json::array();
    for (const auto& run : store.FirstHitPerRun(q, MatchesOf(kFunnel))) {
        std::vector<double> at(keys.size(), -1);
        for (const auto& [match, when] : run.firstHit) {
            double& stage = at[StageIndex(keys, kFunnel[match].key)];
            if (stage < 0 || when < stage) stage = when;
        }
        nlohmann::ordered_json offsets = nlohmann::ordered_json::array();
        for (size_t i = 0; i < keys.size(); ++i) {
            if (at[i] < 0) {
                offsets.push_back(nullptr);
                continue;
            }
            ++reached[i];
            offsets.push_back(std::round((at[i] - run.first) * 1000) / 1000);
        }
        runs.push_back({{"device", run.device},
                        {"run", run.run},
                        {"events", run.events},
                        {"first", EventStore::FormatTime(run.first)},
                        {"last", EventStore::FormatTime(run.last)},
                        {"stages", offsets}});
    }
    return {{"stages", stages}, {"reached", reached}, {"runs", runs}};
}

nlohmann::ordered_json AdvertCounts(const EventStore& store, const EventQuery& q) {
    const auto counts = store.CountMatches(q, MatchesOf(kAdverts));
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (size_t i = 0; i < std::size(kAdverts); ++i) {
        const AdvertRow& row = kAdverts[i];
        if (rows.empty() || rows.back()["network"] != row.network || rows.back()["format"] != row.format) {
            rows.push_back({{"network", row.network}, {"format", row.format}});
            for (const char* column : kColumns) rows.back()[column] = 0;
        }
        rows.back()[kColumns[row.column]] = rows.back()[kColumns[row.column]].get<long long>() + counts[i];
    }
    return {{"columns", kColumns}, {"rows", rows}};
}

nlohmann::ordered_json EventKeyOf(const std::string& olay) {
    if (auto e = wire::ParseEvent(olay)) return std::string(wire::Entry(*e).key);
    return nullptr;
}

}  // namespace services
