// Click reports of ButtonClickSunucuyaGonder through real pointer input on a headless canvas:
// the panel found among the ancestors (never the button itself), the "ccc " log text, the event
// the stand-in decoded, both component orders on the button, and a scene without a facade.
// The demo at the end loads a scene file, clicks by script and reads the events command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "Codes/services/telemetry/ButtonClickSunucuyaGonder.h"
#include "TelemetryFixture.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UI.h"

using telemetry_test::TelemetryFixture;

namespace {

// Each test builds one button with BuildButton, taps it with ClickMiddle, then checks the log
// through LastClickLine and the stored event through WaitForEvents. The world, its log and the
// event store last for the whole test, so a test that builds several buttons has to destroy the
// old canvas and count events from a running base.
class ClickFixture : public TelemetryFixture {
protected:
    // Anchors from 0 to 1 with a zero size delta make the rectangle fill its parent, so nested
    // containers all cover the screen and do not move the button from the middle.
    engine::RectTransform& Rect(const std::string& name, engine::Transform* parent) {
        auto o = world().CreateObject(name, parent);
        auto& rt = static_cast<engine::RectTransform&>(o->ReplaceTransform(std::make_unique<engine::RectTransform>()));
        rt.setAnchorMin({0, 0});
        rt.setAnchorMax({1, 1});
        rt.setSizeDelta({0, 0});
        return rt;
    }
    // canvas / containers... / button, the button a small box in the middle of the screen.
    engine::SceneObject& BuildButton(const std::string& canvasName, const std::vector<std::string>& containers,
                                     const std::string& buttonName, bool reporterFirst = false) {
        engine::RectTransform& root = Rect(canvasName, nullptr);
        auto& canvas = root.object().AddComponent<engine::Canvas>();
        // ClickMiddle's fixed point 540, 960 is half of this 1080 by 1920 reference size; change
        // the two together.
        canvas.referenceResolution = {1080, 1920};
        canvas.matchWidthOrHeight = 1;
        canvasRoot = engine::Ref<engine::SceneObject>(&root.object());
        engine::Transform* parent = &root;
        for (const auto& name : containers) parent = &Rect(name, parent);
        engine::RectTransform& b = Rect(buttonName, parent);
        // With both anchors on one point the size delta is the whole size, so the box runs from
        // 390 to 690 across and from 900 to 1020 down in reference units, around the tapped point.
        b.setAnchorMin({0.5f, 0.5f});
        b.setAnchorMax({0.5f, 0.5f});
        b.setSizeDelta({300, 120});
        engine::SceneObject& o = b.object();
        o.AddComponent<engine::UIImage>();
        // Exactly one of the two conditions adds the reporter, so the flag changes only the
        // component order, never the number of reporters.
        if (reporterFirst) o.AddComponent<ButtonClickSunucuyaGonder>();
        o.AddComponent<engine::Button>().onClick.AddListener([this] { ++buttonActions; });
        if (!reporterFirst) o.AddComponent<ButtonClickSunucuyaGonder>();
        tw->Frames(1);  // layout
        return o;
    }
    // Press and release are both queued before the single frame, so the whole tap is handled
    // within it. BuildButton must have run its layout frame first.
    void ClickMiddle() {
        auto& input = world().GetSystem<engine::Input>();
        input.FeedPointer(engine::PointerKind::Down, 540, 960);
        input.FeedPointer(engine::PointerKind::Up, 540, 960);
        tw->Frames(1);
    }
    // Keeps the last match because earlier clicks stay in the log; the result is empty when no
    // click was logged. The panel part follows a newline inside the same log entry, so it comes
    // back with the button name.
    std::string LastClickLine() {
        std::string last;
        for (const auto& line : world().log().Lines())
            if (line.text.rfind("ccc Tıklanan Buton Adı: ", 0) == 0) last = line.text;
        return last;
    }

    // Root of the latest BuildButton call, overwritten by the next one. Destroy it before building
    // again, or two buttons would lie under the same point.
    engine::Ref<engine::SceneObject> canvasRoot;
    int buttonActions = 0;
};

// One hierarchy and the panel name expected from it; nullopt means that no ancestor counts as a
// panel.
struct PanelCase {
    const char* what;
    std::string canvas;
    std::vector<std::string> containers;
    std::string button;
    std::optional<std::string> panel;
};

}  // namespace

