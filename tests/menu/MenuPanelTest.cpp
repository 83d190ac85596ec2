// The main menu's press animation and panel switch, the panel switcher, the side menu, the wait
// cover against real pointer routing, preference keys surviving a restart (the SQLite file),
// and the coins and photo panels' telemetry (to the stand-in on loopback) and sounds.
#include <cmath>

#include "Codes/feedback/OyunYoneticisi.h"
#include "Codes/panels/GetCoinsPanel.h"
#include "Codes/panels/MainMenuPanel.h"
#include "Codes/panels/PanelManager.h"
#include "Codes/panels/PhotoPanel.h"
#include "Codes/panels/ScrollPanelDikey.h"
#include "Codes/panels/Variants.h"
#include "Codes/panels/WaitPanel.h"
#include "Codes/services/ads/AdsManager.h"
#include "Codes/services/app/AppManager.h"
#include "Codes/services/telemetry/VeriGonderme.h"
#include "MenuFixture.h"
#include "engine/platform/Http.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Settings.h"
#include "server/Server.h"
#include "tests/support/ServicesStandIn.h"
#include "wire/Events.h"

using namespace menu_test;

namespace {

// Checks are EXPECT, so a wrong scale is reported and the test goes on. The tolerance of 1e-5 on x
// and y absorbs float rounding from the interpolated steps; z must stay 1 because the press
// animates just the two screen axes.
void ExpectScale(Vec3 got, float x, float y, const std::string& what) {
    EXPECT_NEAR(got.x, x, 1e-5f) << what;
    EXPECT_NEAR(got.y, y, 1e-5f) << what;
    EXPECT_FLOAT_EQ(got.z, 1) << what;
}

// A menu of four buttons over four panels; button i brings panel variants[i] to the front.
struct MenuTest : MenuFixture {
    // These pointers stay null and the vectors empty until Build runs, so a test calls Build
    // before it uses the helpers below.
    PanelManager* panels = nullptr;
    MainMenuPanel* menu = nullptr;
    std::vector<Button*> buttons;
    std::vector<SceneObject*> panelObjs;

    // The objects go in dependency order: the tagged scene object with its managers, the panels,
    // then the menu and its buttons. By default button 0 carries 0, button 1 carries 3, button 2
    // carries 1 and button 3 carries 2, so a button and its panel have different numbers except at
    // 0, and a mix-up of the two shows.
    void Build(std::vector<int> variants = {0, 3, 1, 2}) {
        SceneObject& so = SceneObj();
        so.AddComponent<AdsManager>();
        panels = &so.AddComponent<PanelManager>();
        for (int i = 0; i < 4; ++i) {
            SceneObject& p = Rect("Panel" + std::to_string(i), &Canvas()).object();
            p.SetActive(i == 0);
            panelObjs.push_back(&p);
            panels->panellerObj.push_back(&p);
        }
        SceneObject& m = Rect("MainMenu", &Canvas()).object();
        menu = &m.AddComponent<MainMenuPanel>();
        for (size_t i = 0; i < variants.size(); ++i) {
            // Buttons are 200 wide and start at x = 100, 350, 600 and 850, so four of them fit
            // without overlap: the last ends at 1050 of 1080.
            Button& b = MakeButton("Btn" + std::to_string(i), {100.0f + 250.0f * static_cast<float>(i), 100});
            b.object().AddComponent<Variants>().panelOneGetirIndex = variants[i];
            buttons.push_back(&b);
            menu->buttons.push_back(&b);
        }
        // One frame passes before a test presses anything, so the components begin from a settled
        // state.
        tw.Frames(1);
    }
    Vec3 ScaleOf(int i) { return buttons[static_cast<size_t>(i)]->transform().localScale(); }
    // Reads each panel's own active flag and returns the indices in ascending order, so expected
    // lists must be ascending too.
    std::vector<int> ActivePanels() {
        std::vector<int> on;
        for (size_t i = 0; i < panelObjs.size(); ++i)
            if (panelObjs[i]->activeSelf()) on.push_back(static_cast<int>(i));
        return on;
    }
    // Build adds an AdsManager but no AppManager, so a request for an advert gets no further than
    // this log line. Counting the line counts the requests.
    size_t InterstitialRequests() { return world().log().Count("no application manager behind the sceneObj facade"); }
    // The stored value once it is on disk; -1 while absent or not flushed yet.
    int StoredInt(const std::string& key) {
        // The flush check covers the whole store, not one key: while a write to another key is
        // still waiting, this also gives -1.
        Prefs& p = world().prefs();
        return p.HasKey(key) && !p.HasUnflushedChanges() ? p.GetInt(key) : -1;
    }
};

}  // namespace

