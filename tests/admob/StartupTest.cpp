// Start-up of the SDK wrapper on the fixture start scene: consent allowed, refused through the
// form, failing; SDK initialisation failing; the app-open advert shown at start, loading after
// the 15-second time-out and shown at the next foreground return, stale after 4 hours, failing
// to load. Each path must leave the flags in a state from which the game goes on.
#include <chrono>

#include "AdmobFixture.h"
#include "engine/ads/Consent.h"
#include "wire/Events.h"

using admob_test::AdmobFixture;

namespace {

// Each test prepares the ad server's answers first, with Profile or SetFault, then calls Start,
// advances frames until a log line, a flag or a full-screen advert appears, and finally compares
// flags, event counts and load counts. That order matters, because start-up asks for consent and
// adverts as soon as it runs. The checks centre on a few shared flags of the manager: reklamAcikMi
// while an advert is open, ilkAcilisBittiMi once the opening is over, and GMAInitialized, which
// can also be unset. The two helpers below read the loading cover and imitate a trip to the
// background.
class StartupTest : public AdmobFixture {
protected:
    // The pointer is tested before activeSelf(), so a cover that has been destroyed and one that
    // is merely inactive both count as gone.
    bool CoverActive() { return app->acilisLoadingCanvas && app->acilisLoadingCanvas->activeSelf(); }
    // Goes to state 0, lets 0.2 s pass, then returns to state 1. No frame runs after the return,
    // so the caller has to advance time before looking for an advert.
    void Foreground() {
        world().RaiseAppState(0);
        RunFor(0.2);
        world().RaiseAppState(1);
    }
};

TEST_F(StartupTest, ConsentAllowedShowsTheAppOpenAdvertAtStartAndItsCloseEndsTheOpening) {
    StartUntilAppOpenShown();
    const char* order[] = {"Google Mobile Ads gathering consent.",
                           "Google Mobile Ads consent updated: NotRequired",
                           "Google Mobile Ads Initializing.",
                           "Adapter sinkhole.test is Ready",
                           "Google Mobile Ads initialization complete.",
                           "Loading the app open ad.",
                           "Loading the interstitial ad.",
                           "Loading the rewarded ad.",
                           "App open ad loaded with response : Response ID: r-appOpen-",
                           "Showing app open ad."};
    // The position carries over from one expected text to the next, which is what proves the
    // order: a line that came too early has already been passed and cannot be found again.
    // Unrelated lines in between are skipped. rfind with position 0 can match only at the start of
    // the text, so it serves as a prefix test and leaves variable endings, such as the response
    // id, open.
    size_t at = 0;
    const auto& lines = world().log().Lines();
    for (const char* want : order) {
        while (at < lines.size() && lines[at].text.rfind(want, 0) != 0) ++at;
        ASSERT_LT(at, lines.size()) << "missing or out of order: " << want << Dump();
    }
    EXPECT_TRUE(admob->reklamAcikMi);
    EXPECT_EQ(admob->GMAInitialized, std::optional<bool>(true));
    EXPECT_FALSE(admob->ilkAcilisBittiMi);
    EXPECT_TRUE(CoverActive()) << "the cover stays behind the advert";
    EXPECT_EQ(sdk().requestConfiguration().maxContentRating, engine::ContentRating::T);
    ASSERT_EQ(sdk().requestConfiguration().testDeviceIds.size(), 12u);
    EXPECT_TRUE(sdk().raiseEventsOnMainThread());
    EXPECT_TRUE(sdk().pauseAppDuringFullScreen());

    // Plants values that differ from the reset state, so that the zeroes after the close show a
    // real reset. The time is compared with a bound of 0.2 rather than with 0, since it may have
    // advanced again by the time it is read.
    app->reklamsayisi = 5;
    app->currentreklamsuresi = 50;
    CloseFullScreen();
    EXPECT_FALSE(admob->reklamAcikMi);
    EXPECT_TRUE(admob->ilkAcilisBittiMi);
    EXPECT_EQ(app->reklamsayisi, 0);
    EXPECT_LT(app->currentreklamsuresi, 0.2f);
    EXPECT_TRUE(admob->bannerAd) << "the first banner of the run is requested";
    EXPECT_TRUE(CoverActive());
    // Brackets the one-second delay: still covered at 0.5 s, gone at 0.5 + 0.6 = 1.1 s.
    RunFor(0.5);
    EXPECT_TRUE(CoverActive()) << "the cover goes 1 s after the close";
    RunFor(0.6);
    EXPECT_FALSE(CoverActive());
    ASSERT_TRUE(RunUntil([&] { return admob->appOpenAd && admob->appOpenAd->CanShow(); }));
    EXPECT_EQ(Loads("appOpen"), 2u) << "a new app-open advert waits for the next return";
    RunFor(1);
    EXPECT_EQ(FullScreen(), "") << "the advert's own return to the foreground shows nothing";

    auto olay = Olaylar();
    // Two, because the advert loaded at start and its replacement after the close both report. The
    // events in the list that follows must occur exactly once, so a lost event and a doubled one
    // both fail.
    EXPECT_EQ(std::count(olay.begin(), olay.end(), wire::EventText(wire::Event::AdmobAppOpenLoaded)), 2);
    for (const std::string& e : std::initializer_list<std::string>{
             wire::EventText(wire::Event::ConsentUpdated), wire::EventText(wire::Event::SdkInitComplete),
             wire::EventText(wire::Event::AdmobAppOpenShow), wire::EventText(wire::Event::AdmobAppOpenOpened),
             wire::EventText(wire::Event::AdmobAppOpenImpression), wire::EventText(wire::Event::AdmobAppOpenPaid),
             wire::EventText(wire::Event::AdmobAppOpenClosed), wire::EventText(wire::Event::LoadingCoverClosed),
             wire::EventText(wire::Event::AdmobBannerInitialize), wire::EventText(wire::Event::AdmobInterstitialLoaded),
             wire::EventText(wire::Event::AdmobRewardedLoaded)})
        EXPECT_EQ(std::count(olay.begin(), olay.end(), e), 1) << e;
    EXPECT_EQ(std::count_if(olay.begin(), olay.end(),
                            [](const std::string& s) { return s.rfind("Consent info GMAInitialize > ", 0) == 0; }),
              1);
    // Every load names the ad-unit id of the settings.
    const std::pair<const char*, std::string> units[] = {
        {"appOpen", world().settings().GetString("admobAppOpenId")},
        {"banner", world().settings().GetString("admobBannerId")},
        {"interstitial", world().settings().GetString("admobInterstitialId")},
        {"rewarded", world().settings().GetString("admobRewardedId")}};
    EXPECT_EQ(admob->adUnits().GetBannerId(), units[1].second);
    for (const auto& [format, unit] : units) {
        // An empty id would reduce the search text below to "unit=", which matches any query with
        // that parameter, and the check would prove nothing.
        ASSERT_FALSE(unit.empty()) << format;
        size_t seen = 0;
        for (const auto& r : server.Requests()) {
            if (r.path != "/ads/load" || r.query.find(std::string("format=") + format) == std::string::npos) continue;
            std::string q = r.query;
            // The slash inside an ad-unit id arrives percent-encoded, so "a%2Fb" is turned back
            // into "a/b" before the comparison. Each pass removes one "%2F" and puts none back, so
            // the loop ends. This inner variable hides the outer one of the same name.
            for (size_t at; (at = q.find("%2F")) != std::string::npos;) q.replace(at, 3, "/");
            EXPECT_NE(q.find("unit=" + unit), std::string::npos) << r.query;
            ++seen;
        }
        // Without this, a format that was never requested would pass, as the loop would have
        // compared nothing.
        EXPECT_GT(seen, 0u) << format;
    }
    auto paid = LinesStartingWith("App open ad paid ");
    ASSERT_EQ(paid.size(), 1u);
    // The amount is left open and only the last five characters are compared. The subtraction
    // cannot wrap, because the line begins with a prefix of 17 characters.
    EXPECT_EQ(paid[0].substr(paid[0].size() - 5), " USD.");
}

// Setting consentRegion is what brings up the form. After the refusal the opening is not marked as
// finished and the SDK stays unset, yet the cover must still go, or the player would be stuck
// behind it.
TEST_F(StartupTest, ConsentRefusedRemovesTheCoverAtOnceAndRequestsNoAdvertUntilThePrivacyForm) {
    Profile(R"({"device": {"consentRegion": true}})");
    Start();
    ASSERT_TRUE(RunUntil([&] { return sdk().consentFormShowing(); })) << Dump();
    EXPECT_TRUE(CoverActive());
    ASSERT_TRUE(Click(std::string("AdsOverlay/ConsentForm/") + engine::kDoNotConsentButton)) << Dump();
    ASSERT_TRUE(RunUntil([&] { return !CoverActive(); })) << Dump();
    RunFor(2);
    EXPECT_FALSE(admob->GMAInitialized.has_value());
    EXPECT_FALSE(admob->ilkAcilisBittiMi);
    // The counts are unsigned, so a sum of zero means that each of them is zero. The two seconds
    // run beforehand give a wrongly started load time to show up.
    EXPECT_EQ(Loads("banner") + Loads("appOpen") + Loads("interstitial") + Loads("rewarded"), 0u);
    EXPECT_EQ(LogCount("Google Mobile Ads Initializing."), 0u);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::ConsentUpdated)), 1u);

    // The player changes the answer from the settings: all four formats load, SDK or not.
    ads->ConsentFormunuAc();
    ASSERT_TRUE(RunUntil([&] { return sdk().consentFormShowing(); })) << Dump();
    ASSERT_TRUE(Click(std::string("AdsOverlay/ConsentForm/") + engine::kConsentButton));
    ASSERT_TRUE(RunUntil([&] { return Logged("Privacy form opened successfully."); })) << Dump();
    Settle();
    // All four counts were zero after the refusal, so a count of 1 can come only from the changed
    // answer.
    for (const char* f : {"banner", "appOpen", "interstitial", "rewarded"}) EXPECT_EQ(Loads(f), 1u) << f;
    auto olay = Olaylar();
    EXPECT_EQ(std::count_if(olay.begin(), olay.end(),
                            [](const std::string& s) { return s.rfind("Consent info update > ", 0) == 0; }),
              1);
    EXPECT_FALSE(admob->GMAInitialized.has_value()) << "the form does not initialise the SDK";
}

