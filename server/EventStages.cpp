// The game's event names mapped to start-up stages and advert outcomes. Adjust the two tables when
// the game's texts change: they are matched exactly (blanks included) unless marked as a beginning.
#include "server/EventStages.h"

#include <cmath>

namespace services {

namespace {

struct StageRow {
    const char* key;
    const char* label;
    NameMatch match;
};

// Start-up stages in the order a run passes them; a stage may have several rows, any of them
// reaches it. The start scene's hand-over to scene 1 sends no event of its own, so scene 1 counts
// as reached with the first event the game sends from its game scenes: the main menu's coins
// panel, a level's number, a level's win or fail panel.
const StageRow kFunnel[] = {
    {"consent", "consent", {"Google Mobile Ads consent updated"}},
    {"sdk", "SDK ready", {"Google Mobile Ads initialization complete"}},
    {"appOpenLoaded", "app-open loaded", {"Admob Acilis Basariyla Yuklendi"}},
    {"appOpenShown", "app-open shown", {"Admob Acilis Reklami Acildi"}},
    {"scene1", "scene 1", {"GetCoins Panel Acildi"}},
    {"scene1", "scene 1", {"(Level ", true}},
    {"scene1", "scene 1", {"Win Panel Acildi. "}},
    {"scene1", "scene 1", {"Fail Panel Acildi. "}},
};

const char* const kColumns[] = {"filled", "failed", "shown", "notShown", "clicked"};
enum Column { kFilled, kFailed, kShown, kNotShown, kClicked };

struct AdvertRow {
    const char* network;  // as in the advertising configuration's network lists
    const char* format;
    Column column;
    NameMatch match;
};

// Advert outcomes per network and format. "filled": an advert (for the house network: its list)
// arrived; "failed": it did not; "shown": the SDK reported it on screen (the banner: an impression)
// or the house network showed it; "notShown": asked for but not ready or failed to show.
const AdvertRow kAdverts[] = {
    {"admob", "banner", kFilled, {"Admob Banner Yuklendi"}},
    {"admob", "banner", kFailed, {"Admob Banner Yukleme Basarisiz oldu"}},
    {"admob", "banner", kShown, {"Admob Banner OnAdImpressionRecorded"}},
    {"admob", "banner", kClicked, {"Admob Banner tiklandi"}},
    {"admob", "app-open", kFilled, {"Admob Acilis Basariyla Yuklendi"}},
    {"admob", "app-open", kFailed, {"Admob Acilis Reklam Yukleme Basarisiz oldu"}},
    {"admob", "app-open", kShown, {"Admob Acilis Reklami Acildi"}},
    {"admob", "app-open", kNotShown, {"Admob acilis reklami henuz hazir degil"}},
    {"admob", "app-open", kNotShown, {"Admob Acilis  Load olan acilis reklami gosterilemedi"}},
    {"admob", "app-open", kClicked, {"Admob Acilis Reklami Tiklandi"}},
    {"admob", "interstitial", kFilled, {"Admob Gecis reklami yuklendi"}},
    {"admob", "interstitial", kFailed, {"Admob Gecis reklami load basarisiz oldu "}},
    {"admob", "interstitial", kShown, {"Admob gecis reklam gosterildi"}},
    {"admob", "interstitial", kNotShown, {"Admob Gecis reklam hazir degil"}},
    {"admob", "interstitial", kNotShown, {"Admob yüklü Gecis reklami gösterilemedi "}},
    {"admob", "interstitial", kClicked, {"Admob gecis reklami tiklandi"}},
    {"admob", "rewarded", kFilled, {"Admob Odullu Reklam Yuklendi"}},
    {"admob", "rewarded", kFailed, {"Admob Odullu Reklam Yukleme Basarisiz oldu"}},
    {"admob", "rewarded", kShown, {"Admob Odullu Reklam Aciliyor"}},
    {"admob", "rewarded", kNotShown, {"Admob Ödüllü reklam hazir degil"}},
    {"admob", "rewarded", kNotShown, {"Admob Odullu Reklam Goruntulenirken Hata olustu: "}},
    {"admob", "rewarded", kClicked, {"Admob Odullu Reklam Tiklandi"}},
    {"vx", "banner", kFilled, {"Vornax Banner Yuklendi"}},
    {"vx", "banner", kFailed, {"Vornax Banner Yuklenemedi"}},
    {"vx", "banner", kShown, {"Vornax Banner Gosterildi"}},
    {"vx", "banner", kNotShown, {"Vornax Banner Yuklu degil gosterilemedi"}},
    {"vx", "banner", kClicked, {"Vornax Banner Reklami Tiklandi"}},
    {"vx", "interstitial", kFilled, {"Vornax Gecis Yuklendi"}},
    {"vx", "interstitial", kFailed, {"Vornax Gecis Yuklenemedi"}},
    {"vx", "interstitial", kShown, {"Vornax gecis reklam gosterildi"}},
    {"vx", "interstitial", kShown, {"Vornax Videogecis reklam gosterildi"}},
    {"vx", "interstitial", kClicked, {"Vornax Gecis Reklami Tiklandi"}},
    {"vx", "interstitial", kClicked, {"Vornax VideoGecis Reklami Tiklandi"}},
};

template <typename Row, size_t N> std::vector<NameMatch> MatchesOf(const Row (&rows)[N]) {
    std::vector<NameMatch> out;
    for (const auto& row : rows) out.push_back(row.match);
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
            stages.push_back({{"key", row.key}, {"label", row.label}, {"events", nlohmann::ordered_json::array()}});
        stages[i]["events"].push_back(row.match.text);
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

}  // namespace services
