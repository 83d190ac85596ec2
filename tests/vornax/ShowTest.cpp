// Showing house adverts: banner rotation by refresh counts (in order and random), the image and
// video interstitials with the game paused and restored, the video's close control after three
// seconds of real time, click-throughs through the facade, the dispatch serving "vx", and the
// views' size table.
#include <gtest/gtest.h>

#include <set>

#include "Codes/level/CountdownTimer.h"
#include "Codes/services/house/VornaxGecisImage.h"
#include "Codes/services/house/VornaxReklamButonu.h"
#include "VornaxFixture.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "wire/Events.h"

namespace {

using vornaxtest::VornaxFixture;

// Drives adverts onto the scene and checks what the player would notice: visible objects, the time
// scale, opened addresses and reported events. Doc and Banners build the country document, and
// Start serves it, builds the scene and waits until the banner list is loaded and a video is
// stored. The tests then act through the manager, the dispatch or the facade. Both interstitial
// formats share the open flag, the time scale and the banner's visibility, so a show has to be
// matched by its close before normal play goes on. The size table at the end works without the
// server.
std::string Doc(const std::string& banners) {
    const std::string b = "http://127.0.0.1:8765";
    return R"({"com.sinkhole.game": {)" + banners + R"(,
      "gecisImg": [")" +
           b + R"(/media/gecis/gecis_spring.png", ")" + b + R"(/media/gecis/gecis_summer.png"],
      "gecisUrl": [")" +
           b + R"(/click/spring.html", "file:///etc/passwd"],
      "gecisRefreshSayisi": [2, 1],
      "videoGecisSrc": [")" +
           b + R"(/media/video/summer.mp4", ")" + b + R"(/media/video/spring.mp4"],
      "videoGecisUrl": [")" +
           b + R"(/click/summer.html", ")" + b + R"(/click/spring.html"],
      "videoGecisRefreshSayisi": [1, 1]}})";
}

// Gives the banner members without a closing comma, since Doc adds it. The refresh text is pasted
// in as it stands and must be a JSON array of three numbers, because a list whose arrays differ in
// length is refused.
std::string Banners(int random, const std::string& refresh) {
    const std::string b = "http://127.0.0.1:8765/media/banner/";
    return R"("bannerImg": [")" + b + R"(banner_spring.png", ")" + b + R"(banner_summer.png", ")" + b +
           R"(banner_autumn.png"], "bannerUrl": ["http://127.0.0.1:8765/click/spring.html", "http://127.0.0.1:8765/click/summer.html",
           "http://127.0.0.1:8765/click/autumn.html"], "bannerRefreshSecond": )" +
           refresh + R"(, "bannerRandom": )" + std::to_string(random);
}

class Showing : public VornaxFixture {
protected:
    void Start(int bannerRandom = 0, const std::string& refresh = "[2, 5, 3]") {
        // The document has to be in place before Build, since start-up fetches it.
        Serve("/vornaxAdTR.txt", Doc(Banners(bannerRandom, refresh)));
        Build();
        Settle();
        ASSERT_TRUE(vx->IsLoadedBanner());
        ASSERT_TRUE(VideoStored());
    }
    // Index after each banner tick, for n ticks (refresh values above 0: every tick changes
    // the count or the banner).
    std::vector<int> Ticks(int n) {
        std::vector<int> seen;
        // The starting values are taken first, so the state before the call is not counted as a
        // tick.
        int lastTime = vx->bannerTime, lastIndex = vx->aktifBannerIndex;
        // The frame bound ends the loop when the rotation stands still; the result is then shorter
        // than n and the caller's comparison fails.
        for (int i = 0; i < 100000 && static_cast<int>(seen.size()) < n; ++i) {
            tw->Frames(1);
            // Frames between two ticks change neither value and are skipped. Both are compared
            // because a tick may raise the count or switch the banner.
            if (vx->bannerTime == lastTime && vx->aktifBannerIndex == lastIndex) continue;
            seen.push_back(vx->aktifBannerIndex);
            lastTime = vx->bannerTime;
            lastIndex = vx->aktifBannerIndex;
        }
        return seen;
    }
};

