// The dashboard's JSON API over a store filled through real POST /stat.php requests: counts per
// minute and per event name, the latest events, filters, the start-up funnel per run, the advert
// counts per network and format, the export in the events command's own forms, and refused parameters.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <map>

#include <httplib.h>

#include "tests/server/ServerFixture.h"
#include "wire/Events.h"

namespace {

using namespace server_test;

class DashboardTest : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        // Two devices: the second one reports its third session on its second day.
        for (const auto& [olay, times] :
             std::vector<std::pair<std::string, int>>{{wire::EventText(wire::Event::WinPanelOpened), 3},
                                                      {wire::EventText(wire::Event::FailPanelOpened), 2},
                                                      {"Admob banner yuklendi", 1}})
            for (int i = 0; i < times; ++i) Send(olay, i == 0 ? "device-b" : "device-a", i == 0 ? "3" : "1");
    }
    void Send(const std::string& olay, const std::string& device, const std::string& run) {
        auto record = Record(olay);
        record["cihaz_kimligi"] = device;
        record["oturum"] = run;
        record["gun"] = run == "3" ? "2" : "1";
        ASSERT_EQ(client_->Post("/stat.php", wire::Encrypt(record.dump(), kKey), "text/plain")->status, 200);
    }
    nlohmann::json GetJson(const std::string& target) {
        auto res = client_->Get(target.c_str());
        EXPECT_TRUE(res && res->status == 200) << target;
        return res ? nlohmann::json::parse(res->body, nullptr, false) : nlohmann::json();
    }
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(DashboardTest, CountsPerMinuteAndPerNameFollowTheFilter) {
    auto all = GetJson("/api/counts");
    EXPECT_EQ(all["total"], 6);
    ASSERT_EQ(all["byName"].size(), 3u);
    EXPECT_EQ(all["byName"][0],
              nlohmann::json::array({wire::EventText(wire::Event::WinPanelOpened), 3, "WinPanelOpened"}));
    long long perMinute = 0;
    for (const auto& point : all["perMinute"]) perMinute += point[1].get<long long>();
    EXPECT_EQ(perMinute, 6);

    ASSERT_EQ(all["devices"].size(), 2u);
    for (const auto& d : all["devices"]) {
        const bool b = d["device"] == "device-b";
        EXPECT_EQ(d["events"], 3) << d;  // three each
        EXPECT_EQ(d["sessions"], b ? 3 : 1) << d;
        EXPECT_EQ(d["days"], b ? 2 : 1) << d;
    }

    EXPECT_EQ(GetJson("/api/counts?name=Panel")["total"], 5);
    EXPECT_EQ(GetJson("/api/counts?name=%27%20OR%201%3D1%20--")["total"], 0);  // a value, never SQL
    EXPECT_EQ(GetJson("/api/counts?since=2999-01-01")["total"], 0);

    auto latest = GetJson("/api/events?limit=2&name=Panel");
    ASSERT_EQ(latest["events"].size(), 2u);
    EXPECT_EQ(latest["events"][0]["fields"]["olay"], wire::EventText(wire::Event::FailPanelOpened));  // newest first
    EXPECT_GT(latest["events"][0]["id"].get<long long>(), latest["events"][1]["id"].get<long long>());
    EXPECT_EQ(latest["events"][0]["fields"].size(), 32u);
}

TEST_F(DashboardTest, EachNameIsCountedWithTheEventItIs) {
    // The geolocation lookup's report has no name of its own; the counts still say what it is.
    Send("", "device-c", "1");
    Send("(Level 7) ", "device-c", "1");
    const std::map<std::string, nlohmann::json> expected = {
        {"", "Location"},
        {"(Level 7) ", "LevelPlayed"},
        {wire::EventText(wire::Event::FailPanelOpened), "FailPanelOpened"},
        {"Admob banner yuklendi", nullptr},  // not the game's text (letter case)
    };
    auto rows = GetJson("/api/counts")["byName"];
    for (const auto& [name, key] : expected) {
        const std::string& wanted = name;  // clang 14 cannot capture a structured binding
        auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r[0] == wanted; });
        ASSERT_NE(row, rows.end()) << '"' << name << '"';
        ASSERT_EQ(row->size(), 3u) << *row;
        EXPECT_EQ((*row)[2], key) << '"' << name << '"';
    }
}

