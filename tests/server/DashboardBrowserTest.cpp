// The dashboard in a real browser: Debian's headless Chromium driven through chromedriver
// (W3C WebDriver over loopback HTTP) opens /dashboard against a store with known events and
// checks what it rendered: the counts table, the chart's canvas, the filter, a record's fields,
// the start-up funnel and the advert counts.
// Saves dashboard.png in the working folder. --no-sandbox only when running as root.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include <httplib.h>

#include "tests/server/ServerFixture.h"
#include "tests/support/LoopbackPort.h"
#include "wire/Events.h"

namespace {

using namespace server_test;

// A chromedriver child process and one browser session.
class Browser {
public:
    bool Start(std::string* error) {
        for (const char* tool : {"/usr/bin/chromedriver", "/usr/bin/chromium"})
            if (::access(tool, X_OK) != 0)
                return *error = std::string(tool) + " is missing (chromium, chromium-driver)", false;
        port_ = testing_support::UnusedLoopbackPort();
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string port = "--port=" + std::to_string(port_);
            ::execl("/usr/bin/chromedriver", "chromedriver", port.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client_->set_read_timeout(30, 0);
        for (int i = 0; i < 200; ++i) {
            if (auto res = client_->Get("/status"); res && res->status == 200) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        nlohmann::json args = {"--headless=new", "--disable-gpu", "--window-size=1100,1400", "--no-first-run",
                               "--disable-dev-shm-usage"};
        if (::geteuid() == 0) args.push_back("--no-sandbox");
        nlohmann::json caps = {{"capabilities",
                                {{"alwaysMatch",
                                  {{"browserName", "chrome"},
                                   {"goog:chromeOptions", {{"binary", "/usr/bin/chromium"}, {"args", args}}}}}}}};
        auto session = Call("POST", "/session", caps);
        if (!session.contains("sessionId")) return *error = "no browser session: " + session.dump(), false;
        session_ = session["sessionId"].get<std::string>();
        return true;
    }
    ~Browser() {
        if (!session_.empty()) Call("DELETE", "/session/" + session_, nullptr);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void Open(const std::string& url) { Call("POST", Path("/url"), {{"url", url}}); }
    nlohmann::json Script(const std::string& script) {
        return Call("POST", Path("/execute/sync"), {{"script", script}, {"args", nlohmann::json::array()}});
    }
    // Runs the script until it returns true or the time is up.
    bool WaitFor(const std::string& script, int ms = 8000) {
        for (int waited = 0; waited < ms; waited += 50) {
            if (Script(script) == true) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string ScreenshotPng() {
        auto shot = Call("GET", Path("/screenshot"), nullptr);
        auto bytes = shot.is_string() ? wire::Base64Decode(shot.get<std::string>()) : std::nullopt;
        return bytes ? *bytes : std::string();
    }

private:
    std::string Path(const std::string& tail) const { return "/session/" + session_ + tail; }
    // The "value" of a WebDriver answer.
    nlohmann::json Call(const std::string& method, const std::string& path, const nlohmann::json& body) {
        httplib::Result res = method == "GET"      ? client_->Get(path.c_str())
                              : method == "DELETE" ? client_->Delete(path.c_str())
                                                   : client_->Post(path.c_str(), body.dump(), "application/json");
        if (!res) return nlohmann::json();
        auto doc = nlohmann::json::parse(res->body, nullptr, false);
        return doc.is_object() && doc.contains("value") ? doc["value"] : nlohmann::json();
    }

    int port_ = 0;
    pid_t pid_ = -1;
    std::unique_ptr<httplib::Client> client_;
    std::string session_;
};

class DashboardBrowserTest : public StandInTest {};

// The text of each row of a table body, cells joined by "|".
std::string RowsScript(const std::string& table) {
    return "return Array.from(document.querySelectorAll('#" + table +
           " tbody tr')).map(r => Array.from(r.cells).map(c => c.textContent).join('|'))";
}

TEST_F(DashboardBrowserTest, ShowsCountsChartFilterAndFields) {
    httplib::Client client("127.0.0.1", port_);
    // One run of a tablet through the start-up up to the app-open advert, and house banners.
    for (const std::string& olay : std::initializer_list<std::string>{
             wire::EventText(wire::Event::ConsentUpdated), wire::EventText(wire::Event::SdkInitComplete),
             wire::EventText(wire::Event::AdmobAppOpenLoaded), wire::EventText(wire::Event::AdmobAppOpenOpened),
             wire::EventText(wire::Event::VornaxBannerLoaded), wire::EventText(wire::Event::VornaxBannerShown),
             wire::EventText(wire::Event::VornaxBannerShown), wire::EventText(wire::Event::Location)}) {
        auto record = Record(olay);
        record["cihaz_kimligi"] = "tablet-7";
        record["oturum"] = "2";
        ASSERT_EQ(client.Post("/stat.php", wire::Encrypt(record.dump(), kKey), "text/plain")->status, 200);
    }
    for (const auto& [olay, times] :
         std::vector<std::pair<std::string, int>>{{wire::EventText(wire::Event::WinPanelOpened), 4},
                                                  {wire::EventText(wire::Event::FailPanelOpened), 2},
                                                  {"Admob banner yuklendi", 1}})
        for (int i = 0; i < times; ++i)
            ASSERT_EQ(client.Post("/stat.php", wire::Encrypt(Record(olay).dump(), kKey), "text/plain")->status, 200);

    Browser browser;
    std::string error;
    ASSERT_TRUE(browser.Start(&error)) << error;
    browser.Open("http://127.0.0.1:" + std::to_string(port_) + "/dashboard?refresh=500");
    ASSERT_TRUE(browser.WaitFor("return document.querySelectorAll('#counts tbody tr').length === 10"));
    EXPECT_EQ(browser.Script("return document.getElementById('total').textContent"), "15 events");
    // The geolocation lookup's nameless report is named by what it is, not shown as a blank row.
    const nlohmann::json counts = browser.Script(RowsScript("counts"));
    EXPECT_NE(std::find(counts.begin(), counts.end(), "(no name: Location)|1"), counts.end()) << counts;
    EXPECT_EQ(browser.Script("const c = document.querySelector('#counts tbody tr').cells;"
                             "return c[0].textContent + '=' + c[1].textContent"),
              "Win Panel Acildi. =4");
    // The chart library came from the stand-in and drew bars: some canvas pixels are not blank.
    EXPECT_EQ(browser.Script("return typeof Chart"), "function");
    EXPECT_TRUE(
        browser.WaitFor("const c = document.getElementById('perMinute');"
                        "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
                        "let n = 0; for (let i = 3; i < d.length; i += 4) if (d[i]) ++n; return n > 500"));
    EXPECT_EQ(browser.Script("return document.querySelectorAll('#latest tr.event').length"), 15);
    EXPECT_EQ(browser.Script("const c = document.querySelector('#devices tbody tr').cells;"
                             "return c[0].textContent + ' ' + c[1].textContent"),
              "v_cihaz_kimligi 7");

    // The funnel: the tablet's run stopped before scene 1, the other device's run shows only its panels.
    const auto funnelHead = browser.Script(
        "return Array.from(document.querySelectorAll('#funnel thead th'))"
        ".map(c => c.textContent).join('|')");
    EXPECT_EQ(funnelHead, "device|run|consent|SDK ready|app-open loaded|app-open shown|scene 1 (inferred)");
    const nlohmann::json funnel = browser.Script(RowsScript("funnel"));
    ASSERT_EQ(funnel.size(), 3u) << funnel;
    EXPECT_EQ(funnel[0], "runs reaching it|2|1|1|1|1|1");
    EXPECT_EQ(funnel[1], "v_cihaz_kimligi|v_oturum|\u2013|\u2013|\u2013|\u2013|+0.0 s");
    ASSERT_TRUE(funnel[2].is_string());
    EXPECT_EQ(funnel[2].get<std::string>().rfind("tablet-7|2|+0.0 s|+", 0), 0u) << funnel[2];
    EXPECT_EQ(funnel[2].get<std::string>().substr(funnel[2].get<std::string>().size() - 4), "|\u2013") << funnel[2];

    // Adverts: the app-open advert filled and shown, the house banner filled and shown twice; the
    // lower-case "Admob banner yuklendi" is not the game's text and counts nowhere.
    const nlohmann::json adverts = browser.Script(RowsScript("adverts"));
    ASSERT_EQ(adverts.size(), 6u) << adverts;
    EXPECT_EQ(adverts[0], "admob|banner|0|0|\u2013|0|0|0");
    EXPECT_EQ(adverts[1], "admob|app-open|1|0|100 %|1|0|0");
    EXPECT_EQ(adverts[4], "vx|banner|1|0|100 %|2|0|0");

    // A click on an event shows its 32 fields.
    EXPECT_EQ(browser.Script("document.querySelector('#latest tr.event').click();"
                             "const f = document.querySelector('#latest tr.fields');"
                             "return f.hidden ? -1 : f.textContent.split('\\n').length"),
              32);

    browser.Script(
        "const f = document.getElementById('filter'); f.value = 'Fail';"
        "f.dispatchEvent(new Event('input'));");
    EXPECT_TRUE(browser.WaitFor("return document.querySelectorAll('#latest tr.event').length === 2"));
    EXPECT_EQ(browser.Script("return document.querySelectorAll('#counts tbody tr').length"), 1);
    EXPECT_EQ(browser.Script(RowsScript("funnel")).size(), 3u);  // the funnel follows the range only
    // The export follows the view.
    const auto href = browser.Script("return document.getElementById('csv').getAttribute('href')");
    ASSERT_TRUE(href.is_string());
    EXPECT_NE(href.get<std::string>().find("name=Fail"), std::string::npos) << href;
    EXPECT_NE(href.get<std::string>().find("format=csv"), std::string::npos) << href;

    // New events show up without a reload.
    ASSERT_EQ(client
                  .Post("/stat.php", wire::Encrypt(Record(wire::EventText(wire::Event::FailPanelOpened)).dump(), kKey),
                        "text/plain")
                  ->status,
              200);
    EXPECT_TRUE(browser.WaitFor("return document.querySelectorAll('#latest tr.event').length === 3"));

    const std::string png = browser.ScreenshotPng();
    ASSERT_GT(png.size(), 1000u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    std::ofstream("dashboard.png", std::ios::binary) << png;
}

}  // namespace