TEST_F(Showing, BannerRotatesByItsRefreshCountsInListOrder) {
    Start();
    // Sets the first banner explicitly, so the expected sequence does not depend on where start-up
    // left the index.
    vx->aktifBannerIndex = 0;
    vx->ShowBanner();
    EXPECT_TRUE(bannerImg->activeSelf());
    EXPECT_TRUE(bannerMark->activeSelf());
    EXPECT_EQ(Shown(bannerImg.get())->name(), "banner_spring.png");
    // 2, 5, 3: banner 0 stays for 3 ticks, banner 1 for 6, banner 2 for 4, then banner 0.
    EXPECT_EQ(Ticks(13), (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 0}));
    // One round takes 3 + 6 + 4 = 13 ticks, so the last tick has just brought the first banner
    // back.
    EXPECT_EQ(Shown(bannerImg.get())->name(), "banner_spring.png");
    Settle();
    // Request and shown are reported once per ShowBanner call; the rotation adds only the events
    // that name a picture.
    EXPECT_EQ(EventCount(wire::EventText(wire::Event::VornaxBannerRequest)), 1u);
    EXPECT_EQ(EventCount(wire::EventText(wire::Event::VornaxBannerShown)), 1u);
    // Spring counts twice, once for the call to ShowBanner and once for its return at tick 13.
    EXPECT_EQ(EventCount("Vornax Banner Gost. banner_spring.png"), 2u);
    EXPECT_EQ(EventCount("Vornax Banner Gost. banner_summer.png"), 1u);
    EXPECT_EQ(EventCount("Vornax Banner Gost. banner_autumn.png"), 1u);
}

TEST_F(Showing, ShowBannerRestartsTheCountAndPausedTimeStopsTheRotation) {
    Start();
    vx->aktifBannerIndex = 1;
    vx->ShowBanner();
    EXPECT_EQ(Ticks(4), (std::vector<int>{1, 1, 1, 1}));
    vx->ShowBanner();  // back to 0 ticks on the same banner
    EXPECT_EQ(vx->aktifBannerIndex, 1);
    // Banner 1 has refresh count 5, so after a restart it stays for five ticks and gives way at
    // the sixth. Had the count run on from the four ticks before, the change would have come at
    // the second.
    EXPECT_EQ(Ticks(6), (std::vector<int>{1, 1, 1, 1, 1, 2}));
    world().time().setTimeScale(0);
    const int time = vx->bannerTime;
    // Frames keep running for ten seconds, but at time scale 0 neither the count nor the banner
    // may move.
    tw->Seconds(10);
    EXPECT_EQ(vx->bannerTime, time);
    EXPECT_EQ(vx->aktifBannerIndex, 2);
}