TEST_F(StartupTest, ConsentAnsweredYesInTheFormStartsTheSdk) {
    Profile(R"({"device": {"consentRegion": true}})");
    Start();
    ASSERT_TRUE(RunUntil([&] { return sdk().consentFormShowing(); }));
    ASSERT_TRUE(Click(std::string("AdsOverlay/ConsentForm/") + engine::kConsentButton));
    ASSERT_TRUE(RunUntil([&] { return FullScreen() == "appOpen"; })) << Dump();
    EXPECT_TRUE(Logged("Google Mobile Ads consent updated: Obtained"));
    auto olay = Olaylar();
    // Only the first character after the arrow is fixed; the rest of the string may vary without
    // failing the test.
    EXPECT_NE(std::find_if(olay.begin(), olay.end(),
                           [](const std::string& s) { return s.rfind("Consent info GMAInitialize > 1", 0) == 0; }),
              olay.end())
        << "the TCF purpose string travels with the initialisation event";
}

// The advert is closed and 1.1 s are run before the button is used, so the loading cover, which
// stays for one second after the close, is out of the way. The button starts disabled and changes
// only when UpdatePrivacyButton is called.
TEST_F(StartupTest, PrivacyButtonFollowsTheRequirementAndOpensTheForm) {
    Profile(R"({"device": {"consentRegion": true}})");
    Start();
    ASSERT_TRUE(RunUntil([&] { return sdk().consentFormShowing(); }));
    ASSERT_TRUE(Click(std::string("AdsOverlay/ConsentForm/") + engine::kConsentButton));
    ASSERT_TRUE(RunUntil([&] { return FullScreen() == "appOpen"; })) << Dump();
    CloseFullScreen();
    RunFor(1.1);
    auto* button = world().FindByPath("AnaCanvas/PrivacyButton")->GetComponent<engine::Button>();
    EXPECT_FALSE(button->interactable);
    admob->UpdatePrivacyButton();
    EXPECT_EQ(button->interactable,
              sdk().consent().privacyOptionsRequirement() == engine::PrivacyOptionsRequirement::Required);
    // The comparison above would also hold if both sides were false; this line rules that out and
    // makes the click below meaningful.
    ASSERT_TRUE(button->interactable) << "a device in the consent region may change its answer";
    ASSERT_TRUE(Click("AnaCanvas/PrivacyButton"));
    ASSERT_TRUE(RunUntil([&] { return sdk().consentFormShowing(); })) << Dump();
    ASSERT_TRUE(Click(std::string("AdsOverlay/ConsentForm/") + engine::kConsentButton));
    ASSERT_TRUE(RunUntil([&] { return Logged("Privacy form opened successfully."); })) << Dump();

    // The form straight from the consent library, as a scene button may call it.
    bool called = false;
    // The callback receives an empty optional on success, so the flag turns true only when no
    // error came back. It refers to a local variable, which is why the test waits for the call
    // before it ends.
    admob->ShowPrivacyOptionsForm([&](std::optional<std::string> error) { called = !error; });
    EXPECT_TRUE(Logged("Showing privacy options form."));
    ASSERT_TRUE(RunUntil([&] { return called; })) << "no form is required any more: done at once";
}

