// Interstitial and rewarded adverts of the SDK network: shown and closed (reklamAcikMi held one
// more second after an interstitial, cleared at once after a rewarded advert), reloaded after a
// close and after a failed show, not shown over another full-screen advert, a second load
// destroying the advert still held, and the not-ready path.
#include <mutex>
#include <thread>

#include "AdmobFixture.h"
#include "wire/Events.h"

using admob_test::AdmobFixture;

namespace {

class FullScreenTest : public AdmobFixture {
protected:
    // Brings the run to a common starting point: app-open advert closed, banner up, interstitial
    // and rewarded loaded. The final Settle lets start-up requests finish, so load counts taken
    // afterwards are not disturbed by them.
    void Ready() {
        StartAndCloseAppOpen();
        ASSERT_TRUE(RunUntil([&] { return admob->IsLoadedInterstitial() && admob->IsLoadedRewarded(); })) << Dump();
        Settle();
    }
};

// The flag is sampled on both sides of the one-second hold: still set about 0.5 s after the close,
// cleared by about 1.5 s. The samples stay well away from the limit because time moves in frames
// of 0.05 s.
TEST_F(FullScreenTest, InterstitialCloseHoldsTheFlagOneSecondAndLoadsTheNextOne) {
    Ready();
    // The start-up load is already in this count, so the test compares against it instead of a
    // fixed number.
    const size_t loads = Loads("interstitial");
    // A value other than 0 is needed to make the reset on closing visible.
    app->reklamsayisi = 4;
    admob->ShowInterstitial();
    EXPECT_TRUE(admob->reklamAcikMi);
    ASSERT_TRUE(RunUntil([&] { return FullScreen() == "interstitial"; }));
    CloseFullScreen();
    EXPECT_EQ(app->reklamsayisi, 0) << "the gap counts from the end of the advert";
    RunFor(0.5);
    EXPECT_TRUE(admob->reklamAcikMi);
    RunFor(1.0);
    EXPECT_FALSE(admob->reklamAcikMi);
    Settle();
    EXPECT_EQ(Loads("interstitial"), loads + 1);
    EXPECT_TRUE(admob->IsLoadedInterstitial());
    for (const std::string& e :
         std::initializer_list<std::string>{wire::EventText(wire::Event::AdmobInterstitialRequest),
                                            wire::EventText(wire::Event::AdmobInterstitialOpened),
                                            wire::EventText(wire::Event::AdmobInterstitialImpression),
                                            wire::EventText(wire::Event::AdmobInterstitialPaid),
                                            wire::EventText(wire::Event::AdmobInterstitialClosed)})
        EXPECT_EQ(OlayCount(e), 1u) << e;
    EXPECT_TRUE(Logged("Interstitial ad full screen content closed."));
}

// With a banner present the close leaves it alone; without one it asks for one.
class InterstitialBannerTest : public FullScreenTest, public ::testing::WithParamInterface<bool> {};

// Only the banner slot differs between the two runs. With a banner the count of banner loads stays
// the same; after DestroyBannerView it rises by one. Both runs must end with a banner in the slot.
TEST_P(InterstitialBannerTest, CloseLoadsABannerOnlyWhenTheSlotIsEmpty) {
    const bool bannerPresent = GetParam();
    Ready();
    if (!bannerPresent) admob->DestroyBannerView();
    const size_t banners = Loads("banner");
    admob->ShowInterstitial();
    ASSERT_TRUE(RunUntil([&] { return FullScreen() == "interstitial"; }));
    CloseFullScreen();
    Settle();
    EXPECT_EQ(Loads("banner"), banners + (bannerPresent ? 0 : 1));
    EXPECT_TRUE(admob->IsLoadedBanner());
}

INSTANTIATE_TEST_SUITE_P(Banner, InterstitialBannerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "present" : "missing"; });

TEST_F(FullScreenTest, RewardedCloseClearsTheFlagAtOnceAndLoadsTheNextOne) {
    Ready();
    const size_t loads = Loads("rewarded");
    admob->ShowRewardedAd();
    ASSERT_TRUE(RunUntil([&] { return FullScreen() == "rewarded"; }));
    EXPECT_TRUE(admob->reklamAcikMi);
    // CloseFullScreen ends with one extra frame that delivers the closed event. No further time
    // passes before the next check, so a hold like the interstitial's would fail it.
    CloseFullScreen();
    EXPECT_FALSE(admob->reklamAcikMi);
    Settle();
    EXPECT_EQ(Loads("rewarded"), loads + 1);
    EXPECT_TRUE(admob->IsLoadedRewarded());
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobRewardedRequest)), 1u);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobRewardedOpened)), 1u);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobRewardedClosed)), 1u);
}

