// The menu scene (build index 1) as a player meets it, clicked through its real buttons: the
// reached level on the label, the play button into the stored level behind the loading panel
// (after the how-to-play panel the first time), the settings panel's sound switch, the photo
// album's empty state and a saved photo, and a headless run of the executable with a click
// script from the menu into the level.
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "AppArgs.h"
#include "Codes/loading/SliderLoader.h"
#include "Codes/panels/FotoGalerisi.h"
#include "Codes/services/app/AppManager.h"
#include "MenuFixture.h"
#include "engine/ads/AdsSdk.h"
#include "engine/audio/Audio.h"
#include "engine/platform/Device.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Settings.h"
#include "engine/render/Texture.h"
#include "engine/ui/UI.h"
#include "server/Server.h"
#include "tests/support/ServicesStandIn.h"

using namespace menu_test;

namespace {

// Scene objects are found by the names along their path. Both prefixes end in a slash so that a
// child path can be appended directly.
const std::string kHome = "AnaCanvas/BodyPanel/Paneller/AnaPanel/";
const std::string kPanels = "AnaCanvas/BodyPanel/Paneller/";
// Click reports go nowhere: nothing listens on the discard port.
const std::string kNoStats = "http://127.0.0.1:9";

// Each test seeds the preferences, loads the real menu scene through Open, then drives it with
// Click and reads the result back by path. The constructor sets the statistics address before a
// scene exists, so components created by the load already find it.
struct MenuSceneTest : MenuFixture {
    MenuSceneTest() { world().settings().Set("statsUrl", kNoStats); }
    // With the default -1 no level is stored, as for a new player. PrefMakeSlimeBtn is the key the
    // first play press writes, so setting it here skips the how-to-play panel. Both must be stored
    // before the load, since the menu fills its label at start. The ASSERT leaves this helper, not
    // the calling test.
    void Open(int levelIndex = -1, bool seenHowTo = false) {
        if (levelIndex >= 0) world().prefs().SetInt("levelIndex", levelIndex);
        if (seenHowTo) world().prefs().SetInt("PrefMakeSlimeBtn", 1);
        ASSERT_TRUE(world().LoadSceneNow(1));
        tw.Frames(2);
    }
    // Press and release at the centre of the object's rectangle, then let the press play out.
    void Click(const std::string& path, double settle = 1.0) {
        // The point comes from the laid-out rectangle and the tap goes through normal pointer
        // routing, so an object lying over the target receives the click instead. Tests of the
        // wait cover depend on that.
        auto at = world().GetSystem<UI>().ScreenCentreOf(path);
        ASSERT_TRUE(at.has_value()) << path << " is not on screen";
        Tap(*at);
        // The default second outlasts the 0.75 s press of a main menu button. Tests pass 0.1 for
        // buttons that act at once, and 0 when they want to watch the following frames themselves.
        tw.Seconds(settle);
    }
    // False both for a path that does not exist and for an object hidden by itself or by a parent,
    // so a negative check alone does not prove that the path is spelled right.
    bool Shown(const std::string& path) {
        SceneObject* o = world().FindByPath(path);
        return o && o->activeInHierarchy();
    }
    // Lists the direct children whose own flag is on, in child order. Comparing the whole list
    // shows both that the wanted panel is up and that the others are down.
    std::vector<std::string> FrontPanels() {
        std::vector<std::string> on;
        SceneObject* root = world().FindByPath("AnaCanvas/BodyPanel/Paneller");
        for (SceneObject* p : root->children())
            if (p->activeSelf()) on.push_back(p->name());
        return on;
    }
    // The path must lead to an object with a Text component; neither lookup is checked.
    std::string TextOf(const std::string& path) { return world().FindByPath(path)->GetComponent<Text>()->text; }
};

}  // namespace

