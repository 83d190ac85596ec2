// The four formats end to end: load requests over loopback HTTP, event order on show, click and
// close, load and show failures, rewards against the watched time, destroyed adverts, app-state
// and executor threads, initialisation from the device profile.
#include <atomic>
#include <optional>

#include <mutex>
#include <thread>
#include "AdsFixture.h"

#include <httplib.h>

#include "engine/core/World.h"
#include "engine/ui/Graphic.h"
#include "server/RequestGuard.h"

namespace ads_test {
namespace {

using engine::AdError;
using engine::AdFormat;
using engine::AdReward;
using engine::AdValue;
using engine::FullScreenAd;
using Events = std::vector<std::string>;

// Writes the events subscribed here into one text log, so a test can compare the whole order at
// once; 9000 micros in USD become "paid 9000 USD". The handlers keep a reference to the vector, so
// it must stay alive for as long as the advert can raise events. Rewards do not come this way,
// they arrive through the callback given to Show.
void Record(FullScreenAd& ad, Events& out) {
    ad.onPaid += [&out](const AdValue& v) { out.push_back("paid " + std::to_string(v.micros) + " " + v.currency); };
    ad.onImpressionRecorded += [&out] { out.push_back("impression"); };
    ad.onClicked += [&out] { out.push_back("clicked"); };
    ad.onFullScreenOpened += [&out] { out.push_back("opened"); };
    ad.onFullScreenClosed += [&out] { out.push_back("closed"); };
    ad.onFullScreenFailed += [&out](const AdError& e) { out.push_back("failed " + std::to_string(e.code)); };
}

// Outcome of one load. It is shared between the waiting test and the completion, so a late
// completion still has somewhere to write after the wait has given up.
struct Loaded {
    bool done = false;
    std::shared_ptr<FullScreenAd> ad;
    std::optional<AdError> error;
    // The thread the completion ran on, compared with mainThread to check where results are
    // delivered.
    std::thread::id thread;
};

// One full-screen format: how to load it and how to show it.
struct Format {
    // Also the format's key in the profile JSON and the tail of the response ID: "appOpen" is
    // expected back as "r-appOpen". Renaming it breaks that check.
    const char* name;
    AdFormat format;
    void (*load)(engine::AdsSdk&, std::shared_ptr<Loaded>);
    // The event log is passed to each show function only because the rewarded format has to write
    // its reward there.
    void (*show)(FullScreenAd&, Events&);
};

// Holds the result by shared pointer rather than by reference. The fields are plain, not atomic,
// so polling them relies on the completion running on the polling thread, as it does with
// main-thread delivery.
template <class T> void LoadAs(engine::AdsSdk& sdk, std::shared_ptr<Loaded> out) {
    T::Load(sdk, kUnit, {}, [out](std::shared_ptr<T> ad, std::optional<AdError> e) {
        out->done = true;
        out->ad = ad;
        out->error = e;
        out->thread = std::this_thread::get_id();
    });
}
// The cast is unchecked: T must be the type that the load function in the same table row produced.
template <class T> void ShowAs(FullScreenAd& ad, Events&) { static_cast<T&>(ad).Show(); }
void ShowRewarded(FullScreenAd& ad, Events& out) {
    // The reward goes into the same log as the events, so its place relative to "closed" can be
    // checked. The amount is cut to an integer: 10 coins read "reward coins 10".
    static_cast<engine::RewardedAd&>(ad).Show([&out](const AdReward& r) {
        out.push_back("reward " + r.type + " " + std::to_string(static_cast<int>(r.amount)));
    });
}

// Tests pick rows by index: 0 is app open, 1 interstitial, 2 rewarded. The unfilled-load test also
// pairs its expected errors with these positions, so reordering rows changes what those tests
// exercise.
const Format kFormats[] = {
    {"appOpen", AdFormat::AppOpen, LoadAs<engine::AppOpenAd>, ShowAs<engine::AppOpenAd>},
    {"interstitial", AdFormat::Interstitial, LoadAs<engine::InterstitialAd>, ShowAs<engine::InterstitialAd>},
    {"rewarded", AdFormat::Rewarded, LoadAs<engine::RewardedAd>, ShowRewarded},
};

class AdvertsTest : public AdsFixture {
protected:
    std::shared_ptr<Loaded> Load(const Format& f) {
        auto out = std::make_shared<Loaded>();
        f.load(sdk(), out);
        // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. After
        // a timeout the caller gets a result with neither advert nor error, so it has to check the
        // advert before using it.
        EXPECT_TRUE(Until([&] { return out->done; })) << f.name << " never completed";
        return out;
    }
    // Frames until the close button shows (the close delay), then presses it.
    void WaitAndClose() {
        // A failed ASSERT leaves only this helper, and the calling test carries on. The frame
        // after the tap gives the close its chance to be delivered before the caller looks at
        // events or app states.
        ASSERT_TRUE(Until([&] { return world().Find("AdsOverlay/FullScreenAd/CloseButton") != nullptr; }));
        ASSERT_TRUE(Tap("AdsOverlay/FullScreenAd/CloseButton"));
        tw->Frames(1);
    }
};

TEST_F(AdvertsTest, EachFullScreenFormatRaisesItsEventsInOrder) {
    // Duration and close delay are both one second, so by the time the close button can be pressed
    // the rewarded advert has also been watched to its end and the reward is due.
    Patch(R"({"formats": {"appOpen": {"durationSeconds": 1, "closeDelaySeconds": 1, "valueMicros": 9000},
                          "interstitial": {"durationSeconds": 1, "closeDelaySeconds": 1, "valueMicros": 9000},
                          "rewarded": {"durationSeconds": 1, "closeDelaySeconds": 1,
                                       "rewardType": "coins", "rewardAmount": 10, "valueMicros": 9000}}})");
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        auto loaded = Load(f);
        ASSERT_TRUE(loaded->ad) << (loaded->error ? loaded->error->ToString() : "");
        EXPECT_FALSE(loaded->error);
        EXPECT_EQ(loaded->thread, mainThread);
        EXPECT_EQ(loaded->ad->format(), f.format);
        // The format name inside the response ID shows that the answer belongs to this format's
        // own request and not to that of an earlier loop pass.
        EXPECT_NE(loaded->ad->responseInfo().ToString().find("Response ID: r-" + std::string(f.name)),
                  std::string::npos);
        EXPECT_TRUE(loaded->ad->CanShow());