// The profile makes the SDK raise its events away from the main thread; the recorded thread ids
// show where the handlers really ran.
TEST_F(FullScreenTest, EventsArriveOnTheMainThreadEvenWhenTheSdkRaisesThemOnItsOwn) {
    Profile(R"({"device": {"offThreadEvents": true, "offThreadAppState": true}})");
    Ready();
    const auto main = std::this_thread::get_id();
    std::vector<std::thread::id> seen;
    // The lock is there for the failing case: if an event did arrive on another thread, the vector
    // would be written from there while the main thread is running.
    std::mutex m;
    auto note = [&] {
        std::lock_guard<std::mutex> lock(m);
        seen.push_back(std::this_thread::get_id());
    };
    // These handlers are added beside those already on the advert, so its normal handling goes on.
    // One opening and one closing make the two ids expected below.
    admob->rewardedAd->onFullScreenOpened += note;
    admob->rewardedAd->onFullScreenClosed += note;
    admob->ShowRewardedAd();
    ASSERT_TRUE(RunUntil([&] { return FullScreen() == "rewarded"; }));
    CloseFullScreen();
    RunFor(0.2);
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(seen.size(), 2u);
    for (auto id : seen) EXPECT_EQ(id, main);
    EXPECT_FALSE(admob->reklamAcikMi);
}

TEST_F(FullScreenTest, RewardWithoutAFacadeIsLostButTheNextAdvertStillLoads) {
    Ready();
    // Destroy is only a request, so a frame is run to carry it out before the advert is shown.
    world().Destroy(&ads->object());
    Step();
    const size_t loads = Loads("rewarded");
    admob->ShowRewardedAd();
    // The quick profile grants the reward after 1 s on screen, so 3 s of game time is ample. The
    // close must still clear the flag and load the next advert although nobody received the
    // reward.
    ASSERT_TRUE(RunUntil([&] { return Logged("Rewarded ad rewarded the user. Type: coins, amount: 10."); }, 3));
    EXPECT_TRUE(Logged("no AdsManager on an object tagged sceneObj; reward lost"));
    CloseFullScreen();
    Settle();
    EXPECT_EQ(Loads("rewarded"), loads + 1);
    EXPECT_FALSE(admob->reklamAcikMi);
}

// The counterpart of SecondLoadDestroysTheAdvertStillHeld: an advert that is held but not showing
// is replaced by a new load, whereas one on screen must survive it and no request may reach the
// server.
TEST_F(FullScreenTest, LoadRequestWhileTheAdvertIsOnScreenKeepsItThere) {
    Ready();
    admob->ShowRewardedAd();
    ASSERT_TRUE(RunUntil([&] { return FullScreen() == "rewarded"; }));
    // Counted once the advert is on screen, so both the indirect and the direct load request below
    // have to leave it unchanged. Only the close may add one.
    const size_t loads = Loads("rewarded");
    app->OdulluReklamGoster();  // the dispatch asks for a load after a show
    admob->LoadRewardedAd();
    RunFor(0.2);
    EXPECT_EQ(FullScreen(), "rewarded");
    EXPECT_EQ(Loads("rewarded"), loads);
    CloseFullScreen();
    EXPECT_FALSE(admob->reklamAcikMi);
    Settle();
    EXPECT_EQ(Loads("rewarded"), loads + 1) << "the close loads the next one";
}

// Tries two routes to an interstitial: the manager directly, then AppManager's dispatch with its
// counters set high. Neither may reach the SDK, which is why the request and the show-failed
// events must both stay at 0.
TEST_F(FullScreenTest, NoInterstitialOverAnotherFullScreenAdvert) {
    Ready();
    admob->ShowRewardedAd();
    ASSERT_TRUE(RunUntil([&] { return FullScreen() == "rewarded"; }));
    admob->ShowInterstitial();
    app->reklamsayisi = 100;
    app->currentreklamsuresi = 1000;
    app->GecisReklamGoster();
    RunFor(0.2);
    EXPECT_EQ(FullScreen(), "rewarded");
    EXPECT_TRUE(admob->IsLoadedInterstitial()) << "the ready interstitial waits for a later request";
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobInterstitialRequest)), 0u);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobInterstitialShowFailed)), 0u);
}

// A show the SDK refuses (here: asked directly while another advert is on screen) is reported,
// clears the flag so the run is not blocked, and loads the format again.
struct FailCase {
    // The format is also used as the test name suffix, so it may hold only characters that gtest
    // allows in names.
    const char* format;
    const char* logLine;
    // The three pointers are not owned. The text behind them must outlive the tests and end in a
    // null character, because it is later turned into std::string.
    const char* olay;
    // gtest finds this by argument-dependent lookup and prints the format instead of the raw bytes
    // of the struct.
    friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.format; }
};

class ShowFailureTest : public FullScreenTest, public ::testing::WithParamInterface<FailCase> {};