TEST_F(MenuSceneTest, LabelShowsTheLevelThePlayButtonContinuesAt) {
    // The label is the stored count modulo 40, plus one: 12 gives 13, 40 wraps to 1 and 79 gives
    // 39 + 1 = 40. The case of -1 stores nothing and must stay first, because later cases leave
    // the key behind.
    struct Case {
        int stored;
        const char* shown;
    } cases[] = {{-1, "Seviye 1"}, {12, "Seviye 13"}, {40, "Seviye 1"}, {79, "Seviye 40"}};
    for (const Case& c : cases) {
        if (c.stored >= 0) world().prefs().SetInt("levelIndex", c.stored);
        // The scene is loaded afresh for each case, so the label is built again from the stored
        // value.
        ASSERT_TRUE(world().LoadSceneNow(1));
        tw.Frames(1);
        EXPECT_EQ(TextOf(kHome + "SeviyeTxt"), c.shown) << c.stored;
    }
    EXPECT_EQ(FrontPanels(), std::vector<std::string>{"AnaPanel"});
}

TEST_F(MenuSceneTest, FirstPlayShowsHowToPlayThenLoadsTheStoredLevelBehindTheBar) {
    Open(40);  // forty levels won: the first level again
    // The default settle lets the press finish, so the how-to-play panel is already in front at
    // the next line.
    Click(kHome + "OynaButonu");
    EXPECT_EQ(FrontPanels(), std::vector<std::string>{"NasilOynanirPanel"});
    EXPECT_EQ(world().prefs().GetInt("MainMenuPanelButton_0"), 1);
    // No settling time here: the loop below has to see the loading panel from its first frames,
    // before the scene changes.
    Click(kPanels + "NasilOynanirPanel/Kart/BaslaButonu", 0);
    // The loading panel comes to the front and its own loader runs the background load of scene 2.
    std::shared_ptr<SceneLoad> load;
    // Ends as soon as the active scene is no longer the menu, and after 120 frames, two seconds at
    // 1/60 s, if that does not happen.
    for (int i = 0; i < 120 && world().activeScene().buildIndex == 1; ++i) {
        if (!load && Shown(kPanels + "YuklemePanel")) {
            EXPECT_EQ(FrontPanels(), std::vector<std::string>{"YuklemePanel"});
            // Taken once, on the first frame the panel is seen. The shared pointer keeps the load
            // object alive after the menu and its SliderLoader are gone, so its state can still be
            // read after the loop.
            load = world().FindByPath(kPanels + "YuklemePanel")->GetComponent<SliderLoader>()->yukleme();
            ASSERT_TRUE(load);
            EXPECT_EQ(load->buildIndex, 2);
        }
        tw.Frames(1);
    }
    ASSERT_TRUE(load) << "the loading panel was never shown";
    EXPECT_TRUE(load->Done());
    EXPECT_EQ(world().activeScene().buildIndex, 2);
    EXPECT_EQ(world().FindWithTag("sceneObj")->name(), "SceneObj");
    EXPECT_EQ(world().FindByPath(kPanels + "YuklemePanel"), nullptr) << "the menu went with the switch";
    EXPECT_EQ(world().prefs().GetInt("levelIndex"), 40) << "playing does not change the reached level";
}

TEST_F(MenuSceneTest, LaterPlaysGoStraightToTheLoadingPanel) {
    // A stored 0 stands for level 1, the number expected in the loading text, and the set flag
    // leaves out how-to-play.
    Open(0, true);
    Click(kHome + "OynaButonu", 0);
    bool seen = false;
    // The press animation and its wait come first, about 45 of these 120 frames; the rest is left
    // for the loading panel and the switch.
    for (int i = 0; i < 120 && world().activeScene().buildIndex == 1; ++i) {
        if (!seen && Shown(kPanels + "YuklemePanel")) {
            seen = true;
            EXPECT_EQ(FrontPanels(), std::vector<std::string>{"YuklemePanel"});
            EXPECT_TRUE(Shown(kPanels + "YuklemePanel/BarZemin/BarDolgu"));
            EXPECT_EQ(TextOf(kPanels + "YuklemePanel/SeviyeTxt"), "Yükleniyor: Seviye 1");
        }
        tw.Frames(1);
    }
    // Without this check a scene change that skipped the loading panel would pass, since the
    // expectations inside the loop would not have run.
    EXPECT_TRUE(seen);
    EXPECT_EQ(world().activeScene().buildIndex, 2);
}

