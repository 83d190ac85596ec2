// The dashboard's JSON API over a store filled through real POST /stat.php requests: counts per
// minute and per event name, the latest events, filters, the export in the events command's own
// forms, and refused parameters.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <httplib.h>

#include "tests/server/ServerFixture.h"

namespace {

using namespace server_test;

class DashboardTest : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        // Two devices: the second one reports its third session on its second day.
        for (const auto& [olay, times] : std::vector<std::pair<std::string, int>>{
                 {"Win Panel Acildi. ", 3}, {"Fail Panel Acildi. ", 2}, {"Admob banner yuklendi", 1}})
            for (int i = 0; i < times; ++i) {
                auto record = Record(olay);
                record["cihaz_kimligi"] = i == 0 ? "device-b" : "device-a";
                record["oturum"] = i == 0 ? "3" : "1";
                record["gun"] = i == 0 ? "2" : "1";
                ASSERT_EQ(client_->Post("/stat.php", wire::Encrypt(record.dump(), kKey), "text/plain")->status, 200);
            }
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
    EXPECT_EQ(all["byName"][0], nlohmann::json::array({"Win Panel Acildi. ", 3}));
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
    EXPECT_EQ(latest["events"][0]["fields"]["olay"], "Fail Panel Acildi. ");  // newest first
    EXPECT_GT(latest["events"][0]["id"].get<long long>(), latest["events"][1]["id"].get<long long>());
    EXPECT_EQ(latest["events"][0]["fields"].size(), 32u);
}

TEST_F(DashboardTest, ExportIsTheEventsCommandsOwnOutput) {
    for (const char* format : {"csv", "json"}) {
        const std::string api = std::string(format) == "csv" ? "csv" : "lines";
        auto res = client_->Get(("/api/events?limit=1000&format=" + api).c_str());
        ASSERT_TRUE(res);
        std::string command;
        FILE* p = ::popen((std::string(SERVICES_EXE) + " events --db " + options_.dbPath + " --format " + format).c_str(), "r");
        ASSERT_TRUE(p);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) command.append(buffer, n);
        ::pclose(p);
        EXPECT_EQ(res->body, command) << format;
    }
}

TEST_F(DashboardTest, ParametersAreCheckedAndThePageAndLibraryAreServedLocally) {
    for (const char* target : {"/api/events?since=nan", "/api/events?limit=0", "/api/events?limit=1001",
                               "/api/events?limit=5x", "/api/events?format=xml", "/api/counts?until=soon"}) {
        auto res = client_->Get(target);
        ASSERT_TRUE(res) << target;
        EXPECT_EQ(res->status, 400) << target;
    }
    EXPECT_EQ(client_->Get(("/api/counts?name=" + std::string(201, 'a')).c_str())->status, 400);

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