TEST_F(DashboardTest, StartupFunnelFollowsEachRunOfADevice) {
    // Run 5 goes the whole way (scene 1 through a level's number); run 6 stops after consent; a
    // name with one blank more, or another case, reaches nothing.
    for (const std::string& olay : std::vector<std::string>{
             wire::EventText(wire::Event::ConsentUpdated), wire::EventText(wire::Event::SdkInitComplete),
             wire::EventText(wire::Event::AdmobAppOpenLoaded), "Admob Acilis Reklami Acildi ",
             "Admob acilis basariyla yuklendi", wire::EventText(wire::Event::AdmobAppOpenOpened), "(Level 2) "})
        Send(olay, "device-c", "5");
    Send(wire::EventText(wire::Event::ConsentUpdated), "device-c", "6");
    Send(wire::EventText(wire::Event::SdkInitFailed), "device-c", "6");

    auto funnel = GetJson("/api/funnel?device=device-c");
    ASSERT_EQ(funnel["stages"].size(), 5u);
    // No event marks the hand-over to scene 1: that stage alone is inferred, and says so.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(funnel["stages"][i]["inferred"], false) << funnel["stages"][i];
    EXPECT_EQ(funnel["stages"][4]["label"], "scene 1 (inferred)");
    EXPECT_EQ(funnel["stages"][4]["inferred"], true);
    ASSERT_EQ(funnel["runs"].size(), 2u);
    const auto& last = funnel["runs"][0];  // the most recently heard first
    EXPECT_EQ(last["run"], "6");
    EXPECT_EQ(last["events"], 2);
    EXPECT_EQ(last["stages"], nlohmann::json::parse("[0, null, null, null, null]"));
    const auto& whole = funnel["runs"][1];
    EXPECT_EQ(whole["run"], "5");
    double before = -1;
    for (const auto& at : whole["stages"]) {
        ASSERT_TRUE(at.is_number()) << whole;
        EXPECT_GE(at.get<double>(), before) << whole;  // the stages in the order they were sent
        before = at.get<double>();
    }
    EXPECT_EQ(funnel["reached"], nlohmann::json::parse("[2, 1, 1, 1, 1]"));

    // Every run of the store: the fixture's two devices reached scene 1 only (their panels).
    auto all = GetJson("/api/funnel");
    ASSERT_EQ(all["runs"].size(), 4u);
    EXPECT_EQ(all["reached"], nlohmann::json::parse("[2, 1, 1, 1, 3]"));
    EXPECT_EQ(GetJson("/api/funnel?limit=1")["runs"].size(), 1u);
    EXPECT_EQ(GetJson("/api/funnel?device=%27%20OR%201%3D1%20--")["runs"].size(), 0u);  // a value, never SQL
}