// Show is called on the advert object itself, because the manager's own methods would turn the
// request down before the SDK saw it. The advert used as the obstacle is always of another format,
// so its reload after closing does not count towards the format under test.
TEST_P(ShowFailureTest, FailedShowIsReportedAndReloaded) {
    const FailCase& c = GetParam();
    Ready();
    const std::string format = c.format;
    // Something else on screen: the rewarded advert, or the interstitial for the rewarded case.
    if (format == "rewarded") admob->ShowInterstitial();
    else admob->ShowRewardedAd();
    ASSERT_TRUE(RunUntil([&] { return sdk().fullScreenShowing(); }));
    const size_t loads = Loads(format);
    if (format == "interstitial") {
        admob->interstitialAd->Show();
    } else if (format == "rewarded") {
        admob->rewardedAd->Show([](const engine::AdReward&) {});
    } else {
        // The app-open advert of the start-up has been used, so the test waits until its successor
        // can be shown. Otherwise the failure could come from an advert that is not ready instead
        // of from the occupied screen.
        ASSERT_TRUE(RunUntil([&] { return admob->appOpenAd && admob->appOpenAd->CanShow(); }));
        admob->appOpenAd->Show();
    }
    ASSERT_TRUE(RunUntil([&] { return Logged(c.logLine); })) << Dump();
    EXPECT_EQ(OlayCount(c.olay), 1u);
    CloseFullScreen();
    // Outlasts the second for which a closed interstitial keeps the flag set; in the rewarded case
    // the obstacle is an interstitial.
    RunFor(1.5);
    EXPECT_FALSE(admob->reklamAcikMi) << "a failed show must not block the rest of the run";
    Settle();
    EXPECT_EQ(Loads(format), loads + 1) << Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ShowFailureTest,
    ::testing::Values(FailCase{"interstitial",
                               "Interstitial ad failed to open full screen content with error : Code: 4",
                               wire::EventName(wire::Event::AdmobInterstitialShowFailed).data()},
                      FailCase{"rewarded", "Rewarded ad failed to open full screen content with error : Code: 4",
                               wire::EventName(wire::Event::AdmobRewardedShowFailed).data()},
                      FailCase{"appOpen", "App open ad failed to open full screen content  with error : Code: 4",
                               wire::EventName(wire::Event::AdmobAppOpenShowFailed).data()}),
    [](const auto& info) { return std::string(info.param.format); });

// Ready cannot be used here: it waits for both formats to load, which a fill rate of 0 prevents.
TEST_F(FullScreenTest, NotReadyShowsAreReportedAndLoadOnce) {
    Profile(R"({"formats": {"interstitial": {"fillRate": 0}, "rewarded": {"fillRate": 0}}})");
    StartAndCloseAppOpen();
    Settle();
    EXPECT_TRUE(Logged("interstitial ad failed to load an ad with error : Code: 3"));
    EXPECT_TRUE(Logged("Rewarded ad failed to load an ad with error : Code: 3"));
    // Both counts include the failed start-up loads. Each show below may add exactly one request,
    // so a failed load must not start another by itself.
    const size_t gecis = Loads("interstitial"), odullu = Loads("rewarded");
    // Starts from a known value, so the check after ShowInterstitial proves that a show without an
    // advert does not leave the flag set.
    admob->reklamAcikMi = false;
    admob->ShowInterstitial();
    EXPECT_FALSE(admob->reklamAcikMi);
    admob->ShowRewardedAd();
    Settle();
    EXPECT_EQ(Loads("interstitial"), gecis + 1);
    EXPECT_EQ(Loads("rewarded"), odullu + 1);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobInterstitialNotReady)), 1u);
    // Two failures per format: the load at start-up and the one asked for by the show that found
    // nothing ready.
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobRewardedLoadFailed)), 2u);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobInterstitialLoadFailed)), 2u);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobRewardedNotReady)), 1u);
    EXPECT_TRUE(Logged("Interstitial ad is not ready yet."));
}

TEST_F(FullScreenTest, SecondLoadDestroysTheAdvertStillHeld) {
    Ready();
    // The extra references keep the old adverts alive after the manager lets go of them, so
    // destroyed() can still be asked. They also stop a new advert from getting the same address,
    // which keeps the last comparison meaningful.
    std::shared_ptr<engine::InterstitialAd> held = admob->interstitialAd;
    std::shared_ptr<engine::RewardedAd> heldRewarded = admob->rewardedAd;
    admob->LoadInterstitialAd();
    admob->LoadRewardedAd();
    EXPECT_TRUE(held->destroyed());
    EXPECT_TRUE(heldRewarded->destroyed());
    // No frame has run since the load call, so the slot must be emptied at once and not when the
    // new advert arrives.
    EXPECT_FALSE(admob->interstitialAd);
    ASSERT_TRUE(RunUntil([&] { return admob->IsLoadedInterstitial() && admob->IsLoadedRewarded(); }));
    EXPECT_NE(admob->interstitialAd, held);
}

}  // namespace
