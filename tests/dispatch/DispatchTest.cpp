// The dispatch policy of AppManager with the real SDK wrapper and house network on the
// application object: which network serves each format for each configured order, the
// interstitial spacing and gap, no interstitial over an open full-screen advert, the banner
// band's size and the wait cover shown before an interstitial.
#include "Codes/services/ads/AdmobManager.h"
#include "Codes/services/house/VornaxAdManager.h"
#include "StartupFixture.h"
#include "engine/ads/AdsSdk.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "wire/Events.h"

using startup_test::StartupFixture;

namespace {

// Builds the advert server's profile. With rates of 0 or 1 a format is either always or never
// filled, and the latency is zero. App-open adverts are never filled, so they cannot take the
// screen during a test.
std::string Profile(double interstitialFill, double rewardedFill, double bannerFill = 1) {
    return R"({"device": {"consentRegion": false}, "formats": {
      "appOpen": {"fillRate": 0, "latencyMs": 0},
      "banner": {"fillRate": )" +
           std::to_string(bannerFill) + R"(, "latencyMs": 0},
      "interstitial": {"fillRate": )" +
           std::to_string(interstitialFill) +
           R"(, "latencyMs": 0, "durationSeconds": 0.2, "closeDelaySeconds": 0.2},
      "rewarded": {"fillRate": )" +
           std::to_string(rewardedFill) + R"(, "latencyMs": 0, "durationSeconds": 0.2, "closeDelaySeconds": 0.2}}})";
}

// Valid only for objects whose transform has been replaced by a RectTransform, as BuildUi does,
// since the result is dereferenced unchecked.
engine::RectTransform& Rect(engine::SceneObject& o) { return *engine::AsRectTransform(&o.transform()); }

}  // namespace

// Sets up a running application with a chosen combination of ready advert networks and a minimal
// interface. A test calls Start, triggers a request on App() and then looks at the SDK overlay,
// the panels, the log or the events received by the server. Start can be called again within a
// test to begin a new case with fresh objects.
class DispatchTest : public StartupFixture {
protected:
    // sdkInterstitial / sdkRewarded: whether the SDK network fills those formats. house: whether
    // the house network's lists are served (so its banner and video become ready).
    void Start(bool sdkInterstitial, bool sdkRewarded, bool house, std::function<void(AppManager&)> fields = {}) {
        std::string error;
        // The two flags turn into fill rates of 1 or 0. A failing ASSERT here leaves only Start,
        // not the test that called it.
        ASSERT_TRUE(server.Ads().ApplyProfileJson(Profile(sdkInterstitial, sdkRewarded), &error)) << error;
        if (!house) {
            services::Fault gone;
            gone.status = 404;
            // Has to be in place before Launch, or the house network could fetch its lists. The
            // fault stays on the server, so tests that call Start in a loop clear it first.
            server.SetFault("/vornaxAd*", gone);
        }
        Launch([](engine::World& w) {
            w.prefs().SetString("ulke", "TR");
            w.settings().Set("configUrl", "http://127.0.0.1:1");  // the scene's order stays
            // The band test calculates with this height of 2400.
            w.SetScreenSize(1080, 2400);
        });
        // Must come before BuildApp, whose callback hands these panels to the application object.
        BuildUi();
        BuildApp(
            [&](AppManager& a) {
                // One request per interstitial and no waiting time, so spacing does not interfere
                // unless a test asks for it.
                a.reklamyuzdesi = 1;
                a.reklamsuresi = 0;
                a.bodypanel = body;
                a.bantPanel = bant;
                a.anacanvas = canvas;
                // Applied last, so a test can override the values above.
                if (fields) fields(a);
            },
            [&](engine::SceneObject& o) {
                admob = &o.AddComponent<AdmobManager>();
                vornax = &o.AddComponent<VornaxAdManager>();
            });
        // Waits only for the formats this case makes available; waiting for a format that is never
        // filled would run into the time limit.
        ASSERT_TRUE(WaitFor([&] {
            return admob->ilkAcilisBittiMi && (!sdkInterstitial || admob->IsLoadedInterstitial()) &&
                   (!sdkRewarded || admob->IsLoadedRewarded()) &&
                   (!house || (vornax->IsLoadedBanner() && vornax->IsLoadedVideoInterstitial()));
        })) << "the networks did not get ready";
        Settle();
    }
    // Creates the few objects the dispatch code touches. Each transform is replaced before anchors
    // are set or a Canvas is added, since Rect works only on a RectTransform.
    void BuildUi() {
        canvas = world().CreateObject("AnaCanvas");
        canvas->ReplaceTransform(std::make_unique<engine::RectTransform>());
        engine::Canvas& c = canvas->AddComponent<engine::Canvas>();
        c.referenceResolution = {1080, 1920};
        c.matchWidthOrHeight = 1;  // the canvas is 1920 units high whatever the screen
        body = world().CreateObject("BodyPanel", &canvas->transform());
        body->ReplaceTransform(std::make_unique<engine::RectTransform>());
        // Stretched over the whole canvas, so offsetMax starts at zero and shows directly how much
        // the band takes away at the top.
        Rect(*body).setAnchorMin({0, 0});
        Rect(*body).setAnchorMax({1, 1});
        Rect(*body).setSizeDelta({0, 0});
        wait = world().CreateObject("WaitPanel", &body->transform());
        wait->ReplaceTransform(std::make_unique<engine::RectTransform>());
        // Hidden at first, so that finding it active later shows that the cover was opened.
        wait->SetActive(false);
        // The house network shows its video only where it has a canvas (and a close control).
        auto video = world().CreateObject("VideoAdsCanvas");
        video->ReplaceTransform(std::make_unique<engine::RectTransform>());
        video->AddComponent<engine::Canvas>();
        bant = world().CreateObject("BantPanel", &canvas->transform());
        bant->ReplaceTransform(std::make_unique<engine::RectTransform>());
        // Attached to the top edge over the full width. With the pivot at the top as well,
        // sizeDelta.y is the band's height and it grows downwards.
        Rect(*bant).setAnchorMin({0, 1});
        Rect(*bant).setAnchorMax({1, 1});
        Rect(*bant).setPivot({0.5f, 1});
        Rect(*bant).setSizeDelta({0, 0});
    }
    engine::AdsSdk& Sdk() { return world().GetSystem<engine::AdsSdk>(); }
    // Counts the load requests for one format since the server's list was last cleared, so tests
    // compare it with a value taken beforehand.
    size_t Loads(const std::string& format) {
        size_t n = 0;
        for (const auto& r : server.Requests())
            n += r.path == "/ads/load" && r.query.find("format=" + format) != std::string::npos;
        return n;
    }