TEST_F(Showing, RandomBannersStayInRangeAndAllComeUp) {
    // A refresh count of n keeps a banner for n + 1 ticks, so 0 allows a new draw at each tick.
    // Ticks cannot be used here, since drawing the same banner again may change neither value it
    // watches.
    Start(1, "[0, 0, 0]");
    std::set<int> seen;
    for (int i = 0; i < 40; ++i) {
        tw->Seconds(1);
        ASSERT_GE(vx->aktifBannerIndex, 0);
        ASSERT_LT(vx->aktifBannerIndex, 3);
        seen.insert(vx->aktifBannerIndex);
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
}

TEST_F(Showing, BannerWithoutAListAsksForItAgainAndHideAlwaysReports) {
    server.SetFault("/vornaxAdTR.txt", services::Fault{0, 503});
    // The last value limits this fault to three requests, which the three start-up routines use
    // up. The fourth request, made by ShowBanner, is answered normally.
    server.SetFault("/vornaxAd.txt", services::Fault{0, 503, false, false, false, 3});
    Build();
    Settle();
    ASSERT_FALSE(vx->IsLoadedBanner());
    // Hiding reports its event even though no banner was loaded or visible.
    vx->HideBanner();
    vx->ShowBanner();
    // The call only starts a fetch; the banner does not appear within it.
    EXPECT_FALSE(bannerImg->activeSelf());
    Settle();
    EXPECT_EQ(EventCount(wire::EventText(wire::Event::VornaxBannerNotLoaded)), 1u);
    EXPECT_EQ(EventCount(wire::EventText(wire::Event::VornaxBannerHide)), 1u);
    EXPECT_EQ(Requests("/vornaxAd.txt"), 4u);
    EXPECT_EQ(vx->AdBannerTexturesName.size(), 3u) << "the fetch started by the show filled the list";
}

TEST_F(Showing, VideoInterstitialPausesGameTimeUntilItCloses) {
    Start();
    // Things that run on game time: a level countdown, a falling body and a scheduled routine.
    auto timerObj = world().CreateObject("Timer");
    auto& timer = timerObj->AddComponent<CountdownTimer>();
    auto body = world().CreateObject("Box");
    body->transform().setPosition({0, 10, 0});
    body->AddComponent<engine::BoxCollider>();
    body->AddComponent<engine::RigidBody>();
    // Lets the countdown and the body start moving before their values are recorded.
    tw->Frames(2);
    vx->ShowBanner();
    const float timeLeft = timer.kalanSure;
    const float height = body->transform().position().y;
    const double gameTime = world().time().time();

    // With "vx" as the only entry, the dispatch has no other network to turn to.
    app->reklamFirmalariGecis = {"vx"};
    app->reklamyuzdesi = 1;
    app->reklamsuresi = 0;
    // Drops earlier log lines, so the single digits collected further down can only come from this
    // show.
    world().log().ClearLines();
    app->GecisReklamGoster();  // the dispatch hands the interstitial to the house network

    EXPECT_TRUE(vx->reklamAcikMi);
    EXPECT_EQ(world().time().timeScale(), 0.0f);
    EXPECT_TRUE(videoCanvas->activeSelf());
    EXPECT_FALSE(bannerImg->activeSelf()) << "banners are hidden";
    EXPECT_FALSE(vx->IsInterstitialOpen()) << "only the video is open";
    EXPECT_EQ(vx->gecisReklamSayisi, 1);
    EXPECT_FALSE(exitBtn->activeSelf());

    // 2.9 s is just short of the three seconds and the 0.2 s added below makes 3.1 s, so the
    // control must appear between the two checks.
    tw->Seconds(2.9);
    EXPECT_FALSE(exitBtn->activeSelf()) << "the close control waits 3 s of real time";
    EXPECT_TRUE(player->isPlaying());
    EXPECT_GT(player->frame(), 20) << "the video plays on real time";
    EXPECT_FALSE(target->image().rgba.empty());
    tw->Seconds(0.2);
    EXPECT_TRUE(exitBtn->activeSelf());
    std::vector<std::string> countdown;
    // The countdown writes each number as a line of its own, so a line of exactly one digit is
    // taken as one of its steps.
    for (const auto& line : world().log().Lines())
        if (line.text.size() == 1 && std::isdigit(static_cast<unsigned char>(line.text[0])))
            countdown.push_back(line.text);
    EXPECT_EQ(countdown, (std::vector<std::string>{"3", "2", "1", "0"}));
    // Exact comparison is right here: at time scale 0 nothing may have advanced, not even by one
    // step.
    EXPECT_EQ(timer.kalanSure, timeLeft);
    EXPECT_EQ(body->transform().position().y, height);
    EXPECT_EQ(world().time().time(), gameTime);
    // The screen is kept awake while the video is open and goes back to the system setting on
    // close.
    EXPECT_EQ(world().device().GetScreenSleep(), engine::ScreenSleep::NeverSleep);

    // The close control calls the facade of the current scene.
    auto& close = exitBtn->AddComponent<VornaxReklamButonu>();
    // The button finds its action by this name, so the string has to match the facade's method.
    close.islem = "VornaxVideoGecisReklamKapat";
    close.Tikla();
    EXPECT_FALSE(vx->reklamAcikMi);
    EXPECT_EQ(world().time().timeScale(), 1.0f);
    EXPECT_FALSE(videoCanvas->activeSelf());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(target->image().rgba.empty()) << "the next video must not open on this one's last frame";
    EXPECT_EQ(world().device().GetScreenSleep(), engine::ScreenSleep::System);
    EXPECT_TRUE(bannerImg->activeSelf()) << "the banner comes back";
    // One second at normal speed shows that the countdown and the fall go on from where they
    // stopped.
    tw->Seconds(1);
    EXPECT_LT(timer.kalanSure, timeLeft);
    EXPECT_LT(body->transform().position().y, height);

    // The shown file goes and the next one of the list (entry 0) is stored.
    Settle();
    // The list is summer, spring. The video just shown was spring, entry 1, so the next one wraps
    // round to entry 0.
    EXPECT_EQ(vx->aktifVideoGecisIndex, 0);
    EXPECT_TRUE(VideoStored());
    EXPECT_EQ(EventCount(wire::EventText(wire::Event::VornaxVideoShown)), 1u);
    EXPECT_EQ(EventCount("Vornax VideoGecis Gost. spring.mp4"), 1u);
    EXPECT_EQ(EventCount(wire::EventText(wire::Event::VornaxVideoClosed)), 1u);
}

TEST_F(Showing, VideoPicturesOfTheStoredFileReachTheCanvasTexture) {
    Start();
    // The player writes into the same texture object that the raw image displays; with two
    // separate textures the canvas would stay without a picture.
    EXPECT_EQ(player->targetTexture, target);
    EXPECT_EQ(Shown(videoImg.get()), target.get());
    vx->ShowVideoInterstitial();
    tw->Seconds(0.5);
    engine::Color c = target->GetPixel(target->width() / 2, target->height() / 2);
    // spring.mp4 opens red (220, 30, 30).
    EXPECT_NEAR(c.r * 255, 220, 12);
    EXPECT_NEAR(c.g * 255, 30, 12);
    EXPECT_NEAR(c.b * 255, 30, 12);
    // Together with the first half second this reaches 1.5 s, which lies in the green part.
    tw->Seconds(1);
    c = target->GetPixel(target->width() / 2, target->height() / 2);
    EXPECT_NEAR(c.g * 255, 200, 12);  // then green
}

TEST_F(Showing, ClosingRestoresFullSpeedEvenWhenItWasPausedBefore) {
    Start();
    world().time().setTimeScale(0);
    vx->ShowVideoInterstitial();
    // Closing sets the scale to 1 outright and does not put back the 0 it found at the show. The
    // image format below follows the same rule.
    vx->CloseVideoInterstitial();
    EXPECT_EQ(world().time().timeScale(), 1.0f);
    world().time().setTimeScale(0);
    vx->ShowInterstitial();
    vx->CloseInterstitial();
    EXPECT_EQ(world().time().timeScale(), 1.0f);
}

TEST_F(Showing, NoStoredVideoStartsALoadAndDoesNotPause) {
    Start();
    // The file is removed behind the manager's back, so the show has to look at the storage itself
    // and cannot rely on having loaded a video earlier.
    std::filesystem::remove(world().files().Root() + "/adVideo.mp4");
    vx->ShowVideoInterstitial();
    EXPECT_FALSE(vx->reklamAcikMi);
    EXPECT_EQ(world().time().timeScale(), 1.0f);
    EXPECT_FALSE(videoCanvas->activeSelf());
    Settle();
    EXPECT_TRUE(VideoStored());
}

TEST_F(Showing, WithoutItsCanvasNoInterstitialPausesTheGame) {
    Start();
    // Both canvases go, because the video and the image interstitial each have their own.
    world().DestroyImmediate(videoCanvas.get());
    world().DestroyImmediate(adsCanvas.get());
    vx->ShowVideoInterstitial();
    vx->ShowInterstitial();
    EXPECT_FALSE(vx->reklamAcikMi);
    EXPECT_EQ(world().time().timeScale(), 1.0f);
    // A show that could not open must not count, or it would use up a refresh of the current
    // image.
    EXPECT_EQ(vx->gecisReklamSayisi, 0);
}

TEST_F(Showing, ImageInterstitialsFollowTheirRefreshCountsAndVideosCount) {
    Start();
    std::vector<int> shown;
    for (int i = 0; i < 6; ++i) {
        vx->ShowInterstitial();
        EXPECT_TRUE(vx->IsInterstitialOpen());
        EXPECT_EQ(world().time().timeScale(), 0.0f);
        shown.push_back(vx->aktifGecisIndex);
        // Comparing the texture by address proves that the view shows the very image stored for
        // the active index.
        EXPECT_EQ(Shown(gecisImg.get()), vx->AdGecisTextures[vx->aktifGecisIndex].get());
        vx->CloseInterstitial();
        EXPECT_FALSE(vx->IsInterstitialOpen());
        EXPECT_FALSE(vx->reklamAcikMi);
    }
    // The refresh counts are 2 and 1: image 0 stays for two shows, image 1 for one, then the round
    // repeats. Unlike the banner ticks, a count of n here means n shows, not n + 1.
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 0, 0, 1}));
    // A video between two image shows counts for the image: 0 is shown once more, then 1.
    vx->ShowInterstitial();
    vx->CloseInterstitial();
    vx->ShowVideoInterstitial();
    vx->CloseVideoInterstitial();
    vx->ShowInterstitial();
    // The seventh show was image 0 with one of its two shows used. The video used the second, so
    // this show moves on to image 1.
    EXPECT_EQ(vx->aktifGecisIndex, 1);
    vx->CloseInterstitial();
    Settle();
    // Six shows in the loop and two around the video make 8; the video does not add to this event.
    EXPECT_EQ(EventCount(wire::EventText(wire::Event::VornaxInterstitialShown)), 8u);
    // Spring is image 0, shown four times in the loop and once after it.
    EXPECT_EQ(EventCount("Vornax Gecis Gost. gecis_spring.png"), 5u);
    EXPECT_EQ(EventCount(wire::EventText(wire::Event::VornaxInterstitialClosed)), 8u);
}