TEST_F(ClickFixture, ReportsTheNearestPanelAncestorAndTheButtonName) {
    BuildApp();
    const PanelCase cases[] = {
        {"button inside MainPanel", "Canvas", {"MainPanel"}, "Play", "MainPanel"},
        {"no panel anywhere", "Canvas", {"Holder"}, "Play", std::nullopt},
        {"the button's own name is not tested", "Canvas", {"Holder"}, "PanelButton", std::nullopt},
        {"any letter case, further up", "Canvas", {"settingsPANEL", "Row"}, "Ok", "settingsPANEL"},
        {"the nearest one wins", "Canvas", {"OuterPanel", "InnerPanel"}, "Btn", "InnerPanel"},
        {"the root is an ancestor too", "AnaPanelCanvas", {"Holder"}, "Btn", "AnaPanelCanvas"},
        {"Turkish letters in names", "Canvas", {"AyarlarPanel\xC4\xB0"}, "Kapat\xC4\xB1", "AyarlarPanel\xC4\xB0"},
    };
    // The store keeps the events of earlier cases, so the third case waits for a total of 3 and
    // its own event is the last one.
    size_t sent = 0;
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.what);
        engine::SceneObject& button = BuildButton(c.canvas, c.containers, c.button);
        // The search starts at the parent, which is why PanelButton under Holder gives nullopt.
        EXPECT_EQ(ButtonClickSunucuyaGonder::FindPanelInParent(button.transform().parent()), c.panel);
        ClickMiddle();
        const std::string expectedLine =
            c.panel ? "ccc Tıklanan Buton Adı: " + c.button + "\nPanel İçeren Nesnenin Adı: " + *c.panel
                    : "ccc Tıklanan Buton Adı: " + c.button + "\nPanel İçeren Bir Üst Nesne Bulunamadı.";
        EXPECT_EQ(LastClickLine(), expectedLine);
        auto events = WaitForEvents(++sent);
        ASSERT_EQ(events.size(), sent);
        // Without a panel the part before the separator is empty, so Play under Holder arrives as
        // ">Play".
        EXPECT_EQ(events.back().Field("olay"), c.panel.value_or("") + ">" + c.button);
        EXPECT_EQ(app->kullaniciVeri.olay, "");
        // The frame after the destroy lets the old canvas go before the next case puts a button in
        // the same place.
        world().Destroy(canvasRoot);
        tw->Frames(1);
    }
}

TEST_F(ClickFixture, ButtonActionRunsOnceAndOneReportGoesOutInEitherComponentOrder) {
    BuildApp();
    for (bool reporterFirst : {false, true}) {
        SCOPED_TRACE(reporterFirst ? "reporter before the button" : "button before the reporter");
        buttonActions = 0;
        const size_t before = server.EventCount();
        BuildButton("Canvas", {"ShopPanel"}, "Buy", reporterFirst);
        ClickMiddle();
        EXPECT_EQ(buttonActions, 1);
        auto events = WaitForEvents(before + 1);
        // WaitForEvents can return as soon as the first report is stored. Settling lets a
        // duplicate arrive too, so the exact count below can catch it.
        Settle();
        ASSERT_EQ(server.EventCount(), before + 1);
        EXPECT_EQ(events.back().Field("olay"), "ShopPanel>Buy");
        world().Destroy(canvasRoot);
        tw->Frames(1);
    }
}

// The application object is put together by hand instead of through BuildApp, with only the sender
// and the manager on it. The button's own action must still run.
TEST_F(ClickFixture, WithoutASceneFacadeTheClickIsLoggedAndNotSent) {
    auto appObj = world().CreateObject("AppObject");
    appObj->setTag("appObj");
    appObj->AddComponent<VeriGonderme>();
    appObj->AddComponent<AppManager>();
    BuildButton("Canvas", {"MainPanel"}, "Play");
    ClickMiddle();
    EXPECT_EQ(LastClickLine(), "ccc Tıklanan Buton Adı: Play\nPanel İçeren Nesnenin Adı: MainPanel");
    EXPECT_TRUE(world().log().Contains("click not sent"));
    EXPECT_EQ(buttonActions, 1);
    // A count of zero proves something only once no request is still in flight.
    Settle();
    EXPECT_EQ(server.RequestCount("/stat.php"), 0u);
}