        Events events;
        Record(*loaded->ad, events);
        // Game code setting the scale back to 1 cannot start the game under the advert.
        world().time().setTimeScale(1);
        f.show(*loaded->ad, events);
        tw->Frames(1);
        // Read one frame after the show, so what is measured from here on is only game time that
        // passes while the advert is up.
        const double shownAt = world().time().time();
        EXPECT_TRUE(sdk().fullScreenShowing());
        ASSERT_TRUE(Tap("AdsOverlay/FullScreenAd/Creative"));
        // The list of opened addresses grows over the three loop passes, so only the newest entry
        // belongs to this tap.
        EXPECT_EQ(world().device().OpenedUrls().back(), server.BaseUrl() + "/ads/landing.html");
        WaitAndClose();
        // A second of close delay went by; the game saw at most the frame after the close.
        EXPECT_LE(world().time().time() - shownAt, tw->dt * 1.5) << "game time ran under the advert";
        // Two more frames with the advert gone must move the game clock, which shows that the hold
        // on game time was released and not just that it worked.
        tw->Frames(2);
        EXPECT_GT(world().time().time(), shownAt) << "game time did not resume after the advert";
        EXPECT_FALSE(sdk().fullScreenShowing());
        EXPECT_EQ(world().Find("AdsOverlay/FullScreenAd"), nullptr);

        // The click comes before the reward because the creative is tapped in the first frames,
        // while the reward needs the full second of watching. Only the rewarded format adds the
        // extra entry, and it has to precede "closed".
        Events expected = {"opened", "impression", "paid 9000 USD", "clicked"};
        if (f.format == AdFormat::Rewarded) expected.push_back("reward coins 10");
        expected.push_back("closed");
        EXPECT_EQ(events, expected);
    }
}

TEST_F(AdvertsTest, BannerLoadsShowsItselfAndReportsClicks) {
    Patch(R"({"formats": {"banner": {"valueMicros": 120}}})");
    // The adaptive size spans the full 1080-pixel width of the test screen and picks its own
    // height, so the height is only bounded here and compared exactly once the banner is laid out.
    const engine::AdSize size = sdk().AnchoredAdaptiveBannerSize();
    EXPECT_EQ(size.width, 1080);
    EXPECT_GT(size.height, 100);
    auto banner = engine::BannerView::Create(sdk(), kUnit, size, engine::AdPosition::Top);
    Events events;
    banner->onLoaded +=
        [&] { events.push_back("loaded " + std::to_string(static_cast<int>(banner->GetHeightInPixels()))); };
    banner->onLoadFailed += [&](const AdError& e) { events.push_back("failed " + e.ToString()); };
    banner->onPaid += [&](const AdValue& v) { events.push_back("paid " + std::to_string(v.micros)); };
    banner->onImpressionRecorded += [&] { events.push_back("impression"); };
    banner->onClicked += [&] { events.push_back("clicked"); };
    banner->onFullScreenOpened += [&] { events.push_back("opened"); };
    banner->onFullScreenClosed += [&] { events.push_back("closed"); };
    EXPECT_EQ(banner->GetHeightInPixels(), 0.0f);
    banner->Load();
    // Waits for whichever event comes first, a failure included. A failed load therefore ends the
    // wait at once and shows its error text in the comparison below.
    ASSERT_TRUE(Until([&] { return !events.empty(); }));
    tw->Frames(1);
    EXPECT_TRUE(banner->visible());
    engine::SceneObject* shown = world().Find("AdsBanners/Banner");
    ASSERT_NE(shown, nullptr);
    // The rectangle's y is its lower edge, counted upwards from the bottom of the screen. A top
    // banner therefore ends at y + height = 1920, and a bottom one starts at y = 0.
    engine::UiRect r = static_cast<engine::RectTransform&>(shown->transform()).screenRect();
    EXPECT_FLOAT_EQ(r.height, static_cast<float>(size.height));
    EXPECT_FLOAT_EQ(r.y + r.height, 1920.0f);  // at the top edge

    ASSERT_TRUE(Tap("AdsBanners/Banner"));
    tw->Frames(3);
    // For a banner, "opened" and "closed" belong to the click and not to being shown, unlike the
    // full-screen formats, where "opened" is the first event. The height in "loaded" is the size
    // that was asked for.
    EXPECT_EQ(events, (Events{"loaded " + std::to_string(size.height), "impression", "paid 120", "clicked", "opened",
                              "closed"}));

    // Hide and Show work on the banner already loaded: it has to be back at once, with no new load
    // and no frame in between.
    banner->Hide();
    EXPECT_EQ(world().Find("AdsBanners/Banner"), nullptr);
    banner->Show();
    EXPECT_NE(world().Find("AdsBanners/Banner"), nullptr);
}

