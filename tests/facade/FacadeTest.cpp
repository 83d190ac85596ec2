// The facade AdsManager through the fixture scenes: a rewarded button with its advert marker
// asks for an advert and is unlocked (marker hidden, its own action run, the unlock stored)
// only when the SDK reports the reward, once, and only that button; a button without an
// active marker unlocks at once; a rewarded advert that cannot load shows the not-ready
// message. Also the store page, the forwarding calls and the house-advert click events.
#include "AdmobFixture.h"
#include "Codes/effects/Degiskenler.h"
#include "Codes/services/house/VornaxAdManager.h"
#include "engine/platform/Device.h"
#include "wire/Events.h"
#include "wire/Wire.h"

using admob_test::AdmobFixture;

namespace {

const char* kButton = "AnaCanvas/BodyPanel/OdulluButon";
const char* kOther = "AnaCanvas/BodyPanel/OdulluButon2";

class FacadeTest : public AdmobFixture {
protected:
    void Ready() {
        StartAndCloseAppOpen();
        ASSERT_TRUE(RunUntil([&] { return admob->IsLoadedRewarded(); })) << Dump();
        RunFor(1.1);  // the loading cover goes 1 s after the opening advert
        Settle();
        Watch();
    }
    // Counts the runs of each button's own action.
    void Watch() {
        for (const char* path : {kButton, kOther}) {
            auto* d = world().FindByPath(path)->GetComponent<Degiskenler>();
            int* counter = std::string(path) == kButton ? &actions : &otherActions;
            d->myEvent.AddListener([counter] { ++*counter; });
        }
    }
    engine::SceneObject* Marker(const char* path) { return world().FindByPath(path)->children().back(); }
    bool Unlocked(const char* path) {
        return world().prefs().GetInt(wire::Md5Hex(world().FindByPath(path)->name())) == 1;
    }
    bool Mark(const char* name) { return world().FindByPath(std::string("AnaCanvas/BodyPanel/") + name)->activeSelf(); }

    int actions = 0, otherActions = 0;
};

TEST_F(FacadeTest, WatchedAdvertUnlocksTheButtonThatAskedOnceOnTheRewardCallback) {
    Ready();
    ASSERT_TRUE(Click(kButton));
    ASSERT_TRUE(RunUntil([&] { return FullScreen() == "rewarded"; })) << Dump();
    EXPECT_EQ(ads->TiklananButon()->object().name(), "OdulluButon");
    EXPECT_EQ(actions, 0) << "nothing before the reward";
    ASSERT_TRUE(RunUntil([&] { return actions > 0; }, 3)) << Dump();
    EXPECT_EQ(FullScreen(), "rewarded") << "paid on the reward call-back, not on the close";
    EXPECT_FALSE(Marker(kButton)->activeSelf());
    EXPECT_TRUE(Mark("Acildi"));
    EXPECT_TRUE(Unlocked(kButton));
    EXPECT_TRUE(Logged("Rewarded ad rewarded the user. Type: coins, amount: 10."));
    CloseFullScreen();
    RunFor(0.5);
    ads->OdulluGecisIzlendi();  // a late second report pays nothing
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(otherActions, 0);
    EXPECT_TRUE(Marker(kOther)->activeSelf());
    EXPECT_FALSE(Mark("Acildi2"));
    EXPECT_FALSE(Unlocked(kOther));
    EXPECT_FALSE(admob->reklamAcikMi);

    // The unlocked button now runs its action at once, without an advert.
    const size_t shows = OlayCount(wire::EventText(wire::Event::AdmobRewardedRequest));
    ASSERT_TRUE(Click(kButton));
    EXPECT_EQ(actions, 2);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobRewardedRequest)), shows);
}

TEST_F(FacadeTest, AdvertClosedEarlyUnlocksNothingAndALaterAdvertPaysOnlyItsOwnButton) {
    Ready();
    ASSERT_TRUE(Click(kButton));
    ASSERT_TRUE(RunUntil([&] { return FullScreen() == "rewarded"; }));
    CloseFullScreen();  // at 0.5 s, before the reward at 1 s
    RunFor(1.5);
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(Marker(kButton)->activeSelf());
    EXPECT_FALSE(Unlocked(kButton));
    EXPECT_FALSE(ads->TiklananButon()) << "the button stopped waiting";
    EXPECT_FALSE(Logged("Rewarded ad rewarded the user."));

    ASSERT_TRUE(RunUntil([&] { return admob->IsLoadedRewarded(); }));
    ASSERT_TRUE(Click(kOther));
    ASSERT_TRUE(RunUntil([&] { return FullScreen() == "rewarded"; }));
    ASSERT_TRUE(RunUntil([&] { return otherActions > 0; }, 3)) << Dump();
    CloseFullScreen();
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(otherActions, 1);
    EXPECT_TRUE(Unlocked(kOther));
    EXPECT_FALSE(Unlocked(kButton));
}

TEST_F(FacadeTest, ADirectRewardedRequestUnlocksNoButtonThatAskedBefore) {
    Profile(R"({"formats": {"rewarded": {"fillRate": 0}}})");
    StartAndCloseAppOpen();
    RunFor(1.1);
    Settle();
    Watch();
    ASSERT_TRUE(Click(kButton));  // nothing ready: the button waits
    Settle();                     // the load that request started has failed
    Profile(R"({"formats": {"rewarded": {"fillRate": 1}}})");
    admob->LoadRewardedAd();
    ASSERT_TRUE(RunUntil([&] { return admob->IsLoadedRewarded(); }));
    ads->OdulluReklamGoster();  // a request without a button
    ASSERT_TRUE(RunUntil([&] { return FullScreen() == "rewarded"; }));
    RunFor(1.2);
    CloseFullScreen();
    EXPECT_EQ(actions, 0);
    EXPECT_FALSE(Unlocked(kButton));
}