// ---- demo: a scene file, a scripted click, and the stand-in's events command

namespace {

// What a command prints, through a file beside the test's data.
std::string Output(const std::string& command, const std::string& file) {
    // A nonzero exit gives a marker text instead of output, which then fails the caller's search
    // for the event key and shows up in its message.
    if (std::system((command + " > " + file).c_str()) != 0) return "<command failed>";
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(TelemetryFixture, DemoSceneClickShowsUpInTheEventsCommand) {
    ASSERT_TRUE(world().LoadSceneFile(std::string(TELEMETRY_TEST_DIR) + "/scenes/ClickDemo.json"));
    tw->Frames(2);
    world().GetSystem<engine::Input>().Play(
        engine::InputScript::Parse("{\"t\": 0, \"click\": \"Canvas/MainPanel/Play\"}\n"
                                   "{\"t\": 0, \"click\": \"Canvas/Close\"}\n",
                                   "demo clicks"));
    // Two clicks give three events, because Play's own action sends one besides its click report.
    auto events = WaitForEvents(3);
    Settle();
    ASSERT_EQ(events.size(), 3u);

    // The stored events as the stand-in's command line prints them (one JSON object a line).
    const std::string out =
        Output(std::string(SERVICES_EXE) + " events --db " + tw->dataDir + "/events.db", tw->dataDir + "/events.txt");
    std::istringstream lines(out);
    std::multiset<std::string> olaylar;
    for (std::string line; std::getline(lines, line);) {
        const std::string key = "\"olay\":\"";
        size_t at = line.find(key);
        ASSERT_NE(at, std::string::npos) << line;
        // The value runs from the end of the key to the next quote. With the 8-character key found
        // at 10 and the closing quote at 32, the length is 32 - 10 - 8 = 14, which is
        // "MainPanel>Play".
        olaylar.insert(line.substr(at + key.size(), line.find('"', at + key.size()) - at - key.size()));
    }
    // A multiset ignores the order of arrival but still fails on a repeated event.
    EXPECT_EQ(olaylar, (std::multiset<std::string>{"Play Butonu Basildi", "MainPanel>Play", ">Close"})) << out;
}

// The first level itself: its power-up buttons report their clicks with the panel's name.
TEST_F(TelemetryFixture, FirstLevelButtonClicksArriveDecoded) {
    // The application object comes from the start scene and outlives the load of the level.
    auto appObj = world().CreateObject("AppObject");
    appObj->setTag("appObj");
    appObj->AddComponent<VeriGonderme>();
    appObj->AddComponent<AppManager>();
    // Must come before the load, which would otherwise take the application object away with the
    // old scene.
    world().KeepAcrossLoads(appObj.get());
    ASSERT_TRUE(world().LoadSceneFile(testing_support::SourceDir() + "/game/scenes/level01.json"));
    tw->Frames(2);
    world().GetSystem<engine::Input>().Play(
        engine::InputScript::Parse("{\"t\": 0, \"click\": \"GameCanvas/GamePanel/BuyutmeButonu\"}\n"
                                   "{\"t\": 0.2, \"click\": \"GameCanvas/GamePanel/MiknatisButonu\"}\n",
                                   "level clicks"));
    // The third event is the level's own report, sent without a click.
    auto events = WaitForEvents(3);
    Settle();
    ASSERT_EQ(events.size(), 3u);
    std::multiset<std::string> olaylar;
    for (auto& e : events) olaylar.insert(e.Field("olay"));
    // The in-level panel reports the level as it opens.
    EXPECT_EQ(olaylar,
              (std::multiset<std::string>{"(Level 1) ", "GamePanel>BuyutmeButonu", "GamePanel>MiknatisButonu"}));
}