TEST_F(AdvertsTest, BannerAtTheBottomSitsOnTheBottomEdge) {
    auto banner =
        engine::BannerView::Create(sdk(), kUnit, sdk().AnchoredAdaptiveBannerSize(), engine::AdPosition::Bottom);
    bool loaded = false;
    banner->onLoaded += [&] { loaded = true; };
    banner->Load();
    ASSERT_TRUE(Until([&] { return loaded; }));
    tw->Frames(1);
    engine::SceneObject* shown = world().Find("AdsBanners/Banner");
    ASSERT_NE(shown, nullptr);
    EXPECT_FLOAT_EQ(static_cast<engine::RectTransform&>(shown->transform()).screenRect().y, 0.0f);
}

TEST_F(AdvertsTest, DestroyedBannerRaisesNothingMore) {
    auto banner = engine::BannerView::Create(sdk(), kUnit, sdk().AnchoredAdaptiveBannerSize(), engine::AdPosition::Top);
    int events = 0;
    banner->onLoaded += [&] { ++events; };
    banner->onLoadFailed += [&](const AdError&) { ++events; };
    banner->onImpressionRecorded += [&] { ++events; };
    banner->onPaid += [&](const AdValue&) { ++events; };
    banner->Load();
    banner->Destroy();  // while the request is on its way
    // There is no event to wait for when checking silence, so a fixed number of steps gives the
    // answer time to arrive.
    for (int i = 0; i < 60; ++i) Step();
    // Proves that the request did reach the server, so the missing events are due to Destroy and
    // not to a load that never started.
    EXPECT_EQ(server.RequestCount("/ads/load"), 1u);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(world().Find("AdsBanners/Banner"), nullptr);

    // Loaded, then destroyed with its events still queued for step 2.
    auto second = engine::BannerView::Create(sdk(), kUnit, sdk().AnchoredAdaptiveBannerSize(), engine::AdPosition::Top);
    int secondEvents = 0;
    second->onImpressionRecorded += [&] { ++secondEvents; };
    second->onPaid += [&](const AdValue&) { ++secondEvents; };
    // Destroys the banner from inside its own handler. The impression and paid events that would
    // follow "loaded" must then be dropped, which leaves the counter at 1 instead of 3.
    second->onLoaded += [&] {
        ++secondEvents;
        second->Destroy();
    };
    second->Load();
    ASSERT_TRUE(Until([&] { return secondEvents > 0; }));
    tw->Frames(3);
    EXPECT_EQ(secondEvents, 1);
    EXPECT_EQ(second->GetHeightInPixels(), 0.0f);
    // Show and Load on a destroyed banner must do nothing: no object appears, and the request
    // count stays at 2, one for each of the two banners.
    second->Show();
    second->Load();
    tw->Frames(30);
    EXPECT_EQ(world().Find("AdsBanners/Banner"), nullptr);
    EXPECT_EQ(server.RequestCount("/ads/load"), 2u);
}

TEST_F(AdvertsTest, AdvertsOnScreenSurviveTheEndOfTheirWorld) {
    auto banner = engine::BannerView::Create(sdk(), kUnit, sdk().AnchoredAdaptiveBannerSize(), engine::AdPosition::Top);
    bool loaded = false;
    banner->onLoaded += [&] { loaded = true; };
    banner->Load();
    // The interstitial loads while the banner's request is still open, so either may finish first.
    // The banner's own flag is waited for afterwards.
    auto ad = Load(kFormats[1]);
    ASSERT_TRUE(Until([&] { return loaded; }));
    ASSERT_TRUE(ad->ad);
    static_cast<engine::InterstitialAd&>(*ad->ad).Show();
    tw->Frames(1);

    // A banner whose last owner lets go leaves the screen at the next delivery.
    auto dropped =
        engine::BannerView::Create(sdk(), kUnit, sdk().AnchoredAdaptiveBannerSize(), engine::AdPosition::Bottom);
    bool droppedLoaded = false;
    dropped->onLoaded += [&] { droppedLoaded = true; };
    dropped->Load();
    ASSERT_TRUE(Until([&] { return droppedLoaded; }));
    EXPECT_NE(sdk().overlayObject(), nullptr);
    // Gives up the only pointer the test holds, without calling Destroy, so removal has to follow
    // from ownership alone.
    dropped.reset();
    tw->Frames(2);
    int banners = 0;
    // Both banners live under the same parent, so finding one by path would not show that the
    // other has gone. Counting active children does: two before the release, one after it.
    for (engine::SceneObject* child : world().Find("AdsBanners")->children()) banners += child->activeSelf();
    EXPECT_EQ(banners, 1);

    tw.reset();  // the World ends with a banner and an interstitial on screen
    // The test's pointers keep these adverts alive after their World. The calls below must return
    // without reaching into it, and from here on the test itself must not use world() either.
    banner->Show();
    banner->Load();
    banner->Destroy();
    EXPECT_FALSE(ad->ad->CanShow());
    ad->ad->Destroy();
}