TEST_F(MenuSceneTest, SettingsPanelSwitchesSoundAndTheChoiceIsKept) {
    Open();
    // The audio system belongs to the World and not to the scene, so this reference is still good
    // after the second load at the end.
    Audio& audio = world().GetSystem<Audio>();
    EXPECT_FLOAT_EQ(audio.masterVolume(), 1);
    Click(kHome + "AyarlarButonu");
    EXPECT_EQ(FrontPanels(), std::vector<std::string>{"AyarlarPanel"});
    const std::string group = kPanels + "AyarlarPanel/Kart/Gruplar/";
    EXPECT_EQ(TextOf(group + "SesGrubu/SesDurumu"), "Ses: Açık");
    // The switch acts on the press itself, so a tenth of a second is enough. Volume, text, the two
    // icons and the stored key must then all agree.
    Click(group + "SesGrubu/SesDugmesi", 0.1);
    EXPECT_FLOAT_EQ(audio.masterVolume(), 0);
    EXPECT_EQ(TextOf(group + "SesGrubu/SesDurumu"), "Ses: Kapalı");
    EXPECT_TRUE(Shown(group + "SesGrubu/SesKapali"));
    EXPECT_FALSE(Shown(group + "SesGrubu/SesAcik"));
    EXPECT_EQ(world().prefs().GetInt("sesKapali"), 1);
    // The choice has to be on disk already, not waiting for a later flush.
    EXPECT_FALSE(world().prefs().HasUnflushedChanges());

    // The tabs swap groups inside one panel: the privacy text comes up and the sound group goes
    // down, while the panel itself stays in front.
    Click(kPanels + "AyarlarPanel/Kart/GizlilikSekmesi", 0.1);
    EXPECT_TRUE(Shown(group + "GizlilikGrubu/GizlilikYazisi"));
    EXPECT_FALSE(Shown(group + "GizlilikGrubu/GizlilikAyarlariButonu")) << "no consent string stored yet";
    EXPECT_FALSE(Shown(group + "SesGrubu"));

    Click(kPanels + "AyarlarPanel/Kart/GeriButonu", 0.1);
    EXPECT_EQ(FrontPanels(), std::vector<std::string>{"AnaPanel"});

    ASSERT_TRUE(world().LoadSceneNow(1));  // the menu again: sound stays off
    tw.Frames(1);
    EXPECT_FLOAT_EQ(audio.masterVolume(), 0);
}

TEST_F(MenuSceneTest, PhotoAlbumShowsEmptyStateThenTheSavedPhoto) {
    Open();
    Click(kHome + "FotoButonu");
    EXPECT_EQ(FrontPanels(), std::vector<std::string>{"FotografPanel"});
    const std::string card = kPanels + "FotografPanel/Kart/";
    const std::string screen = card + "Vitrin/Telefon/Ekran/";
    // The two states exclude each other: the empty notice is up and the picture is down, and both
    // must swap once a photo is found.
    EXPECT_TRUE(Shown(screen + "BosDurum"));
    EXPECT_FALSE(Shown(screen + "SonFoto"));
    EXPECT_EQ(TextOf(card + "SayiTxt"), "Henüz fotoğraf yok");

    // The phone frame fits the showcase at the screen's ratio of its child.
    auto* frame = AsRectTransform(&world().FindByPath(card + "Vitrin/Telefon")->transform());
    // The frame keeps a ratio of 180 to 320, or 0.5625, whatever the size of the showcase around
    // it.
    EXPECT_NEAR(frame->size().x / frame->size().y, 180.0f / 320.0f, 1e-3f);

    // A photo appears in the folder (as the photo capture writes it) while the album is open.
    std::filesystem::create_directories(tw.dataDir + "/screenshots");
    Image img;
    img.width = 40;
    img.height = 80;
    // Four bytes a pixel, 40 * 80 * 4 = 12800 in all. The 40 x 80 shape gives a ratio of 0.5,
    // which the crop below is worked out from.
    img.rgba.assign(40 * 80 * 4, 200);
    ASSERT_TRUE(SavePng(img, tw.dataDir + "/screenshots/foto_1.png"));
    // A broken PNG and a text file lie beside the real photo. The first must be logged and passed
    // over, the second ignored, and the counter must still say one.
    std::ofstream(tw.dataDir + "/screenshots/bozuk.png") << "not a picture";
    std::ofstream(tw.dataDir + "/screenshots/notlar.txt") << "ignored";
    // The album is not reopened: within this time it has to notice the new file by itself.
    tw.Seconds(1.1);
    EXPECT_TRUE(Shown(screen + "SonFoto"));
    EXPECT_FALSE(Shown(screen + "BosDurum"));
    auto* raw = world().FindByPath(screen + "SonFoto")->GetComponent<RawImage>();
    // Stops here if no texture was set, since the next lines read through it.
    ASSERT_TRUE(raw->texture);
    EXPECT_EQ(raw->texture->width(), 40);
    EXPECT_EQ(raw->texture->height(), 80);
    Vec2 slot = raw->rectTransform()->size();
    EXPECT_FLOAT_EQ(raw->uvSize.x, 1);
    // The photo is narrower than its slot, so it keeps its full width and loses height. With a
    // slot of ratio 0.5625, for example, 0.5 / 0.5625 = 0.889 of the height is shown and about
    // 0.056 is cut from each end.
    EXPECT_NEAR(raw->uvSize.y, 0.5f / (slot.x / slot.y), 1e-5f) << "the centred part with the slot's shape";
    EXPECT_NEAR(raw->uvPosition.y, (1 - raw->uvSize.y) / 2, 1e-6f);
    EXPECT_EQ(TextOf(card + "SayiTxt"), "1 fotoğraf");
    EXPECT_TRUE(Logged("bozuk.png is not a readable image"));
}