// dt = 1/32 s: each 0.15 s phase takes 5 frames (0.15625 s), the 0.3 s wait 10 frames.
TEST_F(MenuTest, PressSquashesOvershootsSettlesThenSwitchesPanel) {
    // 1/32 has an exact binary form, so frame times add up without rounding. Four frames give
    // 0.125 s, short of a 0.15 s phase, and the fifth passes it.
    tw.dt = 1.0 / 32;
    Build();
    auto colour = std::make_shared<Sprite>();
    // Icons are matched to buttons by index: entry 0 is empty and entry 1 is the sprite that
    // button 1 must take on.
    menu->renkliIcons = {nullptr, colour};

    menu->AnimasyonlaPanelAc(1);
    // One step is 0.3 * 0.03125 / 0.15 = 0.0625, so the scale is already (1.0625, 0.9375) before a
    // frame has run.
    ExpectScale(ScaleOf(1), 1 + 0.3f * (1.0f / 32) / 0.15f, 1 - 0.3f * (1.0f / 32) / 0.15f,
                "first step runs in the call");
    tw.Frames(4);
    // Five steps make 0.15625 s, past the 0.15 s phase. The exact 1.3 and 0.7 show that progress
    // is clamped at the end and does not run beyond it.
    ExpectScale(ScaleOf(1), 1.3f, 0.7f, "squashed after 5 steps");
    EXPECT_EQ(StoredInt("MainMenuPanelButton_1"), -1) << "the squash phase has not ended yet";
    EXPECT_NE(buttons[1]->GetComponent<UIImage>()->sprite, colour);

    tw.Frames(1);  // the squash phase ends on this frame: icon and saved key, then the overshoot starts
    EXPECT_EQ(StoredInt("MainMenuPanelButton_1"), 1) << "written and flushed at the squash";
    EXPECT_EQ(buttons[1]->GetComponent<UIImage>()->sprite, colour);
    // The overshoot takes its first step in the same frame that ends the squash, so x has already
    // left 1.3.
    EXPECT_LT(ScaleOf(1).x, 1.3f);
    tw.Frames(4);
    ExpectScale(ScaleOf(1), 0.95f, 1.05f, "overshoot on frame 9");
    // The settle has its first step on frame 10 and its fifth on frame 14, by the same pattern of
    // five steps a phase.
    tw.Frames(5);
    ExpectScale(ScaleOf(1), 1, 1, "settled on frame 14");
    EXPECT_EQ(ActivePanels(), std::vector<int>{0});

    tw.Frames(10);  // frame 24: 0.28 s of the 0.3 s wait since the settle ended on frame 15
    EXPECT_EQ(ActivePanels(), std::vector<int>{0}) << "the panel switches only after the wait";
    EXPECT_EQ(InterstitialRequests(), 0u);
    // Frame 25 is the tenth after the settle ended: 10/32 = 0.3125 s, the first frame past the 0.3
    // s wait. Button 1 carries index 3, hence panel 3.
    tw.Frames(1);
    EXPECT_EQ(ActivePanels(), std::vector<int>{3});
    EXPECT_EQ(InterstitialRequests(), 1u) << "a panel button asks for an interstitial";
}

TEST_F(MenuTest, SecondPressOverlapsAndStartsFromTheChangedScale) {
    tw.dt = 1.0 / 32;
    Build();
    menu->AnimasyonlaPanelAc(2);
    tw.Frames(2);
    Vec3 mid = ScaleOf(2);
    // Guards the point of the test: the first press must be under way here. After three steps x is
    // 1 + 3 * 0.0625 = 1.1875, and with a scale of 1 the last check would prove nothing.
    ASSERT_GT(mid.x, 1.0f);
    menu->AnimasyonlaPanelAc(2);
    // 40 frames are 1.25 s, enough for both presses to finish, each needing about 0.8 s at this
    // step.
    tw.Frames(40);
    ExpectScale(ScaleOf(2), mid.x, mid.y, "the later press settles on the scale it started from");
    EXPECT_EQ(ActivePanels(), std::vector<int>{1});
}