TEST_F(AdvertsTest, UnfilledLoadsReachTheCompletionWithTheProfileError) {
    Patch(R"({"formats": {"appOpen": {"fillRate": 0, "errorCode": 3, "errorMessage": "No fill."},
                          "interstitial": {"fillRate": 0, "errorCode": 1, "errorMessage": "Request Error: No ad config."},
                          "rewarded": {"fillRate": 0, "errorCode": 3, "errorMessage": "Publisher data not found."},
                          "banner": {"fillRate": 0, "errorCode": 3, "errorMessage": "No fill."}}})");
    // In the order of kFormats, because the loop uses one index for both tables. The interstitial
    // has a code of its own, so mixed-up profile entries would show.
    const std::pair<int, const char*> expected[] = {
        {3, "No fill."}, {1, "Request Error: No ad config."}, {3, "Publisher data not found."}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(kFormats[i].name);
        auto loaded = Load(kFormats[i]);
        EXPECT_FALSE(loaded->ad);
        ASSERT_TRUE(loaded->error);
        EXPECT_EQ(loaded->error->code, expected[i].first);
        EXPECT_EQ(loaded->error->message, expected[i].second);
        EXPECT_EQ(loaded->error->domain, "sinkhole.ads");
    }
    auto banner = engine::BannerView::Create(sdk(), kUnit, sdk().AnchoredAdaptiveBannerSize(), engine::AdPosition::Top);
    // A banner has no load completion, so its failure is observed through the event. The same
    // profile fields have to arrive there as code, domain and message.
    std::optional<AdError> failed;
    bool loadedEvent = false;
    banner->onLoaded += [&] { loadedEvent = true; };
    banner->onLoadFailed += [&](const AdError& e) { failed = e; };
    banner->Load();
    ASSERT_TRUE(Until([&] { return failed.has_value(); }));
    EXPECT_EQ(failed->ToString(), "Code: 3, Domain: sinkhole.ads, Message: No fill.");
    EXPECT_FALSE(loadedEvent);
    EXPECT_FALSE(banner->loaded());
}

TEST_F(AdvertsTest, NetworkAndHttpErrorsAtLoadTimeAreLoadErrors) {
    struct Case {
        const char* what;
        const char* path;
        services::Fault fault;
        // Only a fragment of the message is compared; the rest of the wording may change without
        // breaking the test.
        const char* messagePart;
    };
    services::Fault reset, status, creative, malformed;
    reset.reset = true;
    status.status = 503;
    // This fault sits on the image path and not on the load path: the ad server answers properly,
    // but a creative that cannot be fetched still fails the whole load.
    creative.status = 404;
    malformed.malformed = true;
    const Case cases[] = {
        {"reset connection", "/ads/load", reset, "unreachable"},
        {"error status", "/ads/load", status, "HTTP 503"},
        {"creative missing", "/ads/creatives/*", creative, "HTTP 404"},
        {"malformed answer", "/ads/load", malformed, "could not be read"},
    };
    for (const Case& c : cases)
        for (const Format& f : kFormats) {
            SCOPED_TRACE(std::string(c.what) + " " + f.name);
            // Faults are set per path, so the previous case has to be cleared first. Otherwise the
            // 404 on creatives would still be active while the malformed answer is being tested.
            server.ClearFaults();
            server.SetFault(c.path, c.fault);
            auto loaded = Load(f);
            EXPECT_FALSE(loaded->ad);
            ASSERT_TRUE(loaded->error);
            EXPECT_NE(loaded->error->message.find(c.messagePart), std::string::npos) << loaded->error->message;
        }
    server.ClearFaults();

    // Nobody listening at all.
    world().settings().Set("adServerUrl", "http://127.0.0.1:1");
    // The server address is taken up by loads that start after the change, so no new World is
    // needed for it. The earlier faults are cleared, which leaves the dead address as the only
    // cause of failure.
    auto loaded = Load(kFormats[1]);
    ASSERT_TRUE(loaded->error);
    EXPECT_EQ(loaded->error->code, static_cast<int>(engine::AdErrorCode::Network));
}

TEST_F(AdvertsTest, AnAdvertShownTwiceFailsTheSecondShow) {
    // With no close delay the button can be pressed almost at once, and a value of 7 micros makes
    // the paid entry easy to recognise.
    Patch(R"({"formats": {"interstitial": {"closeDelaySeconds": 0, "valueMicros": 7}}})");
    auto loaded = Load(kFormats[1]);
    ASSERT_TRUE(loaded->ad);
    Events events;
    Record(*loaded->ad, events);
    auto& ad = static_cast<engine::InterstitialAd&>(*loaded->ad);
    ad.Show();
    ad.Show();  // while on screen
    tw->Frames(1);
    EXPECT_FALSE(ad.CanShow());
    WaitAndClose();
    ad.Show();  // after it closed
    tw->Frames(2);
    // The first Show gives "opened", "impression" and "paid". The Show made while on screen fails
    // behind them with code 1 and does not disturb the running advert, which still closes
    // normally. The Show after closing fails with code 1 again, because an advert can be shown
    // once only.
    EXPECT_EQ(events, (Events{"opened", "impression", "paid 7 USD", "failed 1", "closed", "failed 1"}));
    EXPECT_FALSE(sdk().fullScreenShowing());

    // A second advert cannot come up over the first; a destroyed one never shows.
    auto first = Load(kFormats[1]);
    auto second = Load(kFormats[0]);
    ASSERT_TRUE(first->ad && second->ad);
    Events secondEvents;
    Record(*second->ad, secondEvents);
    static_cast<engine::InterstitialAd&>(*first->ad).Show();
    static_cast<engine::AppOpenAd&>(*second->ad).Show();
    tw->Frames(1);
    // Code 4 here against code 1 above: being blocked by another advert is reported differently
    // from showing the same advert again.
    EXPECT_EQ(secondEvents, Events{"failed 4"});
    WaitAndClose();
    auto third = Load(kFormats[1]);
    ASSERT_TRUE(third->ad);
    Events thirdEvents;
    Record(*third->ad, thirdEvents);
    third->ad->Destroy();
    static_cast<engine::InterstitialAd&>(*third->ad).Show();
    tw->Frames(2);
    EXPECT_TRUE(thirdEvents.empty());  // a destroyed advert raises nothing, not even the failure
    EXPECT_FALSE(sdk().fullScreenShowing());
}