// ---- the executable, headless, with a click script

using testing_support::RunArgs;
using testing_support::Slurp;

// A headless run of the menu in dir with clicks {time, path below the panels}; extra arguments
// follow. Click reports go to the discard port.
int RunMenu(const std::string& dir, std::vector<std::pair<double, std::string>> clicks, double seconds,
            std::vector<std::string> extra = {}) {
    // The stream is a temporary that closes at the end of this statement, so the settings are
    // completely written before the run.
    std::ofstream(dir + "/settings.json") << R"({"statsUrl": ")" << kNoStats << R"("})";
    std::ofstream script(dir + "/in.jsonl");
    // One JSON object a line, with the time in seconds and the full scene path; callers pass just
    // the part below the panels.
    for (auto& [t, path] : clicks) script << R"({"t": )" << t << R"(, "click": ")" << kPanels << path << "\"}\n";
    // Closed by hand because the stream lives until the function returns, and the run below needs
    // the whole script on disk.
    script.close();
    std::vector<std::string> args{"--headless",
                                  "--game",
                                  testing_support::SourceDir() + "/game",
                                  "--scene",
                                  "1",
                                  "--seconds",
                                  std::to_string(seconds),
                                  "--data-dir",
                                  dir + "/data",
                                  "--input",
                                  dir + "/in.jsonl",
                                  "--dump",
                                  dir + "/dump.json",
                                  "--log",
                                  dir + "/log.tsv",
                                  "--settings",
                                  dir + "/settings.json"};
    // Extra arguments come last, after the fixed ones. The result of the function is the exit code
    // of the run.
    args.insert(args.end(), extra.begin(), extra.end());
    return RunArgs(args);
}

TEST(MenuScript, ClicksGoFromTheMenuIntoTheStoredLevel) {
    std::string dir = testing_support::MakeTempDir("sinkhole-menu-run");
    {
        // The inner scope closes this preferences store before the run opens the same folder, and
        // the flush makes sure the level is in the file by then.
        engine::Logger log;
        engine::Prefs prefs(dir + "/data", log);
        prefs.SetInt("levelIndex", 40);
        ASSERT_TRUE(prefs.Flush());
    }
    // The play press at 0.3 s ends at about 1.05 s, so the how-to-play panel is up for the click
    // at 1.5 s. Two seconds remain for the loading panel and the scene change. The stored 40 wraps
    // to the first level.
    int rc = RunMenu(dir, {{0.3, "AnaPanel/OynaButonu"}, {1.5, "NasilOynanirPanel/Kart/BaslaButonu"}}, 3.5,
                     {"--screen", "540x960"});
    EXPECT_EQ(rc, 0);
    auto dump = nlohmann::json::parse(Slurp(dir + "/dump.json"));
    // The run's own log is the failure message, as the folder holding it is removed at the end.
    EXPECT_EQ(dump["scene"], "Level01") << Slurp(dir + "/log.tsv");
    std::filesystem::remove_all(dir);
}

