// The SDK network's banner: loaded into the band, hidden and shown (the band given back and
// taken again), failing (slot handed back, band restored), still loading, and replaced across
// scene loads with never more than one SDK banner alive.
#include <chrono>

#include "AdmobFixture.h"
#include "engine/ui/RectTransform.h"
#include "wire/Events.h"

using admob_test::AdmobFixture;

namespace {

class BannerTest : public AdmobFixture {
protected:
    engine::RectTransform& Rect(engine::Ref<engine::SceneObject>& o) {
        return *engine::AsRectTransform(&o->transform());
    }
    float BandHeight() { return Rect(app->bantPanel).sizeDelta().y; }
    float BodyTop() { return Rect(app->bodypanel).offsetMax().y; }
    // The band the loaded banner needs on the current scene's canvas.
    float ExpectedBand() {
        float canvasH = Rect(app->anacanvas).rect().height;
        float h = std::max(110.0f, admob->bannerAd->GetHeightInPixels());
        return canvasH * (h / static_cast<float>(world().screenHeight()) + 0.02f);
    }
    void ExpectBand() {
        ASSERT_TRUE(admob->bannerAd && admob->bannerAd->loaded());
        EXPECT_NEAR(BandHeight(), ExpectedBand(), 0.01f);
        EXPECT_NEAR(BodyTop(), -ExpectedBand(), 0.01f);
    }
    void ExpectNoBand() {
        EXPECT_EQ(BandHeight(), 0.0f);
        EXPECT_EQ(BodyTop(), 0.0f);
    }
    // A return to the foreground without a usable app-open advert brings a fresh banner.
    void ForegroundWithoutAppOpen() {
        world().clock().Advance(std::chrono::hours(5));
        world().RaiseAppState(0);
        RunFor(0.2);
        world().RaiseAppState(1);
        RunFor(0.3);
        ASSERT_TRUE(RunUntil([&] { return admob->bannerAd && admob->bannerAd->loaded(); })) << Dump();
        Settle();
    }
};

TEST_F(BannerTest, LoadedBannerIsShownInTheBandOfTheScene) {
    StartAndCloseAppOpen();
    Settle();
    EXPECT_TRUE(admob->isBannerShow);
    EXPECT_TRUE(admob->IsLoadedBanner());
    EXPECT_TRUE(admob->bannerAd->visible());
    EXPECT_EQ(BannerObjects(), 1);
    ExpectBand();
    EXPECT_TRUE(Logged("Banner view loaded an ad with response : Response ID: r-banner-"));
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobBannerLoaded)), 1u);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobBannerImpression)), 1u);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobBannerPaid)), 1u);
}

TEST_F(BannerTest, HidingGivesTheBandBackAndShowingTakesItAgain) {
    StartAndCloseAppOpen();
    Settle();
    app->BannerReklamGizle("");
    EXPECT_FALSE(admob->isBannerShow);
    EXPECT_FALSE(admob->bannerAd->visible());
    ExpectNoBand();
    admob->HideBanner();  // already hidden: only its event
    EXPECT_EQ(LogCount("Hiding banner view."), 1u);

    app->BannerReklamGoster();
    EXPECT_TRUE(admob->isBannerShow);
    EXPECT_TRUE(admob->bannerAd->visible());
    ExpectBand();
    admob->ShowBanner();  // already visible: only its event
    EXPECT_EQ(LogCount("Showing banner view."), 1u);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobBannerHide)), 2u);
    EXPECT_GE(OlayCount(wire::EventText(wire::Event::AdmobBannerShow)), 2u);
}

TEST_F(BannerTest, FailedLoadHandsTheSlotBackAndRestoresTheBand) {
    StartAndCloseAppOpen();
    Settle();
    Profile(R"({"formats": {"banner": {"fillRate": 0}}})");
    admob->LoadBannerAd();
    EXPECT_TRUE(Logged("Destroying banner view.")) << "the old banner goes first";
    ASSERT_TRUE(RunUntil([&] { return Logged("Banner view failed to load an ad with error : Code: 3"); })) << Dump();
    Settle();
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobBannerDestroyed)), 2u)
        << "the replaced banner, then the failed one";
    EXPECT_FALSE(admob->IsLoadedBanner());
    EXPECT_TRUE(admob->isBannerShow) << "destroying does not touch the visibility flag";
    EXPECT_EQ(BannerObjects(), 0);
    ExpectNoBand();
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobBannerLoadFailed)), 1u);
    EXPECT_EQ(Loads("banner"), 2u) << "no retry";
}

TEST_F(BannerTest, BannerStillLoadingCountsAsPresent) {
    StartAndCloseAppOpen();
    Settle();
    Profile(R"({"formats": {"banner": {"latencyMs": 300}}})");
    admob->LoadBannerAd();
    EXPECT_TRUE(admob->IsLoadedBanner());
    EXPECT_FALSE(admob->bannerAd->loaded());
    ASSERT_TRUE(RunUntilReal([&] { return admob->bannerAd->loaded(); }, 5));
    EXPECT_EQ(BannerObjects(), 1);
}

TEST_F(BannerTest, ReplacedAcrossTwoSceneLoadsLeavesOneBannerInTheCurrentSceneBand) {
    StartAndCloseAppOpen();
    Settle();
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        LoadLevel();
        Step();  // the new facade's first frame points AppManager at this scene
        EXPECT_EQ(app->bodypanel->scene(), &world().activeScene());
        ExpectBand();  // the banner that stayed up gets its band in the new scene
        ForegroundWithoutAppOpen();
        EXPECT_EQ(BannerObjects(), 1) << Dump();
        ExpectBand();
    }
    // The first banner, then one replacement per foreground return without an app-open advert.
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobBannerInitialize)), 3u);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobBannerDestroyed)), 2u);
}

}  // namespace