TEST_F(StartupTest, ConsentGatheringFailingIsReportedAndTheGameGoesOnWithoutAdverts) {
    services::Fault down;
    down.status = 500;
    server.SetFault("/ads/device", down);
    Start();
    ASSERT_TRUE(RunUntil([&] { return Logged("Failed to gather consent with error: "); })) << Dump();
    // Checked without running further time, unlike the failed initialisation, where the cover
    // stays for another second.
    EXPECT_FALSE(CoverActive()) << "nothing may be requested, so the cover goes at once";
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::ConsentFailed)), 1u);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::LoadingCoverClosed)), 1u);
    EXPECT_FALSE(admob->GMAInitialized.has_value());
    EXPECT_FALSE(admob->reklamAcikMi);
}

TEST_F(StartupTest, InitialisationFailingEndsTheOpeningAndClosesTheCoverAfterOneSecond) {
    Profile(R"({"device": {"initFailure": true}})");
    Start();
    ASSERT_TRUE(RunUntil([&] { return Logged("Google Mobile Ads initialization failed."); })) << Dump();
    EXPECT_FALSE(admob->GMAInitialized.has_value()) << "unset again, so a later call may try again";
    EXPECT_TRUE(admob->ilkAcilisBittiMi);
    EXPECT_TRUE(CoverActive());
    RunFor(1.1);
    EXPECT_FALSE(CoverActive());
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::SdkInitFailed)), 1u);
    // The extra call must raise the "already gone" count to 1 while the "closed" count stays at 1,
    // which shows that repeated calls are harmless and are not reported as a second closing.
    admob->AcilisLoadingCanvasKapat();  // later calls only report that the cover is gone
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::LoadingCoverAlreadyGone)), 1u);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::LoadingCoverClosed)), 1u);
    EXPECT_EQ(Loads("appOpen") + Loads("interstitial") + Loads("rewarded") + Loads("banner"), 0u);

    // A second start-up call while one runs is dropped; after the failure one may run again.
    Profile(R"({"device": {"initFailure": false}})");
    // Both calls come without a frame between them, so the second meets an initialisation still in
    // progress. One line from the failed start plus one from the first call gives 2; a total of 3
    // would mean that the second call got through.
    admob->InitializeGoogleMobileAds();
    admob->InitializeGoogleMobileAds();
    EXPECT_EQ(LogCount("Google Mobile Ads Initializing."), 2u);
}