struct MarkerCase {
    const char* what;
    std::function<void(engine::World&, engine::SceneObject& marker)> prepare;
    friend void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.what; }
};

class NoMarkerTest : public FacadeTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(NoMarkerTest, ButtonWithoutAnActiveMarkerUnlocksAtOnce) {
    Start();
    Step();
    Watch();
    app->acilisLoadingCanvas->SetActive(false);  // the cover would take the tap
    GetParam().prepare(world(), *Marker(kButton));
    Step();
    ASSERT_TRUE(Click(kButton));
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(Mark("Acildi"));
    EXPECT_TRUE(Unlocked(kButton));
    EXPECT_FALSE(ads->TiklananButon());
    EXPECT_FALSE(Logged("zzz OdulluReklamGoster()  if")) << "no advert asked for";
}

INSTANTIATE_TEST_SUITE_P(
    Markers, NoMarkerTest,
    ::testing::Values(MarkerCase{"inactive", [](engine::World&, engine::SceneObject& m) { m.SetActive(false); }},
                      MarkerCase{"missing", [](engine::World& w, engine::SceneObject& m) { w.DestroyImmediate(&m); }},
                      MarkerCase{"untagged", [](engine::World&, engine::SceneObject& m) { m.setTag("Untagged"); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(FacadeTest, RewardedAdvertFailingToLoadShowsTheMessageAndUnlocksNothing) {
    Profile(R"({"formats": {"rewarded": {"fillRate": 0}}})");
    StartAndCloseAppOpen();
    RunFor(1.1);
    Settle();
    Watch();
    const size_t loads = Loads("rewarded");
    ASSERT_TRUE(Click(kButton));
    EXPECT_TRUE(admob->isShowingMessage);
    ASSERT_TRUE(Click(kButton));  // a second tap during the message adds no message
    Settle();
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdNotReadyMessage)), 1u);
    EXPECT_EQ(Loads("rewarded"), loads + 2) << "each request starts a load";
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(Marker(kButton)->activeSelf());
    EXPECT_EQ(FullScreen(), "");
}

TEST_F(FacadeTest, ForwardingCallsReachTheDispatch) {
    Ready();
    app->reklamsayisi = 0;
    ads->GecisReklamGoster();
    EXPECT_EQ(app->reklamsayisi, 1);
    ads->BannerReklamGizle();
    EXPECT_FALSE(admob->isBannerShow);
    ads->BantAyarla(50);
    auto* bant = engine::AsRectTransform(&app->bantPanel->transform());
    EXPECT_NEAR(bant->sizeDelta().y, 1920 * (110.0f / 1920 + 0.02f), 0.01f);
    EXPECT_EQ(ads->ObjeBul4("SceneObj"), &ads->object());
    EXPECT_EQ(ads->ObjeBul4("BodyPanel"), nullptr) << "roots only";
}

TEST_F(FacadeTest, RateUsOpensTheStorePage) {
    std::vector<std::string> opened;
    world().device().SetLauncher([&](const std::vector<std::string>& argv) {
        opened.push_back(argv.back());
        return true;
    });
    Start();
    Step();
    ads->RateUs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], server.BaseUrl() + "/store/com.sinkhole.game");
}

TEST_F(FacadeTest, HouseAdvertClicksReportTwoEventsBeforeOpening) {
    std::vector<std::string> opened;
    world().device().SetLauncher([&](const std::vector<std::string>& argv) {
        opened.push_back(argv.back());
        return true;
    });
    // No start-up app-open advert: it would hold game time while up, and the click below is
    // scheduled in game time.
    Profile(R"({"formats": {"appOpen": {"fillRate": 0}}})");
    Start();
    engine::SceneObject* appObj = world().FindWithTag("appObj");
    auto& vx = appObj->AddComponent<VornaxAdManager>();
    ASSERT_TRUE(RunUntil([&] { return vx.IsLoadedBanner(); })) << Dump();
    Settle();
    ads->VornaxAdsBannerUrlAc();
    ads->InvokeVornaxAdsGecisUrlAc(0.5f);
    RunFor(0.3);
    // Game time stands still while the banner's sends are answered: settling runs frames, and
    // the interstitial click is due 0.2 s of game time later.
    world().time().HoldPause();
    auto olay = Olaylar();
    world().time().ReleasePause();
    EXPECT_EQ(std::count(olay.begin(), olay.end(), wire::EventText(wire::Event::VornaxBannerClicked)), 1);
    EXPECT_EQ(std::count(olay.begin(), olay.end(), "Vornax Banner Tik. " + vx.ActiveBannerName()), 1);
    EXPECT_FALSE(vx.ActiveBannerName().empty());
    EXPECT_EQ(std::count(olay.begin(), olay.end(), wire::EventText(wire::Event::VornaxInterstitialClicked)), 0)
        << "scheduled for later";
    RunFor(0.4);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::VornaxInterstitialClicked)), 1u);
    ads->VornaxAdsVideoGecisUrlAc();
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::VornaxVideoClicked)), 1u);
    EXPECT_EQ(OlayCount("Vornax Banner Tik. " + vx.ActiveBannerName()), 1u);
    EXPECT_FALSE(opened.empty()) << "the banner's click-through address was opened";
}

}  // namespace