TEST_F(MenuSceneTest, TakingAPhotoBringsTheCoinsPanelUpOverThePhotoPanels) {
    Open();
    Click(kHome + "FotoButonu");
    // This button has no press animation to wait for, so the panels are checked after a tenth of a
    // second.
    Click(kPanels + "FotografPanel/Kart/FotoCekButonu", 0.1);
    EXPECT_TRUE(Shown(kPanels + "FotoCekildiPanel"));
    EXPECT_TRUE(Shown(kPanels + "AltinPanel")) << "the save hook brings the coins panel back";
    EXPECT_TRUE(Logged("HiResScreenShots2: no renderer")) << "the capture is asked for (this World draws nothing)";
    // The coins panel's own back button is what a finger meets: it is drawn on top.
    auto at = world().GetSystem<UI>().ScreenCentreOf(kPanels + "AltinPanel/Kart/GeriButonu");
    ASSERT_TRUE(at.has_value());
    // The raycast returns what a pointer would hit at that point. Getting the coins panel's
    // button, and not something of the two photo panels beneath, proves the drawing order.
    SceneObject* hit = world().GetSystem<UI>().Raycast(*at);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit, world().FindByPath(kPanels + "AltinPanel/Kart/GeriButonu"));
    Click(kPanels + "AltinPanel/Kart/GeriButonu", 0.1);
    // Going back clears all the panels stacked up by the photo, not just the coins panel.
    EXPECT_EQ(FrontPanels(), std::vector<std::string>{"AnaPanel"});
}

TEST_F(MenuSceneTest, SceneFileLoadsWithoutComplaints) {
    Open();
    // A log line that mentions the scene's file name counts as a complaint about it; the offending
    // line is printed.
    for (const auto& line : world().log().Lines())
        EXPECT_EQ(line.text.find("menu.json"), std::string::npos) << line.text;
    EXPECT_EQ(FrontPanels(), std::vector<std::string>{"AnaPanel"});
    EXPECT_FALSE(Shown("AnaCanvas/BodyPanel/WaitPanel"));
    SceneObject* body = world().FindWithTag("bodyPanel");
    ASSERT_NE(body, nullptr);
    // Later children are drawn over earlier ones, so the cover must come last to lie over the
    // panels and take their clicks.
    EXPECT_EQ(body->children().back()->name(), "WaitPanel") << "the wait cover is the body panel's last child";
    EXPECT_NE(world().FindWithTag("bantPanel"), nullptr);
    EXPECT_NE(world().FindWithTag("anaCanvas"), nullptr);
}

TEST(MenuScript, APhotoTakenInTheMenuShowsInTheAlbum) {
    std::string dir = testing_support::MakeTempDir("sinkhole-menu-photo");
    // A headless run draws only when asked for a picture: the screenshot gives the capture a renderer.
    int rc = RunMenu(dir, {{0.2, "AnaPanel/FotoButonu"}, {1.2, "FotografPanel/Kart/FotoCekButonu"}}, 2.6,
                     {"--screen", "270x480", "--screenshot", dir + "/end.png"});
    EXPECT_EQ(rc, 0);
    int photos = 0;
    // With an error code the iterator does not throw: a missing folder acts as an empty one, the
    // count stays 0 and the check below prints the log.
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir + "/data/screenshots", ec))
        if (e.path().extension() == ".png") ++photos;
    EXPECT_EQ(photos, 1) << Slurp(dir + "/log.tsv");
    // The album, still open under the coins panel, found it: the phone shows it.
    auto dump = nlohmann::json::parse(Slurp(dir + "/dump.json"));
    // Depth-first search by name over the dumped object tree. It is a std::function so that the
    // lambda can call itself, and it returns a pointer into the dump, or null if nothing matches.
    // Each node must have "name" and "children", since a const lookup of a missing key is not
    // allowed.
    std::function<const nlohmann::json*(const nlohmann::json&, const std::string&)> find =
        [&](const nlohmann::json& o, const std::string& name) -> const nlohmann::json* {
        if (o["name"] == name) return &o;
        for (auto& c : o["children"])
            if (auto* r = find(c, name)) return r;
        return nullptr;
    };
    const nlohmann::json* shown = nullptr;
    // The dump has several root objects; the first match is kept and later roots are not searched.
    for (auto& o : dump["objects"])
        if (!shown) shown = find(o, "SonFoto");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ((*shown)["active"], true);
    std::filesystem::remove_all(dir);
}