// Button 0 does not follow its Variants index. While PrefMakeSlimeBtn is absent the press opens
// panel 2 and stores the key; from then on it opens panel 1.
TEST_F(MenuTest, SlimeEntryOpensPanelTwoOnceThenPanelOneAndNeverAsksForAnAdvert) {
    Build();
    EXPECT_EQ(StoredInt("PrefMakeSlimeBtn"), -1);
    menu->AnimasyonlaPanelAc(0);
    // A press takes 3 * 0.15 s of animation and 0.3 s of waiting, 0.75 s in all, so one second
    // sees it through to the switch.
    tw.Seconds(1);
    EXPECT_EQ(ActivePanels(), std::vector<int>{2});
    EXPECT_EQ(StoredInt("PrefMakeSlimeBtn"), 1);
    for (int round = 0; round < 2; ++round) {
        // Panel 0 is brought back first, so that in the second round panel 1 is not simply left
        // over from the first.
        panels->PanelOneGetir(0);
        menu->AnimasyonlaPanelAc(0);
        tw.Seconds(1);
        EXPECT_EQ(ActivePanels(), std::vector<int>{1}) << "round " << round;
    }
    EXPECT_EQ(InterstitialRequests(), 0u);
}

TEST_F(MenuTest, ButtonStatesSurviveARestart) {
    Build();
    menu->AnimasyonlaPanelAc(0);
    // The second press starts while the first is still running; both must save their own key.
    menu->AnimasyonlaPanelAc(2);
    tw.Seconds(1);
    std::string dataDir = tw.dataDir;
    // A second run on the same data folder: what the first one saved is read from the file.
    WorldOptions o = NullAudio();
    o.dataDir = dataDir;
    // The first World is still alive here, so the values must have reached the file during play
    // and not at its shutdown.
    testing_support::TestWorld second(o);
    Prefs& p = second->prefs();
    EXPECT_EQ(p.GetInt("MainMenuPanelButton_0"), 1);
    EXPECT_EQ(p.GetInt("MainMenuPanelButton_2"), 1);
    // Button 1 was not pressed, so its key must be absent, which is a stronger check than reading
    // a zero.
    EXPECT_FALSE(p.HasKey("MainMenuPanelButton_1"));
    EXPECT_EQ(p.GetInt("PrefMakeSlimeBtn"), 1);
}

TEST_F(MenuTest, OnePanelAtTheFront) {
    Build();
    // The cases start from one other panel, several, none, the wanted panel itself and all four;
    // each must end with just the wanted one active.
    struct Case {
        std::vector<int> before;
        int index;
        std::vector<int> after;
    } cases[] = {
        {{0}, 2, {2}}, {{0, 1, 3}, 1, {1}}, {{}, 3, {3}}, {{2}, 2, {2}}, {{0, 1, 2, 3}, 0, {0}},
    };
    for (const Case& c : cases) {
        // Each panel is set on or off explicitly, so a case does not depend on how the one before
        // it ended.
        for (size_t i = 0; i < panelObjs.size(); ++i)
            panelObjs[i]->SetActive(std::find(c.before.begin(), c.before.end(), static_cast<int>(i)) != c.before.end());
        panels->PanelOneGetir(c.index);
        EXPECT_EQ(ActivePanels(), c.after) << "index " << c.index;
    }
    // The last case left panel 0 active, which is why 0 and 3 are expected together.
    panels->PanelAc(3);
    EXPECT_EQ(ActivePanels(), (std::vector<int>{0, 3})) << "PanelAc leaves the others";
    panels->PanelOneGetir(7);
    EXPECT_EQ(ActivePanels(), (std::vector<int>{0, 3})) << "an index outside the set changes nothing";
    EXPECT_TRUE(Logged("panellerObj[7] yok"));

    // The checks at 0.95 s and 1.05 s bracket the delay, so the switch has to come at about one
    // second.
    panels->PanelOneGetirWithDelay(2);
    tw.Seconds(0.95);
    EXPECT_EQ(ActivePanels(), (std::vector<int>{0, 3}));
    tw.Seconds(0.1);
    EXPECT_EQ(ActivePanels(), std::vector<int>{2});
}