TEST_F(DashboardTest, AdvertsAreCountedPerNetworkAndFormat) {
    const std::vector<std::pair<std::string, int>> sent = {
        {wire::EventText(wire::Event::AdmobBannerLoaded), 2},
        {wire::EventText(wire::Event::AdmobBannerLoadFailed), 1},
        {wire::EventText(wire::Event::AdmobBannerImpression), 2},
        {wire::EventText(wire::Event::AdmobInterstitialLoadFailed), 1},
        {"Admob Gecis reklami load basarisiz oldu", 1},
        {wire::EventText(wire::Event::AdmobRewardedNotReady), 1},
        {wire::EventText(wire::Event::AdmobRewardedShowFailed), 1},
        {wire::EventText(wire::Event::AdmobAppOpenLoaded), 1},
        {wire::EventText(wire::Event::VornaxBannerLoaded), 1},
        {wire::EventText(wire::Event::VornaxBannerShown), 3},
        {wire::EventText(wire::Event::VornaxBannerClicked), 1},
        {wire::EventText(wire::Event::VornaxInterstitialShown), 1},
        {wire::EventText(wire::Event::VornaxVideoShown), 1}};
    for (const auto& [olay, times] : sent)
        for (int i = 0; i < times; ++i) Send(olay, "device-e", "1");

    // network/format: filled, failed, shown, notShown, clicked. The fixture's "Admob banner yuklendi"
    // and the failure without its last blank count nowhere.
    const std::map<std::string, std::vector<int>> expected = {
        {"admob/banner", {2, 1, 2, 0, 0}},       {"admob/app-open", {1, 0, 0, 0, 0}},
        {"admob/interstitial", {0, 1, 0, 0, 0}}, {"admob/rewarded", {0, 0, 0, 2, 0}},
        {"vx/banner", {1, 0, 3, 0, 1}},          {"vx/interstitial", {0, 0, 2, 0, 0}}};
    auto adverts = GetJson("/api/adverts");
    ASSERT_EQ(adverts["rows"].size(), expected.size()) << adverts;
    for (const auto& row : adverts["rows"]) {
        const std::string key = row["network"].get<std::string>() + "/" + row["format"].get<std::string>();
        ASSERT_TRUE(expected.count(key)) << key;
        std::vector<int> got;
        for (const auto& column : adverts["columns"]) got.push_back(row[column.get<std::string>()].get<int>());
        EXPECT_EQ(got, expected.at(key)) << key;
    }
    // Held in locals: a range over a member of a temporary would outlive the temporary.
    const auto otherDevice = GetJson("/api/adverts?device=device-a");
    for (const auto& row : otherDevice["rows"]) EXPECT_EQ(row["filled"], 0) << row;
    const auto future = GetJson("/api/adverts?since=2999-01-01");
    for (const auto& row : future["rows"]) EXPECT_EQ(row["shown"], 0) << row;
}

TEST_F(DashboardTest, ExportIsTheEventsCommandsOwnOutput) {
    for (const char* format : {"csv", "json"}) {
        const std::string api = std::string(format) == "csv" ? "csv" : "lines";
        auto res = client_->Get(("/api/events?limit=1000&format=" + api).c_str());
        ASSERT_TRUE(res);
        std::string command;
        FILE* p = ::popen(
            (std::string(SERVICES_EXE) + " events --db " + options_.dbPath + " --format " + format).c_str(), "r");
        ASSERT_TRUE(p);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) command.append(buffer, n);
        ::pclose(p);
        EXPECT_EQ(res->body, command) << format;
    }
}

TEST_F(DashboardTest, ParametersAreCheckedAndThePageAndLibraryAreServedLocally) {
    for (const std::string& target : std::initializer_list<std::string>{
             "/api/events?since=nan", "/api/events?limit=0", "/api/events?limit=1001", "/api/events?limit=5x",
             "/api/events?format=xml", "/api/counts?until=soon", "/api/funnel?limit=0", "/api/funnel?limit=1001",
             "/api/funnel?since=1e3", "/api/adverts?until=2020-02-31"}) {
        auto res = client_->Get(target);
        ASSERT_TRUE(res) << target;
        EXPECT_EQ(res->status, 400) << target;
    }
    for (const char* api : {"/api/counts?name=", "/api/funnel?device=", "/api/adverts?device="})
        EXPECT_EQ(client_->Get((api + std::string(201, 'a')).c_str())->status, 400) << api;

    auto page = client_->Get("/dashboard");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<script src=\"/dashboard/chart.js\">"), std::string::npos);
    EXPECT_EQ(page->body.find("http://"), std::string::npos);  // nothing from outside
    EXPECT_EQ(page->body.find("https://"), std::string::npos);
    auto library = client_->Get("/dashboard/chart.js");
    ASSERT_TRUE(library);
    EXPECT_EQ(library->status, 200) << "libjs-chart.js is not installed";
    EXPECT_NE(library->body.find("Chart"), std::string::npos);
}

}  // namespace