// ---- with the advert facade and the application manager of the scene's AppObj

namespace {

struct MenuAdsTest : MenuSceneTest {
    // The base constructor has already redirected the statistics address. The remaining service
    // addresses follow before Open creates the application manager, so its requests find no
    // server.
    MenuAdsTest() {
        for (const char* key : {"configUrl", "adListUrl", "ipEchoUrl", "geoUrl"}) world().settings().Set(key, kNoStats);
    }
    // Null until a scene with the tagged object is loaded, so tests call Open first and assert on
    // the result.
    AppManager* App() {
        SceneObject* app = world().FindWithTag("appObj");
        return app ? app->GetComponent<AppManager>() : nullptr;
    }
};

}  // namespace

TEST_F(MenuAdsTest, PanelButtonsAskForAnInterstitialThePlayButtonDoesNot) {
    Open(0, true);
    AppManager* app = App();
    ASSERT_NE(app, nullptr);
    // The counter is compared with its value after the menu has opened, so the test does not rely
    // on it starting at zero.
    int before = app->reklamsayisi;
    Click(kHome + "AyarlarButonu");
    EXPECT_EQ(app->reklamsayisi, before + 1) << "a panel button's press ends in an interstitial request";
    Click(kPanels + "AyarlarPanel/Kart/GeriButonu", 0.1);
    // 0.8 s is just past the 0.75 s press, the moment at which a panel button would have asked for
    // its advert.
    Click(kHome + "OynaButonu", 0.8);
    EXPECT_EQ(app->reklamsayisi, before + 1) << "the play entry never asks";
}

TEST_F(MenuAdsTest, RateUsOpensTheStorePage) {
    std::vector<std::string> opened;
    // The replacement launcher records the last argument, the address to open, and reports
    // success, so no browser is started by the test.
    world().device().SetLauncher([&](const std::vector<std::string>& argv) {
        opened.push_back(argv.back());
        return true;
    });
    Open();
    Click(kHome + "PuanlaButonu", 0.1);
    // Exactly one launch is required before the first entry is read; a second call from the same
    // tap would fail here.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], world().settings().GetString("storeUrl"));
}

TEST_F(MenuAdsTest, TheApplicationManagersWaitCoverHoldsTheMenuForOnePointTwoSeconds) {
    Open();
    AppManager* app = App();
    ASSERT_NE(app, nullptr);
    tw.Frames(1);  // the facade points the manager at this scene's body panel
    app->LoadingPanelAc();
    EXPECT_TRUE(Shown("AnaCanvas/BodyPanel/WaitPanel"));
    // The tap and its settling take about 1.03 s, still within the cover's 1.2 s. A press that got
    // through would have switched the panel after 0.75 s, so the wait is long enough to notice it.
    Click(kHome + "AyarlarButonu", 1.0);
    EXPECT_EQ(FrontPanels(), std::vector<std::string>{"AnaPanel"}) << "the press never reached the button";
    // The press saves this key at the end of its squash, after 0.15 s, so its absence shows that
    // the animation did not even begin.
    EXPECT_FALSE(world().prefs().HasKey("MainMenuPanelButton_1"));
    // Brings the time since the cover went up to about 1.23 s, just past its 1.2 s.
    tw.Seconds(0.2);
    EXPECT_FALSE(Shown("AnaCanvas/BodyPanel/WaitPanel"));
    Click(kHome + "AyarlarButonu");
    EXPECT_EQ(FrontPanels(), std::vector<std::string>{"AyarlarPanel"});
}