TEST_F(MenuFixture, WaitCoverHoldsInputForOnePointTwoSeconds) {
    Button& b = MakeButton("Target", {100, 100});
    int clicks = 0;
    b.onClick.AddListener([&] { ++clicks; });
    // The cover is created after the button under the same canvas, so it lies over the button, and
    // it spans the full 1080 x 1920.
    RectTransform& cover = Box("WaitCover", Canvas(), {0, 0}, {1080, 1920});
    cover.object().AddComponent<UIImage>().color = Color{0, 0, 0, 0.5f};
    WaitPanel& wait = cover.object().AddComponent<WaitPanel>();
    cover.object().SetActive(false);
    tw.Frames(1);
    // (200, 150) is the centre of the 200 x 100 button placed at (100, 100). This tap proves the
    // point is right before the cover is tested with it.
    Tap({200, 150});
    ASSERT_EQ(clicks, 1) << "the button takes clicks while the cover is down";

    wait.Geciktir();
    double shown = world().time().time();
    // A tap lasts two frames, 1/30 s, so one begun just before 1.15 s ends by about 1.18 s, still
    // inside the 1.2 s. Adding 0.06 s after the loop then passes the limit in each case.
    while (world().time().time() - shown < 1.15) {
        Tap({200, 150});
        EXPECT_TRUE(cover.object().activeSelf());
    }
    EXPECT_EQ(clicks, 1) << "no click reaches the button through the cover";
    tw.Seconds(0.06);
    EXPECT_FALSE(cover.object().activeSelf()) << "the cover goes after 1.2 s";
    Tap({200, 150});
    EXPECT_EQ(clicks, 2);
}

TEST_F(MenuFixture, SideMenuToggledTwiceQuicklySlidesBackFromWhereItWas) {
    RectTransform& menu = Box("SideMenu", Canvas(), {300, 500}, {300, 800});
    SceneObject& kapa = Rect("Kapa", &menu).object();
    SceneObject& ac = Rect("Ac", &menu).object();
    ac.SetActive(false);
    auto& side = menu.object().AddComponent<ScrollPanelDikey>();
    side.MenuKapaRawImg = &kapa;
    side.MenuAcRawImg = &ac;
    // The component has taken its resting x from the rectangle before a frame has run; the slide
    // back later aims at this value.
    EXPECT_FLOAT_EQ(side.originalX, 300);
    tw.Frames(1);

    // The slide covers 300 units in 0.1 s, six frames of 50. The first step runs in the call, so
    // two more frames bring x to 150.
    side.TogglePanel();  // toward 0 over 0.1 s
    EXPECT_TRUE(side.isClosed);
    EXPECT_FALSE(kapa.activeSelf());
    EXPECT_TRUE(ac.activeSelf());
    tw.Frames(2);  // three steps of 1/60 s
    EXPECT_NEAR(menu.anchoredPosition().x, 150, 0.01f);
    // The new slide spans the 150 units left, 25 a frame, and its first step puts x at 175. Had
    // the first slide kept running, it would go on pulling x toward 0.
    side.TogglePanel();  // back toward 300 from 150
    EXPECT_FALSE(side.isClosed);
    EXPECT_TRUE(kapa.activeSelf());
    EXPECT_FALSE(ac.activeSelf());
    EXPECT_NEAR(menu.anchoredPosition().x, 150 + 150.0f / 6, 0.01f) << "the first slide stopped where it was";
    tw.Frames(2);
    EXPECT_NEAR(menu.anchoredPosition().x, 225, 0.01f);
    tw.Frames(10);
    EXPECT_FLOAT_EQ(menu.anchoredPosition().x, 300);
    EXPECT_FLOAT_EQ(menu.anchoredPosition().y, 500) << "y is never touched";

    // Without icons the toggle still slides.
    side.MenuKapaRawImg.reset();
    side.MenuAcRawImg.reset();
    side.TogglePanel();
    tw.Frames(10);
    EXPECT_FLOAT_EQ(menu.anchoredPosition().x, 0);
}

// ---- coins and photo panels: telemetry to the stand-in, the coins sound on the effect source

namespace {

const std::string kKey = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

struct PanelTelemetryTest : MenuFixture {
    testing_support::ServicesStandIn server;
    SceneObject* coins = nullptr;
    OyunYoneticisi* oy = nullptr;
    AudioSource* source = nullptr;