TEST_F(StartupTest, AppOpenFailingToLoadEndsTheOpeningWithTheFirstBanner) {
    Profile(R"({"formats": {"appOpen": {"fillRate": 0}}})");
    Start();
    ASSERT_TRUE(RunUntil([&] { return Logged("app open ad failed to load an ad with error : Code: 3"); })) << Dump();
    EXPECT_TRUE(admob->ilkAcilisBittiMi);
    EXPECT_TRUE(admob->bannerAd);
    EXPECT_FALSE(admob->reklamAcikMi);
    RunFor(1.1);
    EXPECT_FALSE(CoverActive()) << "well before the 15-second time-out";
    // Guards the meaning of the check above: had 15 seconds passed, the time-out could have
    // removed the cover and hidden a failure to react to the load error.
    EXPECT_LT(world().time().time(), 10.0);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobAppOpenLoadFailed)), 1u);
    EXPECT_EQ(Loads("appOpen"), 1u) << "no retry";
}

TEST_F(StartupTest, AppOpenFailingToShowAtStartEndsTheOpeningAndLeavesTheGameUnblocked) {
    Profile(R"({"formats": {"appOpen": {"showFailure": true, "showErrorCode": 0,
                                        "showErrorMessage": "Renderer gone."}}})");
    Start();
    ASSERT_TRUE(RunUntil([&] {
        return Logged(
            "App open ad failed to open full screen content  with error : Code: 0, Domain: sinkhole.ads, "
            "Message: Renderer gone.");
    })) << Dump();
    EXPECT_FALSE(admob->reklamAcikMi) << "nothing is on screen; a set flag would block every later advert";
    EXPECT_TRUE(admob->ilkAcilisBittiMi);
    EXPECT_TRUE(admob->bannerAd);
    EXPECT_TRUE(CoverActive());
    RunFor(1.1);
    EXPECT_FALSE(CoverActive());
    Settle();
    // One load at start and one after the failed show. The show event below still counts 1, as it
    // reports the attempt and not its success.
    EXPECT_EQ(Loads("appOpen"), 2u) << "a new app-open advert is requested";
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobAppOpenShowFailed)), 1u);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobAppOpenShow)), 1u);
    // The game goes on: a rewarded advert can be watched.
    ASSERT_TRUE(RunUntil([&] { return admob->IsLoadedRewarded(); }));
    // Tests the cleared flag by its effect: a rewarded advert must reach the screen within two
    // seconds.
    app->OdulluReklamGoster();
    EXPECT_TRUE(RunUntil([&] { return FullScreen() == "rewarded"; }, 2));
}