TEST_F(MenuAdsTest, PrivacyButtonShowsOnlyWithAStoredConsentString) {
    Open();
    const std::string button = kPanels + "AyarlarPanel/Kart/Gruplar/GizlilikGrubu/GizlilikAyarlariButonu";
    // The side menu's privacy button leads to the settings panel, the same one the settings button
    // opens.
    Click(kHome + "YanMenu/GizlilikButonu", 0.1);
    EXPECT_EQ(FrontPanels(), std::vector<std::string>{"AyarlarPanel"});
    // Looks at the button's own flag, so a hidden parent group cannot be the reason for the
    // result.
    EXPECT_FALSE(world().FindByPath(button)->activeSelf()) << "no consent string yet";
    // The consent string goes into the advert SDK's own preferences, not into the World's store
    // used by the other tests.
    world().GetSystem<AdsSdk>().defaultPreferences().SetString("IABTCF_PurposeConsents", "1111");
    // The panel is closed and opened again after the string is stored, and the button is expected
    // on that second opening.
    Click(kPanels + "AyarlarPanel/Kart/GeriButonu", 0.1);
    Click(kHome + "YanMenu/GizlilikButonu", 0.1);
    EXPECT_TRUE(Shown(button));
}

TEST(MenuScript, StartSceneOpensTheMenuAndClicksReachTheStoredLevel) {
    // The whole opening against the services stand-in: the start scene's advert start-up, the
    // consent form (the first tap answers it), the menu after a second, then play.
    std::string dir = testing_support::MakeTempDir("sinkhole-menu-start");
    const std::string key = "5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b";
    testing_support::ServicesStandIn server;
    testing_support::StandInOptions so;
    so.data = testing_support::StandInOptions::Data::Shipped;
    so.cipherKey = key;
    so.threads = 64;
    std::string startError;
    ASSERT_TRUE(server.Start(so, &startError)) << startError;
    const std::string url = server.BaseUrl();
    std::ofstream(dir + "/settings.json")
        << R"({"statsUrl": ")" << url << R"(", "configUrl": ")" << url << R"(", "adListUrl": ")" << url
        << R"(", "ipEchoUrl": ")" << url << R"(/ip", "geoUrl": ")" << url << R"(/geo", "adServerUrl": ")" << url
        << R"(", "cipherKey": ")" << key << R"("})";
    // The first two clicks aim at the same button: at 3.0 s the consent form lies over it and
    // takes the tap, at 5.0 s the menu gets it. That press ends at about 5.75 s, before the click
    // at 6.5 s on the how-to-play panel.
    std::ofstream(dir + "/in.jsonl") << R"({"t": 3.0, "click": ")" << kPanels << R"(AnaPanel/OynaButonu"})"
                                     << "\n"
                                     << R"({"t": 5.0, "click": ")" << kPanels << R"(AnaPanel/OynaButonu"})"
                                     << "\n"
                                     << R"({"t": 6.5, "click": ")" << kPanels
                                     << R"(NasilOynanirPanel/Kart/BaslaButonu"})"
                                     << "\n";
    // No scene is named, so the run begins at the start scene. Eight seconds leave 1.5 s after the
    // last click for the level to load.
    int rc = RunArgs({"--headless", "--game", testing_support::SourceDir() + "/game", "--seconds", "8", "--data-dir",
                      dir + "/data", "--input", dir + "/in.jsonl", "--dump", dir + "/dump.json", "--log",
                      dir + "/log.tsv", "--settings", dir + "/settings.json"});
    // Stopped after the run has returned, so the services were there for the whole of it.
    server.Stop();
    EXPECT_EQ(rc, 0);
    std::string log = Slurp(dir + "/log.tsv");
    // The logged button name proves that a tap reached the play button itself; the scene in the
    // dump then proves the rest of the way.
    EXPECT_NE(log.find("ccc Tıklanan Buton Adı: OynaButonu"), std::string::npos) << log;
    auto dump = nlohmann::json::parse(Slurp(dir + "/dump.json"));
    EXPECT_EQ(dump["scene"], "Level01") << log;
    std::filesystem::remove_all(dir);
}