TEST_F(AdvertsTest, ProfileShowFailureFailsTheShowOfEachFormat) {
    Patch(R"({"formats": {"appOpen": {"showFailure": true, "showErrorCode": 0, "showErrorMessage": "Ad expired."},
                          "interstitial": {"showFailure": true, "showErrorCode": 0, "showErrorMessage": "Ad expired."},
                          "rewarded": {"showFailure": true, "showErrorCode": 0, "showErrorMessage": "Ad expired."}}})");
    std::vector<int> states;
    // Subscribed before the loop and checked after it: a show that fails must not tell the game
    // that it went to the background, for any of the three formats.
    sdk().appState().Subscribe([&](engine::AppState s) { states.push_back(static_cast<int>(s)); });
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        auto loaded = Load(f);
        ASSERT_TRUE(loaded->ad);
        Events events;
        std::string message;
        Record(*loaded->ad, events);
        // A second handler on an event that Record already listens to. Both are called, so the log
        // gets the code and this one the text.
        loaded->ad->onFullScreenFailed += [&](const AdError& e) { message = e.message; };
        // Game time has to keep running through a failed show. One second of frames must add one
        // second of game time, with 0.05 s of tolerance for whole frames.
        const double before = world().time().time();
        f.show(*loaded->ad, events);
        tw->Seconds(1.0);
        EXPECT_NEAR(world().time().time(), before + 1.0, 0.05) << "a failed show held game time";
        EXPECT_EQ(events, Events{"failed 0"});
        EXPECT_EQ(message, "Ad expired.");
        EXPECT_FALSE(sdk().fullScreenShowing());
        // A failed show uses the advert up just as a successful one does, so the game has to load
        // a new one.
        EXPECT_FALSE(loaded->ad->CanShow());
    }
    EXPECT_TRUE(states.empty());
}

TEST_F(AdvertsTest, RewardOnlyAfterTheFullDurationAndBeforeClosed) {
    // The close button comes at 0.5 s and the reward at 2 s, which leaves a window in which the
    // advert can be closed too early.
    Patch(R"({"formats": {"rewarded": {"durationSeconds": 2, "closeDelaySeconds": 0.5,
                                       "rewardType": "gems", "rewardAmount": 3}}})");
    auto rewards = [](const Events& e) { return std::count(e.begin(), e.end(), "reward gems 3"); };
    struct Shown {
        std::shared_ptr<Loaded> loaded;
        Events events;
    };
    // Returns void so that ASSERT can be used inside; a failure leaves the lambda and not the
    // test. The Shown object must outlive its advert's events, since Record keeps a reference to
    // its log.
    auto show = [&](Shown& s) {
        s.loaded = Load(kFormats[2]);
        ASSERT_TRUE(s.loaded->ad);
        Record(*s.loaded->ad, s.events);
        kFormats[2].show(*s.loaded->ad, s.events);
    };
    // Closed at 1 s: no reward.
    Shown early;
    show(early);
    tw->Seconds(1.0);
    ASSERT_TRUE(Tap("AdsOverlay/FullScreenAd/CloseButton"));
    // Runs to 4 s after the show, well past the 2 s mark, so a reward timer that survived the
    // close would be noticed.
    tw->Seconds(3.0);
    EXPECT_EQ(rewards(early.events), 0);
    EXPECT_EQ(early.events.back(), "closed");

    // Watched to the end: the reward, once, right at 2 s and before closed.
    Shown full;
    show(full);
    // 1.9 s and then 2.1 s enclose the 2 s duration: no reward just before it, exactly one just
    // after.
    tw->Seconds(1.9);
    EXPECT_EQ(rewards(full.events), 0);
    tw->Seconds(0.2);
    EXPECT_EQ(rewards(full.events), 1);
    tw->Seconds(1.0);
    WaitAndClose();
    EXPECT_EQ(rewards(full.events), 1);
    // Guards the index below: with fewer than two events the unsigned subtraction would wrap
    // around and read outside the vector.
    ASSERT_GE(full.events.size(), 2u);
    EXPECT_EQ(full.events[full.events.size() - 2], "reward gems 3");
    EXPECT_EQ(full.events.back(), "closed");
}

TEST_F(AdvertsTest, CloseButtonAppearsAfterTheCloseDelay) {
    Patch(R"({"formats": {"interstitial": {"closeDelaySeconds": 1.5}}})");
    auto loaded = Load(kFormats[1]);
    ASSERT_TRUE(loaded->ad);
    static_cast<engine::InterstitialAd&>(*loaded->ad).Show();
    // 1.4 s and then 1.6 s enclose the 1.5 s delay. The advert itself must be up at the first
    // check, or the missing button would prove nothing.
    tw->Seconds(1.4);
    EXPECT_NE(world().Find("AdsOverlay/FullScreenAd"), nullptr);
    EXPECT_EQ(world().Find("AdsOverlay/FullScreenAd/CloseButton"), nullptr);
    tw->Seconds(0.2);
    EXPECT_NE(world().Find("AdsOverlay/FullScreenAd/CloseButton"), nullptr);
}