    // Counts events by their "olay" field, for comparing before and after an action.
    size_t Sent(const std::string& olay) {
        size_t n = 0;
        for (const auto& e : server.Events()) n += e.Field("olay") == olay;
        return n;
    }

    // Assigned anew by each Start, so a copy must not be held across a second call.
    AdmobManager* admob = nullptr;
    VornaxAdManager* vornax = nullptr;
    engine::Ref<engine::SceneObject> canvas, body, wait, bant;
};

TEST_F(DispatchTest, InterstitialGoesToTheFirstReadyNetworkOfTheOrder) {
    // The underscore keeps this name from hiding the Sdk() function, which the test calls further
    // down.
    enum Shown { None, Sdk_, House };
    struct Case {
        const char* what;
        std::vector<std::string> order;
        bool sdkReady, houseReady;
        Shown shown;
    };
    // "ADMOB" is among the unknown names, so names are compared with regard to case. A network
    // that is not ready is passed over in favour of the next one.
    const Case cases[] = {
        {"admob first, both ready", {"admob", "vx"}, true, true, Sdk_},
        {"vx first, both ready", {"vx", "admob"}, true, true, House},
        {"vx first, only the SDK ready", {"vx", "admob"}, true, false, Sdk_},
        {"admob first, only the house ready", {"admob", "vx"}, false, true, House},
        {"unknown names only", {"unity", "ADMOB", ""}, true, true, None},
        {"empty order", {}, true, true, None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the 404 that a case without the house network leaves behind.
        server.ClearFaults();
        Start(c.sdkReady, false, c.houseReady, [&](AppManager& a) { a.reklamFirmalariGecis = c.order; });
        // Taken after Start, so the loads made during start-up are not counted as a result of the
        // request.
        const size_t sdkLoads = Loads("interstitial");
        App().GecisReklamGoster();
        if (c.shown != None) {
            // Showing an advert resets both the request counter and the time since the last one.
            EXPECT_EQ(App().reklamsayisi, 0);
            EXPECT_FLOAT_EQ(App().currentreklamsuresi, 0);
        } else {
            // With nothing shown, the request remains counted.
            EXPECT_EQ(App().reklamsayisi, 1);
        }
        // The cover opens first and the advert follows, so two frames pass before looking at the
        // screen.
        Step();
        Step();
        EXPECT_EQ(Sdk().fullScreenShowing(), c.shown == Sdk_);
        EXPECT_EQ(world().time().timeScale() == 0, c.shown == House) << "the house video stops game time";
        EXPECT_EQ(wait->activeSelf(), c.shown != None) << "the wait cover comes before a shown interstitial";
        // Nothing ready on the SDK side: a load is started after the walk.
        if (!c.sdkReady) {
            Settle();
            EXPECT_GT(Loads("interstitial"), sdkLoads);
        }
        // The house video has stopped game time; it has to run again for the next case.
        world().time().setTimeScale(1);
    }
}

TEST_F(DispatchTest, SpacingAndGapPaceTheInterstitials) {
    Start(true, false, false, [](AppManager& a) {
        a.reklamFirmalariGecis = {"admob"};
        a.reklamyuzdesi = 3;
        a.reklamsuresi = 60;
        a.reklamsayisi = 0;
    });
    AppManager& m = App();
    // Well past the 60-second gap, so only the number of requests can hold the advert back.
    m.currentreklamsuresi = 100;
    m.GecisReklamGoster();
    m.GecisReklamGoster();
    Step();
    EXPECT_FALSE(Sdk().fullScreenShowing()) << "two requests of three";
    EXPECT_EQ(m.reklamsayisi, 2);
    m.GecisReklamGoster();
    Step();
    Step();
    ASSERT_TRUE(Sdk().fullScreenShowing());
    EXPECT_EQ(m.reklamsayisi, 0);
    // Just under one second, not exactly zero, because game time has moved on since the reset.
    EXPECT_LT(m.currentreklamsuresi, 1);
    // Closed by the player, the next one loaded and 60 s passed: two more requests show nothing.
    tw->Seconds(0.3);
    Click("AdsOverlay/FullScreenAd/CloseButton");
    ASSERT_TRUE(WaitFor([&] { return !admob->reklamAcikMi && admob->IsLoadedInterstitial(); }));
    // Puts the timer past the 60-second gap by hand. The counter is back at 0, so a refusal of the
    // next two requests can come only from the spacing of three.
    m.currentreklamsuresi = 61;
    // The log still holds the first advert's line, so later counts are compared with this one.
    const size_t shows = LogCount("Showing interstitial ad.");
    m.GecisReklamGoster();
    m.GecisReklamGoster();
    Step();
    EXPECT_EQ(LogCount("Showing interstitial ad."), shows);
    m.GecisReklamGoster();
    Step();
    EXPECT_EQ(LogCount("Showing interstitial ad."), shows + 1);
}

TEST_F(DispatchTest, TheFirstRequestAfterAConfigurationPassesBothTests) {
    Start(true, false, false, [](AppManager& a) { a.reklamFirmalariGecis = {"admob"}; });
    // Sets a spacing of 3 and a gap of 60 seconds, yet the very next request must show an advert.
    // Receiving a configuration therefore has to leave both the counter and the timer at values
    // that already pass.
    App().ReklamFirmaveYuzdeCek(
        R"({"com.sinkhole.game": {"firmaGecis": ["admob"], "reklamYuzdesi": 3, "reklamSuresi": 60}})");
    App().GecisReklamGoster();
    Step();
    Step();
    EXPECT_TRUE(Sdk().fullScreenShowing());
}

TEST_F(DispatchTest, NoInterstitialOverAnOpenFullScreenAdvert) {
    Start(true, true, false, [](AppManager& a) {
        a.reklamFirmalariGecis = {"admob"};
        a.reklamFirmalariOdullu = {"admob"};
    });
    // Puts a rewarded advert on screen first. The interstitial is loaded too, so only the open
    // advert can be the reason for refusing it.
    App().OdulluReklamGoster();
    ASSERT_TRUE(WaitFor([&] { return Sdk().fullScreenShowing(); }, 200));
    ASSERT_TRUE(admob->reklamAcikMi);
    const size_t shows = LogCount("Showing interstitial ad.");
    App().GecisReklamGoster();
    Step();
    EXPECT_EQ(LogCount("Showing interstitial ad."), shows);
    // The cover must not open for a request that is refused.
    EXPECT_FALSE(wait->activeSelf());
    EXPECT_EQ(App().reklamsayisi, 1) << "the request still counts";
}

TEST_F(DispatchTest, NoSdkInterstitialOverAnOpenHouseAdvert) {
    Start(true, false, false, [](AppManager& a) { a.reklamFirmalariGecis = {"admob"}; });
    // Set by hand, because the house network is not served in this test and cannot open an advert
    // itself.
    vornax->reklamAcikMi = true;  // a house interstitial on screen
    App().GecisReklamGoster();
    Step();
    EXPECT_FALSE(Sdk().fullScreenShowing());
    EXPECT_FALSE(wait->activeSelf());
    vornax->reklamAcikMi = false;
    // With the flag cleared, the same request goes through, which shows that the flag alone was
    // holding it back.
    App().GecisReklamGoster();
    Step();
    Step();
    EXPECT_TRUE(Sdk().fullScreenShowing());
}

TEST_F(DispatchTest, RewardedWalksOnlyTheSdkNetworkAndTellsThePlayerWhenNothingIsReady) {
    struct Case {
        const char* what;
        std::vector<std::string> order;
        bool ready;
        size_t messagesAsked;
        bool shown;
    };
    // messagesAsked is the number of "admob" entries met while nothing is loaded: the walk goes on
    // after a failure, so listing it twice gives 2. "vx" is never used for rewarded adverts, even
    // when it is the only name.
    const Case cases[] = {
        {"ready", {"admob"}, true, 0, true},
        {"vx is passed over", {"vx", "admob"}, true, 0, true},
        {"nothing ready, twice admob", {"admob", "admob"}, false, 2, false},
        {"empty order", {}, false, 0, false},
        {"only vx", {"vx"}, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false, c.ready, false, [&](AppManager& a) { a.reklamFirmalariOdullu = c.order; });
        const size_t loads = Loads("rewarded");
        App().OdulluReklamGoster();
        Step();
        Step();
        // Expected number of visits to the admob branch: 0 if the order lacks it, 1 if the advert
        // is ready because the walk ends there, and otherwise one for each entry.
        EXPECT_EQ(LogCount("zzz firma ==  admob  if"),
                  std::count(c.order.begin(), c.order.end(), "admob") > 0 ? (c.ready ? 1u : c.messagesAsked) : 0u);
        EXPECT_EQ(Sdk().fullScreenShowing(), c.shown);
        // One message at a time on screen, whatever the number of requests.
        EXPECT_EQ(LogCount("zzz AShowAdNotReadyMessage() "), c.messagesAsked > 0 ? 1u : 0u);
        if (!c.ready || !c.shown) {
            Settle();
            // When nothing was ready, at least one new load must have started, even for an empty
            // order.
            EXPECT_GE(Loads("rewarded"), loads + (c.ready ? 0 : 1));
        }
    }
}

TEST_F(DispatchTest, BannerGoesToTheFirstReadyNetworkAndHidesTheOther) {
    struct Case {
        const char* what;
        std::vector<std::string> order;
        bool sdkBanner;
        const char* shownLog;  // null: nothing shown
        bool houseShown;
    };
    // The last two expectations differ by network: the event that its banner sends, and whether
    // the house banner is the one shown. For an unknown name the event is null.
    const Case cases[] = {
        {"admob first", {"admob", "vx"}, true, wire::EventName(wire::Event::AdmobBannerShow).data(), false},
        {"vx first", {"vx", "admob"}, true, wire::EventName(wire::Event::VornaxBannerShown).data(), true},
        {"admob first but none loaded",
         {"admob", "vx"},
         false,
         wire::EventName(wire::Event::VornaxBannerShown).data(),
         true},
        {"unknown", {"iron"}, true, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.ClearFaults();
        Start(false, false, true, [&](AppManager& a) { a.reklamFirmalariBanner = c.order; });
        // The profile always fills banners, so the case without one is made by destroying the view
        // that was already loaded.
        if (!c.sdkBanner) admob->DestroyBannerView();
        ASSERT_EQ(admob->IsLoadedBanner(), c.sdkBanner);
        server.ClearRequests();
        App().BannerReklamGoster();
        Settle();
        std::vector<std::string> olaylar;
        for (const auto& e : server.Events()) olaylar.push_back(e.Field("olay"));
        auto sent = [&](const std::string& o) { return std::find(olaylar.begin(), olaylar.end(), o) != olaylar.end(); };
        if (c.shownLog) {
            // Expected for a banner from either network, although the text mentions only admbM.
            EXPECT_TRUE(Logged("xxx -- BannerReklamGoster admbM.IsLoadedBanner   "));
            EXPECT_TRUE(sent(c.shownLog));
        } else {
            EXPECT_FALSE(Logged("xxx -- BannerReklamGoster admbM.IsLoadedBanner   "));
        }
        if (c.houseShown) {
            EXPECT_TRUE(sent(wire::EventText(wire::Event::AdmobBannerHide))) << "the other network's banner is hidden";
        }
    }
}

TEST_F(DispatchTest, HidingExceptsTheNamedNetwork) {
    Start(false, false, false);
    struct Case {
        const char* istisna;
        bool vxHidden, admobHidden;
    };
    // The named network keeps its banner and the other is hidden. An empty name makes no
    // exception, so both are hidden.
    const Case cases[] = {{"admob", true, false}, {"vx", false, true}, {"", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.istisna);
        // The application runs on through all three cases and the log and events add up, so each
        // case compares with its own starting counts.
        const size_t vx = LogCount("xxx -- BannerReklamGizle istisnaFirma !=  vx    ");
        const size_t ad = LogCount("xxx -- BannerReklamGizle istisnaFirma !=  admob    ");
        const size_t vxSent = Sent(wire::EventText(wire::Event::VornaxBannerHide)),
                     adSent = Sent(wire::EventText(wire::Event::AdmobBannerHide));
        App().BannerReklamGizle(c.istisna);
        Settle();
        // The flag adds 1 when this network should have been hidden and 0 when it was the
        // exception.
        EXPECT_EQ(Sent(wire::EventText(wire::Event::VornaxBannerHide)), vxSent + c.vxHidden);
        EXPECT_EQ(Sent(wire::EventText(wire::Event::AdmobBannerHide)), adSent + c.admobHidden);
        EXPECT_EQ(LogCount("xxx -- BannerReklamGizle istisnaFirma !=  vx    "), vx + c.vxHidden);
        EXPECT_EQ(LogCount("xxx -- BannerReklamGizle istisnaFirma !=  admob    "), ad + c.admobHidden);
    }
}

TEST_F(DispatchTest, BandIsSizedFromTheBannerHeight) {
    Start(false, false, false);
    struct Case {
        float bannerpix;
        float boy;
    };
    // 1920 canvas units on a 2400-pixel screen: boy = 1920 * (max(pix, 110) / 2400 + 0.02).
    const Case cases[] = {{50, 126.4f}, {110, 126.4f}, {240, 230.4f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bannerpix);
        App().BantAyarla(c.bannerpix);
        EXPECT_NEAR(Rect(*bant).sizeDelta().y, c.boy, 0.05);
        // The body's top edge moves down by the height of the band, so the two do not overlap; its
        // right edge stays where it was.
        EXPECT_NEAR(Rect(*body).offsetMax().y, -c.boy, 0.05);
        EXPECT_NEAR(Rect(*body).offsetMax().x, 0, 1e-4);
    }
    EXPECT_TRUE(Logged("ScreenHeight2400"));
    // Removing the band must undo both changes, giving the body its full height back.
    App().BantKaldir();
    EXPECT_NEAR(Rect(*bant).sizeDelta().y, 0, 1e-4);
    EXPECT_NEAR(Rect(*body).offsetMax().y, 0, 1e-4);
}

TEST_F(DispatchTest, TheWaitCoverShowsForOnePointTwoSeconds) {
    Start(false, false, false);
    App().LoadingPanelAc();
    // The cover opens within the call, before any frame has run.
    EXPECT_TRUE(wait->activeSelf());
    // Checked at 1.1 and again at 1.3 seconds, leaving 0.1 on each side of the limit so that the
    // length of a frame does not decide the result.
    tw->Seconds(1.1);
    EXPECT_TRUE(wait->activeSelf());
    tw->Seconds(0.2);
    EXPECT_FALSE(wait->activeSelf());
}