TEST_F(Showing, ClickThroughsOpenOnlyWebAddressesAfterTheirEvents) {
    Start();
    vx->aktifBannerIndex = 2;
    facade->VornaxAdsBannerUrlAc();
    // The video has to be on show for its click: the facade opens the address that belongs to the
    // stored file, here spring.
    vx->ShowVideoInterstitial();
    facade->VornaxAdsVideoGecisUrlAc();
    vx->CloseVideoInterstitial();
    vx->aktifGecisIndex = 1;  // its address is a script, not a web page
    facade->VornaxAdsGecisUrlAc();
    // Only two of the three clicks leave the app, in click order; the file address of image 1 is
    // not handed to the device.
    EXPECT_EQ(world().device().OpenedUrls(),
              (std::vector<std::string>{Url("/click/autumn.html"), Url("/click/spring.html")}));
    Settle();
    EXPECT_EQ(EventCount("Vornax Banner Tik. banner_autumn.png"), 1u);
    EXPECT_EQ(EventCount(wire::EventText(wire::Event::VornaxVideoClicked)), 1u);
    EXPECT_EQ(EventCount("Vornax Gecis Tik. spring.mp4"), 1u);
    // The click on the address that was not opened is still reported.
    EXPECT_EQ(EventCount("Vornax Gecis Tik. gecis_summer.png"), 1u);
}