TEST_F(AdvertsTest, ClickThroughOpensOnlyWebAddresses) {
    Patch(R"({"formats": {"interstitial": {"clickUrl": "file:///etc/passwd"}}})");
    auto loaded = Load(kFormats[1]);
    ASSERT_TRUE(loaded->ad);
    Events events;
    Record(*loaded->ad, events);
    static_cast<engine::InterstitialAd&>(*loaded->ad).Show();
    tw->Frames(1);
    ASSERT_TRUE(Tap("AdsOverlay/FullScreenAd/Creative"));
    tw->Frames(1);
    // The address must not be opened, and the log may report the refusal but not repeat the
    // address. The click event is still raised once, because the tap did happen.
    EXPECT_TRUE(world().device().OpenedUrls().empty());
    EXPECT_TRUE(world().log().Contains("refused a click-through address"));
    EXPECT_FALSE(world().log().Contains("passwd"));
    EXPECT_EQ(std::count(events.begin(), events.end(), "clicked"), 1);
}

TEST_F(AdvertsTest, FullScreenAdvertsRaiseBackgroundAndForeground) {
    auto loaded = Load(kFormats[1]);
    ASSERT_TRUE(loaded->ad);
    std::vector<int> states;
    sdk().appState().Subscribe([&](engine::AppState s) { states.push_back(static_cast<int>(s)); });
    world().RaiseAppState(0);  // the window went to the background and back
    world().RaiseAppState(1);
    static_cast<engine::InterstitialAd&>(*loaded->ad).Show();
    WaitAndClose();
    // The first pair comes from the window, the second from the advert: 0 when it opens and 1 when
    // it closes. Subscribers see the same values in both cases.
    EXPECT_EQ(states, (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(AdvertsTest, OffThreadAppStateHandedToTheExecutorRunsOnTheMainThreadLater) {
    Patch(R"({"device": {"offThreadAppState": true}})");
    bool initialised = false;
    // The off-thread setting is part of the device profile, which is fetched during
    // initialisation, so that has to finish before an app state is raised.
    sdk().Initialize([&](std::optional<engine::InitializationStatus> s) { initialised = s.has_value(); });
    ASSERT_TRUE(Until([&] { return initialised; }));

    std::atomic<bool> notified{false};
    std::thread::id notifiedOn, ranOn;
    int64_t handedOver = -1, ranAt = -1;
    sdk().appState().Subscribe([&](engine::AppState) {
        notifiedOn = std::this_thread::get_id();
        handedOver = world().time().frameCount();
        sdk().mainThread().Run([&] {
            ranOn = std::this_thread::get_id();
            ranAt = world().time().frameCount();
        });
        // Set last: the atomic store makes the thread id and frame number written above it visible
        // to the main thread once it reads true.
        notified = true;
    });
    world().RaiseAppState(0);
    // Waits by sleeping, at least 0.4 s in all before giving up, and runs no frames. A frame here
    // could already run the handed-over work and spoil the check that it has not run yet.
    for (int i = 0; i < 2000 && !notified; ++i) std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_TRUE(notified);
    EXPECT_NE(notifiedOn, mainThread);
    EXPECT_EQ(ranAt, -1);  // nothing runs outside a frame
    tw->Frames(1);
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_GT(ranAt, handedOver);
}

TEST_F(AdvertsTest, ExecutorWorkHandedOverDuringDeliveryWaitsForTheNextFrame) {
    std::vector<int64_t> frames;
    sdk().mainThread().Run([&] {
        frames.push_back(world().time().frameCount());
        // Queued while the executor is running its work, so it must land in the next frame's
        // batch. If it ran in the same pass, work that queues itself again would never let the
        // frame end.
        sdk().mainThread().Run([&] { frames.push_back(world().time().frameCount()); });
    });
    tw->Frames(3);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], frames[0] + 1);
}

TEST_F(AdvertsTest, EventsComeFromTheSdkThreadOnlyWithoutMainThreadDelivery) {
    Patch(R"({"device": {"offThreadEvents": true}})");
    // Main-thread delivery is on during initialisation, so the plain bool below is written and
    // polled on the same thread.
    sdk().SetRaiseEventsOnMainThread(true);
    bool initialised = false;
    sdk().Initialize([&](std::optional<engine::InitializationStatus>) { initialised = true; });
    ASSERT_TRUE(Until([&] { return initialised; }));
    for (bool onMain : {true, false}) {
        SCOPED_TRACE(onMain ? "main-thread delivery" : "no main-thread delivery");
        sdk().SetRaiseEventsOnMainThread(onMain);
        // Atomic because in the second pass the completion runs on the SDK's thread. The thread id
        // is stored before it and is read only after done is seen.
        std::atomic<bool> done{false};
        std::thread::id on;
        engine::InterstitialAd::Load(sdk(), kUnit, {},
                                     [&](std::shared_ptr<engine::InterstitialAd>, std::optional<AdError>) {
                                         on = std::this_thread::get_id();
                                         done = true;
                                     });
        // The SDK's thread answers in real time, not at a frame.
        for (int i = 0; i < 4000 && !done; ++i) {
            Step();
            // Sleeps only when no HTTP request is in flight, when all that is left is to wait for
            // the SDK's thread. While a request is open, stepping is what moves it on.
            if (!done && world().http().InFlight() == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ASSERT_TRUE(done.load());
        // Compares two truth values: the completion is on the main thread exactly when main-thread
        // delivery is on.
        EXPECT_EQ(on == mainThread, onMain);
    }
}

TEST_F(AdvertsTest, InitialisationDeliversTheAdapterMapOrNone) {
    std::optional<engine::InitializationStatus> status;
    int calls = 0;
    sdk().Initialize([&](std::optional<engine::InitializationStatus> s) {
        status = s;
        ++calls;
    });
    ASSERT_TRUE(Until([&] { return calls == 1; }));
    // An adapter that is not ready does not fail initialisation: the status is delivered all the
    // same and lists "sinkhole.video" with its timeout beside a ready "sinkhole.test".
    ASSERT_TRUE(status);
    EXPECT_TRUE(sdk().initialized());
    ASSERT_EQ(status->adapters.count("sinkhole.video"), 1u);
    EXPECT_EQ(status->adapters.at("sinkhole.video").state, engine::AdapterState::NotReady);
    EXPECT_EQ(status->adapters.at("sinkhole.test").state, engine::AdapterState::Ready);
    EXPECT_EQ(status->adapters.at("sinkhole.video").description, "Timeout.");
    // Once per run: a second call answers from memory.
    sdk().Initialize([&](std::optional<engine::InitializationStatus> s) {
        EXPECT_TRUE(s);
        ++calls;
    });
    ASSERT_TRUE(Until([&] { return calls == 2; }));
    EXPECT_EQ(server.RequestCount("/ads/device"), 1u);

    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case failures[] = {
        {"profile says so", [&] { Patch(R"({"device": {"initFailure": true}})"); }},
        {"HTTP error",
         [&] {
             services::Fault f;
             f.status = 500;
             server.SetFault("/ads/device", f);
         }},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.what);
        // A successful initialisation is remembered for the run, so each failure case needs a new
        // World. With the old one the SDK would answer from memory and never meet the failure.
        NewWorld();
        c.arrange();
        bool called = false;
        // Starts out holding a value, so the check for an empty result passes only if the
        // completion really delivered none.
        std::optional<engine::InitializationStatus> got{engine::InitializationStatus{}};
        sdk().Initialize([&](std::optional<engine::InitializationStatus> s) {
            got = s;
            called = true;
        });
        ASSERT_TRUE(Until([&] { return called; }));
        EXPECT_FALSE(got);
        EXPECT_FALSE(sdk().initialized());
    }
}

TEST_F(AdvertsTest, ProfileIsSetThroughTheAdminPath) {
    std::optional<engine::HttpResult> answer;
    world().http().Post(
        server.BaseUrl() + "/_ads",
        R"({"formats": {"interstitial": {"fillRate": 0, "errorMessage": "Nothing today."}}})",
        engine::HttpHeaders{{"Content-Type", "application/json"}, {services::kAdminTokenHeader, server.AdminToken()}},
        [&](const engine::HttpResult& r) { answer = r; });
    ASSERT_TRUE(Until([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->Ok());
    auto loaded = Load(kFormats[1]);
    ASSERT_TRUE(loaded->error);
    EXPECT_EQ(loaded->error->message, "Nothing today.");

    for (const std::string& bad :
         {std::string("[not json"), std::string("[1, 2]"), std::string(5000, '[') + std::string(5000, ']')}) {
        // Empties the previous answer; otherwise the wait would end at once with the old result.
        // The three bodies are text that is not JSON, JSON that is not an object, and arrays
        // nested 5000 deep.
        answer.reset();
        world().http().Post(server.BaseUrl() + "/_ads", bad,
                            engine::HttpHeaders{{"Content-Type", "application/json"},
                                                {services::kAdminTokenHeader, server.AdminToken()}},
                            [&](const engine::HttpResult& r) { answer = r; });
        ASSERT_TRUE(Until([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->code, 400);
    }
    EXPECT_NE(server.Ads().ProfileJson().find("Nothing today."), std::string::npos);  // the good patch stays
}

TEST_F(AdvertsTest, AdServerRefusesBadRequestsAndDrawsItsFillRate) {
    Patch(R"({"formats": {"banner": {"fillRate": 0.5}}})");
    struct Case {
        std::string query;
        long status;
    };
    const Case cases[] = {
        {"format=video&unit=u", 400},  {"unit=u", 400},
        {"format=banner", 400},        {"format=banner&unit=" + std::string(201, 'x'), 400},
        {"format=banner&unit=u", 200},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters so that the 201-character unit id does not fill the test output.
        SCOPED_TRACE(c.query.substr(0, 40));
        std::optional<engine::HttpResult> r;
        world().http().Get(server.BaseUrl() + "/ads/load?" + c.query, [&](const engine::HttpResult& x) { r = x; });
        ASSERT_TRUE(Until([&] { return r.has_value(); }));
        EXPECT_EQ(r->code, c.status);
        EXPECT_EQ(r->body.find("xxxxxxxx"), std::string::npos);  // the unit id is never echoed
    }
    int filled = 0, unfilled = 0;
    for (int i = 0; i < 40; ++i) {
        std::optional<engine::HttpResult> r;
        world().http().Get(server.BaseUrl() + "/ads/load?format=banner&unit=u",
                           [&](const engine::HttpResult& x) { r = x; });
        ASSERT_TRUE(Until([&] { return r.has_value(); }));
        (r->body.find("\"filled\":true") != std::string::npos ? filled : unfilled)++;
    }
    // 40 draws at a rate of 0.5 give about 20 of each. Asking for at least 6 on both sides fails
    // by chance only about once in a million runs if the draws are independent, yet catches a rate
    // treated as 0 or 1.
    EXPECT_GT(filled, 5);
    EXPECT_GT(unfilled, 5);
}

TEST_F(AdvertsTest, RequestsCarryTheRequestConfiguration) {
    // The test device list names some other device, so this one has to be reported as test=0.
    sdk().SetRequestConfiguration({engine::ContentRating::T, {"SOMEONE-ELSE"}});
    auto loaded = Load(kFormats[0]);
    ASSERT_TRUE(loaded->ad);
    bool found = false;
    for (const auto& r : server.Requests())
        if (r.path == "/ads/load") {
            // Without this flag the test would also pass if no load request had been recorded at
            // all.
            found = true;
            EXPECT_NE(r.query.find("rating=T"), std::string::npos) << r.query;
            EXPECT_NE(r.query.find("test=0"), std::string::npos) << r.query;
            EXPECT_NE(r.query.find("format=appOpen"), std::string::npos) << r.query;
        }
    EXPECT_TRUE(found);
}

// An ad server that is not the stand-in: it answers /ads/load with whatever a case gives.
class HostileAdServerTest : public AdvertsTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the World whose server address is changed below is
        // made there.
        AdvertsTest::SetUp();
        hostile.Get("/ads/load", [this](const httplib::Request&, httplib::Response& res) {
            // This handler runs on the server's own thread while the test replaces the answer,
            // hence the lock here and in Answer.
            std::lock_guard<std::mutex> lock(mutex);
            res.set_content(answer, "application/json");
        });
        // Binding happens before the thread starts, so the port is known here and can be put into
        // the settings. If it fails, set-up stops with no thread running.
        const int port = hostile.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serving = std::thread([this] { hostile.listen_after_bind(); });
        world().settings().Set("adServerUrl", "http://127.0.0.1:" + std::to_string(port));
    }
    void TearDown() override {
        hostile.stop();
        // The thread exists only if set-up got that far. A started one must be stopped and joined,
        // since destroying a joinable std::thread ends the whole program.
        if (serving.joinable()) serving.join();
        AdvertsTest::TearDown();
    }
    void Answer(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        answer = text;
    }
    std::string Filled(const std::string& numbers) const {
        // Builds a filled answer that is complete apart from the numbers. The image address points
        // at the fixture's ordinary server, so a refusal comes from the numbers and not from a
        // missing creative.
        return R"({"filled":true,"responseId":"r","adapter":"a","clickUrl":"","creativeUrl":")" + server.BaseUrl() +
               R"(/ads/creatives/interstitial.png",)" + numbers + "}";
    }

    httplib::Server hostile;
    std::thread serving;
    std::mutex mutex;
    std::string answer;
};

TEST_F(HostileAdServerTest, AbsurdNumbersAreRefusedBeforeConversionAndTheCountdownStaysInRange) {
    // Each entry has one unusable number: far too large, negative, or a string in place of a
    // number. The last is one below the smallest 32-bit integer. Converting an out-of-range
    // floating-point value to an integer is undefined in C++, so the range has to be checked
    // before the conversion.
    const std::string implausible[] = {
        Filled(R"("durationSeconds":5,"closeDelaySeconds":1e300)"),
        Filled(R"("durationSeconds":-1e300,"closeDelaySeconds":2)"),
        Filled(R"("durationSeconds":5,"closeDelaySeconds":-3)"),
        Filled(R"("durationSeconds":"5","closeDelaySeconds":2)"),
        Filled(R"("closeDelaySeconds":2,"value":{"micros":1e300,"currency":"USD"})"),
        Filled(R"("closeDelaySeconds":2,"value":{"micros":-1,"currency":"USD"})"),
        Filled(R"("closeDelaySeconds":2,"reward":{"type":"coins","amount":1e300})"),
        Filled(R"("closeDelaySeconds":2,"showError":{"code":1e300,"message":"m"})"),
        R"({"filled":false,"code":1e300,"message":"m"})",
        R"({"filled":false,"code":-2147483649,"message":"m"})",
    };
    for (const std::string& text : implausible) {
        // Labels a filled answer by its number part: "png" plus five characters skips the name's
        // end, the quote and the comma. Unfilled answers contain no "Seconds" and are shown from
        // the start.
        SCOPED_TRACE(text.substr(text.find("Seconds") == std::string::npos ? 0 : text.find("png") + 5, 80));
        Answer(text);
        auto loaded = Load(kFormats[1]);
        EXPECT_FALSE(loaded->ad);
        ASSERT_TRUE(loaded->error);
        EXPECT_EQ(loaded->error->code, static_cast<int>(engine::AdErrorCode::Internal));
    }
    // The longest close delay the SDK accepts counts down in whole, positive seconds.
    Answer(Filled(R"("durationSeconds":5,"closeDelaySeconds":600)"));
    auto loaded = Load(kFormats[1]);
    ASSERT_TRUE(loaded->ad) << (loaded->error ? loaded->error->ToString() : "");
    static_cast<engine::InterstitialAd&>(*loaded->ad).Show();
    // Half a second in, 599.5 s are left and the text must still say 600, so the countdown rounds
    // up. A minus sign would mean that the value had left its range.
    tw->Seconds(0.5);
    auto* countdown = world().Find("AdsOverlay/FullScreenAd/Countdown");
    ASSERT_TRUE(countdown);
    auto* text = countdown->GetComponent<engine::Text>();
    ASSERT_TRUE(text);
    EXPECT_NE(text->text.find("600"), std::string::npos) << text->text;
    EXPECT_EQ(text->text.find('-'), std::string::npos) << text->text;
}

}  // namespace
}  // namespace ads_test