TEST_F(StartupTest, AppOpenLoadingAfterTheTimeOutWaitsForTheNextForegroundReturn) {
    // Longer frames let game time outrun the server's delay: 15 seconds take 150 frames of 0.1 s,
    // which must be done before the 1.5 s reply arrives. The later wait for the advert therefore
    // goes by real time. A smaller step or a shorter latency could let the load finish first.
    tw->dt = 0.1;
    Profile(R"({"formats": {"appOpen": {"latencyMs": 1500}}})");
    Start();
    ASSERT_TRUE(RunUntil([&] { return app->acilisReklamiZamaniGectiMi; }, 16)) << Dump();
    EXPECT_FALSE(admob->appOpenAd) << "the load must still be under way for this test";
    EXPECT_FALSE(CoverActive());
    EXPECT_TRUE(admob->ilkAcilisBittiMi) << "the opening ends with the time-out, so the game gets its banner";
    EXPECT_TRUE(admob->bannerAd);
    ASSERT_TRUE(RunUntilReal([&] { return static_cast<bool>(admob->appOpenAd); }, 10)) << Dump();
    RunFor(0.5);
    EXPECT_EQ(FullScreen(), "") << "too late to be shown behind the cover";

    Foreground();
    ASSERT_TRUE(RunUntil([&] { return FullScreen() == "appOpen"; }, 2)) << Dump();
    EXPECT_TRUE(admob->reklamAcikMi);
    CloseFullScreen();
    EXPECT_FALSE(admob->reklamAcikMi);
}

// One age to test and the result expected for it. PrintTo is the hook GoogleTest uses to print a
// parameter, so a failure shows the label instead of raw bytes.
struct ExpiryCase {
    const char* what;
    std::chrono::seconds age;
    bool shown;
    friend void PrintTo(const ExpiryCase& c, std::ostream* os) { *os << c.what; }
};

// StartupTest already derives from the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class AppOpenExpiryTest : public StartupTest, public ::testing::WithParamInterface<ExpiryCase> {};

TEST_P(AppOpenExpiryTest, ForegroundReturnShowsOnlyAnAdvertYoungerThanFourHours) {
    StartAndCloseAppOpen();
    ASSERT_TRUE(RunUntil([&] { return admob->appOpenAd && admob->appOpenAd->CanShow(); }));
    // The limit is measured before the clock is moved, with five seconds allowed for time spent
    // since the load. Advancing by 3 h 59 min then leaves between 55 and 60 seconds, enough for
    // the 0.7 s of the return, while 4 h 1 s puts the advert past its limit.
    const auto left = admob->expireTime() - world().clock().Now();
    EXPECT_GT(left, std::chrono::hours(4) - std::chrono::seconds(5));
    EXPECT_LE(left, std::chrono::hours(4));
    world().clock().Advance(GetParam().age);
    // Closing the advert at start has already requested a banner, so the stale case compares with
    // this count plus one instead of a fixed number.
    const size_t bannersBefore = OlayCount(wire::EventText(wire::Event::AdmobBannerInitialize));
    Foreground();
    RunFor(0.5);
    if (GetParam().shown) {
        EXPECT_EQ(FullScreen(), "appOpen") << Dump();
    } else {
        EXPECT_EQ(FullScreen(), "");
        EXPECT_TRUE(Logged("App open ad is not ready yet."));
        EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobAppOpenNotReady)), 1u);
        EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdmobBannerInitialize)), bannersBefore + 1)
            << "a fresh banner instead";
        EXPECT_FALSE(admob->reklamAcikMi);
    }
}

// The last argument turns the label into the test name's ending, so labels must be unique and made
// of letters, digits or underscores. The two ages lie on either side of the four-hour limit.
INSTANTIATE_TEST_SUITE_P(Ages, AppOpenExpiryTest,
                         ::testing::Values(ExpiryCase{"young", std::chrono::hours(3) + std::chrono::minutes(59), true},
                                           ExpiryCase{"stale", std::chrono::hours(4) + std::chrono::seconds(1), false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