TEST_F(Showing, ClickThroughPagesAreServed) {
    for (const char* page : {"/click/spring.html", "/click/summer.html", "/click/autumn.html"}) {
        // Reads the pages straight from the service folder, so a missing file is found without
        // going through the server.
        std::ifstream in(services + page);
        EXPECT_TRUE(in.good()) << page;
    }
}

TEST(VornaxViews, AdvertKeepsItsRatioOnEveryScreen) {
    struct Case {
        int w, h;
        engine::Vec2 own, first, second;
    };
    // The advert keeps 9:16 inside the screen. At 1080 x 2400 the width is the limit and 1080 * 16
    // / 9 gives 1920, leaving 480 free; at 1600 x 1200 the height is the limit and 1200 * 9 / 16
    // gives 675.
    const Case cases[] = {
        {1080, 1920, {1080, 1920}, {108, 108}, {108, 54}},
        {1080, 2400, {1080, 1920}, {108, 108}, {108, 54}},
        {1600, 1200, {675, 1200}, {72, 72}, {72, 36}},
    };
    testing_support::TestWorld tw;
    // Returns a plain pointer that outlives the local handle, because the object stays in the
    // world. A null parent makes a root object.
    auto make = [&](const std::string& name, engine::SceneObject* parent) {
        auto o = tw->CreateObject(name, parent ? &parent->transform() : nullptr);
        return &static_cast<engine::RectTransform&>(o->ReplaceTransform(std::make_unique<engine::RectTransform>()));
    };
    auto* img = make("GecisImg", nullptr);
    auto* first = make("Kapat", &img->object());
    auto* second = make("Isaret", &img->object());
    img->object().AddComponent<VornaxGecisImage>();
    for (const auto& c : cases) {
        tw->SetScreenSize(c.w, c.h);
        // The view adapts its size while frames run, so one frame is needed between the new screen
        // size and the checks.
        tw.Frames(1);
        EXPECT_NEAR(img->size().x, c.own.x, 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(img->size().y, c.own.y, 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(first->size().x, c.first.x, 0.01);
        EXPECT_NEAR(first->size().y, c.first.y, 0.01);
        EXPECT_NEAR(second->size().x, c.second.x, 0.01);
        EXPECT_NEAR(second->size().y, c.second.y, 0.01);
    }
}

}  // namespace

TEST_F(Showing, AHouseInterstitialTakesTheBannerDownUntilItCloses) {
    // The dispatch hears of both formats through the network seam: the banner goes when the
    // advert takes the screen and comes back when it closes; the gap to the next full-screen
    // advert counts from the close.
    struct Case {
        const char* what;
        void (VornaxAdManager::*show)();
        void (VornaxAdManager::*close)();
    };
    const Case cases[] = {
        {"image", &VornaxAdManager::ShowInterstitial, &VornaxAdManager::CloseInterstitial},
        {"video", &VornaxAdManager::ShowVideoInterstitial, &VornaxAdManager::CloseVideoInterstitial},
    };
    Start();
    app->reklamFirmalariBanner = {"vx"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->BannerReklamGoster();
        ASSERT_TRUE(bannerImg->activeSelf());
        (vx->*c.show)();
        ASSERT_TRUE(vx->reklamAcikMi);
        EXPECT_FALSE(bannerImg->activeSelf()) << "no banner over a full-screen advert";
        // Values other than zero are set while the advert is open, so the zeros checked after the
        // close can only come from the close itself.
        app->reklamsayisi = 5;
        app->currentreklamsuresi = 40;
        (vx->*c.close)();
        EXPECT_TRUE(bannerImg->activeSelf()) << "the banner is back after the close";
        EXPECT_EQ(app->reklamsayisi, 0);
        EXPECT_EQ(app->currentreklamsuresi, 0.0f);
    }
    // A close without a show (a scene's own binding) leaves the banners as they are.
    vx->HideBanner();
    vx->CloseInterstitial();
    EXPECT_FALSE(bannerImg->activeSelf());
}