    // The server starts first because its address goes into the settings, and the settings are
    // filled before the reporting components are added. If the start fails, googletest skips the
    // test body but still runs TearDown.
    void SetUp() override {
        testing_support::StandInOptions o;
        o.cipherKey = kKey;
        o.dbPath = tw.dataDir + "/events.db";
        o.threads = 64;
        std::string startError;
        ASSERT_TRUE(server.Start(o, &startError)) << startError;
        world().settings().Set("statsUrl", server.BaseUrl());
        world().settings().Set("cipherKey", kKey);

        Ref<SceneObject> app = tw->CreateObject("AppObj");
        app->setTag("appObj");
        app->AddComponent<VeriGonderme>();
        app->AddComponent<AppManager>();
        SceneObject& so = SceneObj();
        so.AddComponent<AdsManager>();
        source = &so.AddComponent<AudioSource>();
        source->setPlayOnAwake(false);
        oy = &so.AddComponent<OyunYoneticisi>();
        oy->sesEfektAudio = source;
        // Ten silent clips are named after their index, so a recorded name tells which entry of
        // clipler was played.
        for (int i = 0; i < 10; ++i)
            oy->clipler.push_back(
                AudioClip::Generate("clip" + std::to_string(i), 0.2, 22050, [](double) { return 0.f; }));
        coins = &Rect("GetCoinsPanel", &Canvas()).object();
        // Switched off before the component is added, so the set-up does not count as an opening
        // of the panel.
        coins->SetActive(false);
        coins->AddComponent<GetCoinsPanel>();
        oy->GetCoinsPanelObj = coins;
        tw.Frames(1);
    }
    void TearDown() override { server.Stop(); }
    // Runs frames until n events have arrived, waiting briefly on requests in flight. The cap of
    // 4000 rounds turns a lost event into a short list and a failed comparison, not a hang. Events
    // beyond n are returned as well, so one too many also fails.
    std::vector<std::string> Events(size_t n) {
        for (int i = 0; i < 4000 && server.EventCount() < n; ++i) {
            tw.Frames(1);
            if (world().http().InFlight() > 0) world().http().WaitForActivity(2);
        }
        std::vector<std::string> out;
        for (auto& e : server.Events()) out.push_back(e.Field("olay"));
        return out;
    }
    std::vector<std::string> Sounds() {
        std::vector<std::string> out;
        // A sound that was not a one-shot gets a "!" suffix, so comparing with plain "clip9" also
        // checks how it was played.
        for (auto& r : world().GetSystem<Audio>().records()) out.push_back(r.clip + (r.oneShot ? "" : "!"));
        return out;
    }
};

}  // namespace

TEST_F(PanelTelemetryTest, CoinsPanelReportsAndPlaysSoundNineEachTimeItOpens) {
    // An unusual pitch is set beforehand, so the final check shows that opening the panel puts it
    // back to 1.
    source->setPitch(1.6f);
    coins->SetActive(true);
    coins->SetActive(false);
    coins->SetActive(true);
    EXPECT_EQ(Events(2), (std::vector<std::string>{wire::EventText(wire::Event::GetCoinsPanelOpened),
                                                   wire::EventText(wire::Event::GetCoinsPanelOpened)}));
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"clip9", "clip9"}));
    EXPECT_FLOAT_EQ(source->pitch(), 1) << "normal pitch";
}

TEST_F(PanelTelemetryTest, PhotoPanelTakesCoinsDownThenRunsTheSaveHook) {
    // This opening sends the first of the two expected events. The panel is already up when the
    // photo panel opens, so a second event can come just from it going down and up.
    coins->SetActive(true);
    SceneObject& photo = Rect("PhotoPanel", &Canvas()).object();
    photo.SetActive(false);
    photo.AddComponent<PhotoPanel>();
    tw.Frames(1);
    photo.SetActive(true);
    // Down and up again: the save hook brings the coins panel back, which reports once more.
    EXPECT_TRUE(coins->activeSelf());
    EXPECT_EQ(Events(2), (std::vector<std::string>{wire::EventText(wire::Event::GetCoinsPanelOpened),
                                                   wire::EventText(wire::Event::GetCoinsPanelOpened)}));
    // No capture component exists in this fixture; the logged line shows that the save hook ran
    // far enough to look for one.
    EXPECT_TRUE(Logged("mainCamObj üzerinde HiResScreenShots2 yok"));
}
