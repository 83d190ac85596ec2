// The consent library end to end: the region from the ad server's device profile, the on-screen
// form pressed like a finger would, the IAB TCF keys in the SQLite preference store across two
// runs, and refused consent keeping advert requests from leaving the device.
#include <cstdlib>
#include <filesystem>

#include "AdsFixture.h"
#include "engine/ads/detail/SdkCore.h"
#include "engine/core/World.h"
#include "engine/ui/Graphic.h"

namespace ads_test {
namespace {

using engine::ConsentStatus;

class ConsentTest : public AdsFixture {
protected:
    std::optional<std::string> Update() {
        bool done = false;
        std::optional<std::string> error;
        // An empty result means success, so EXPECT_FALSE(Update()) reads as "no error". The
        // callback writes to locals of this function, which is why the function waits for it
        // before returning.
        sdk().consent().RequestInfoUpdate({}, [&](std::optional<std::string> e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(Until([&] { return done; }));
        return error;
    }
    // Shows the form if required and answers it by pressing `button` (empty: expect no form).
    std::optional<std::string> Gather(const std::string& button) {
        bool done = false;
        std::optional<std::string> error;
        sdk().consent().LoadAndShowFormIfRequired([&](std::optional<std::string> e) {
            error = e;
            done = true;
        });
        // One frame for the form to come up. When none is required the completion must still be
        // called, so the wait below covers both cases.
        tw->Frames(1);
        if (!button.empty()) {
            EXPECT_TRUE(sdk().consentFormShowing());
            EXPECT_TRUE(Tap("AdsOverlay/ConsentForm/" + button)) << button;
        } else {
            EXPECT_FALSE(sdk().consentFormShowing());
        }
        EXPECT_TRUE(Until([&] { return done; }));
        return error;
    }
    engine::Prefs& prefs() { return world().prefs(); }

    void TearDown() override {
        // The fixture is taken down first, so the kept directory is deleted only once the fixture
        // has finished with the preference store inside it.
        AdsFixture::TearDown();
        if (!keptDir.empty()) std::filesystem::remove_all(keptDir);
    }
    // Set only by tests that need the store to outlive a World; when it is empty, tear-down
    // deletes nothing.
    std::string keptDir;
};

TEST_F(ConsentTest, OutsideTheRegionNoFormIsNeededAndAdvertsMayBeRequested) {
    EXPECT_EQ(sdk().consent().status(), ConsentStatus::Unknown);
    // Until the first update the region is unknown, and adverts are held back just as they are
    // while consent is still required.
    EXPECT_FALSE(sdk().consent().CanRequestAds());
    EXPECT_FALSE(Update());
    EXPECT_EQ(sdk().consent().status(), ConsentStatus::NotRequired);
    EXPECT_EQ(sdk().consent().privacyOptionsRequirement(), engine::PrivacyOptionsRequirement::NotRequired);
    EXPECT_TRUE(sdk().consent().CanRequestAds());
    EXPECT_FALSE(Gather(""));
    // The default of -1 tells a stored 0, meaning the rules do not apply, from a key that was
    // never written. No purposes are stored, because nobody was asked.
    EXPECT_EQ(prefs().GetInt(engine::kTcfGdprApplies, -1), 0);
    EXPECT_FALSE(prefs().HasKey(engine::kTcfPurposeConsents));

    bool done = false;
    std::optional<std::string> error;
    sdk().consent().ShowPrivacyOptionsForm([&](std::optional<std::string> e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(Until([&] { return done; }));
    // With no privacy options to offer, the call must still complete, with an error and without a
    // form on screen.
    EXPECT_TRUE(error);
    EXPECT_FALSE(sdk().consentFormShowing());
}

TEST_F(ConsentTest, ConsentIsRememberedAcrossRuns) {
    keptDir = testing_support::MakeTempDir("sinkhole-consent");
    NewWorld(keptDir);
    Patch(R"({"device": {"consentRegion": true}})");
    EXPECT_FALSE(Update());
    EXPECT_EQ(sdk().consent().status(), ConsentStatus::Required);
    EXPECT_FALSE(sdk().consent().CanRequestAds());
    EXPECT_EQ(sdk().consent().privacyOptionsRequirement(), engine::PrivacyOptionsRequirement::Required);
    EXPECT_FALSE(Gather(engine::kConsentButton));
    EXPECT_FALSE(sdk().consentFormShowing());
    EXPECT_EQ(sdk().consent().status(), ConsentStatus::Obtained);
    EXPECT_TRUE(sdk().consent().CanRequestAds());
    EXPECT_EQ(prefs().GetInt(engine::kTcfGdprApplies), 1);
    // One digit for each of the ten purposes in order, all granted by the single consent button.
    EXPECT_EQ(prefs().GetString(engine::kTcfPurposeConsents), "1111111111");
    const std::string tc = prefs().GetString(engine::kTcfString);
    // The string begins with a six-bit version number in base64url; 2 is the third letter of that
    // alphabet, C. The check after this one allows base64url characters only, so neither padding
    // nor a dot may appear.
    EXPECT_EQ(tc.rfind("C", 0), 0u) << tc;  // version 2 strings start with C
    EXPECT_EQ(tc.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);

    // The next run: status from the store at once, and no form after the update.
    NewWorld(keptDir);
    // Read before any update in this run, so the status can only come from the store. After the
    // update the stored string must be unchanged, or the user's answer would have been rewritten
    // without being asked for.
    EXPECT_EQ(sdk().consent().status(), ConsentStatus::Obtained);
    EXPECT_TRUE(sdk().consent().CanRequestAds());
    EXPECT_FALSE(Update());
    EXPECT_EQ(sdk().consent().status(), ConsentStatus::Obtained);
    EXPECT_FALSE(Gather(""));
    EXPECT_EQ(prefs().GetString(engine::kTcfString), tc);
}

TEST_F(ConsentTest, RefusedConsentBlocksAdvertRequests) {
    Patch(R"({"device": {"consentRegion": true}})");
    EXPECT_FALSE(Update());
    EXPECT_FALSE(Gather(engine::kDoNotConsentButton));
    // Obtained means that the user has answered, not that they agreed. Whether adverts may be
    // requested is a separate question, and with all purposes at 0 the answer is no.
    EXPECT_EQ(sdk().consent().status(), ConsentStatus::Obtained);
    EXPECT_EQ(prefs().GetString(engine::kTcfPurposeConsents), "0000000000");
    EXPECT_FALSE(sdk().consent().CanRequestAds());

    server.ClearRequests();
    std::optional<engine::AdError> error;
    bool done = false;
    engine::InterstitialAd::Load(sdk(), kUnit, {},
                                 [&](std::shared_ptr<engine::InterstitialAd> ad, std::optional<engine::AdError> e) {
                                     EXPECT_FALSE(ad);
                                     error = e;
                                     done = true;
                                 });
    ASSERT_TRUE(Until([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, static_cast<int>(engine::AdErrorCode::NotConsented));
    // The load fails inside the SDK: the error reaches the completion, but nothing is sent to the
    // ad server.
    EXPECT_EQ(server.RequestCount("/ads/load"), 0u);

    // Changing the answer in the privacy options lets requests through again.
    done = false;
    // Starts with a text, so the check for no error passes only if the completion really ran and
    // cleared it.
    std::optional<std::string> formError{"not called"};
    sdk().consent().ShowPrivacyOptionsForm([&](std::optional<std::string> e) {
        formError = e;
        done = true;
    });
    tw->Frames(1);
    ASSERT_TRUE(Tap("AdsOverlay/ConsentForm/ConsentButton"));
    ASSERT_TRUE(Until([&] { return done; }));
    EXPECT_FALSE(formError);
    EXPECT_TRUE(sdk().consent().CanRequestAds());
    // The flag is still true from the form; without the reset the next wait would end before the
    // load had completed.
    done = false;
    engine::InterstitialAd::Load(sdk(), kUnit, {},
                                 [&](std::shared_ptr<engine::InterstitialAd> ad, std::optional<engine::AdError>) {
                                     EXPECT_TRUE(ad);
                                     done = true;
                                 });
    ASSERT_TRUE(Until([&] { return done; }));
    EXPECT_EQ(server.RequestCount("/ads/load"), 1u);
}

TEST_F(ConsentTest, ManageOptionsStoresEachPurpose) {
    Patch(R"({"device": {"consentRegion": true}})");
    EXPECT_FALSE(Update());
    bool done = false;
    sdk().consent().LoadAndShowFormIfRequired([&](std::optional<std::string>) { done = true; });
    tw->Frames(1);
    ASSERT_TRUE(Tap("AdsOverlay/ConsentForm/ManageOptionsButton"));
    EXPECT_EQ(world().Find("AdsOverlay/ConsentForm/ConsentButton"), nullptr);
    // Each tap flips a purpose. Purpose 3 is pressed twice and ends up off, which leaves 1, 7 and
    // 10 on and gives "1000001001" in the store.
    for (const char* p : {"Purpose1", "Purpose3", "Purpose10", "Purpose3", "Purpose7"})
        ASSERT_TRUE(Tap(std::string("AdsOverlay/ConsentForm/") + p)) << p;
    engine::SceneObject* label = world().Find("AdsOverlay/ConsentForm/Purpose7/Text");
    ASSERT_NE(label, nullptr);
    EXPECT_NE(label->GetComponent<engine::Text>()->text.find(": On"), std::string::npos);
    // Flipping purposes must not finish the form; the completion waits for the save button.
    EXPECT_FALSE(done);
    ASSERT_TRUE(Tap("AdsOverlay/ConsentForm/SaveButton"));
    ASSERT_TRUE(Until([&] { return done; }));
    EXPECT_EQ(prefs().GetString(engine::kTcfPurposeConsents), "1000001001");
    EXPECT_TRUE(sdk().consent().CanRequestAds());
}

TEST_F(ConsentTest, TheFormSpeaksTheDeviceLanguage) {
    Patch(R"({"device": {"consentRegion": true}})");
    struct Case {
        const char* locale;
        const char* consent;
        const char* purpose;
    } cases[] = {
        {"tr_TR.UTF-8", "Kabul ediyorum", "1. Cihazda bilgi saklama ve/veya bilgiye erişme: Kapalı"},
        {"en_GB.UTF-8", "Consent", "1. Store and/or access information on a device: Off"},
        {"de_DE.UTF-8", "Consent", "1. Store and/or access information on a device: Off"},
    };
    const char* before = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer from getenv. After the loop that pointer
    // only tells whether the variable was set at all.
    const std::string saved = before ? before : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        setenv("LC_ALL", c.locale, 1);
        // Forgets the answer saved in the previous pass; otherwise no form would be required and
        // there would be no text to read. German has no texts of its own and gets the English
        // ones.
        sdk().consent().Reset();
        EXPECT_FALSE(Update());
        sdk().consent().LoadAndShowFormIfRequired([](std::optional<std::string>) {});
        tw->Frames(1);
        engine::SceneObject* label = world().Find("AdsOverlay/ConsentForm/ConsentButton/Text");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetComponent<engine::Text>()->text, c.consent);
        ASSERT_TRUE(Tap("AdsOverlay/ConsentForm/ManageOptionsButton"));
        label = world().Find("AdsOverlay/ConsentForm/Purpose1/Text");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetComponent<engine::Text>()->text, c.purpose);
        ASSERT_TRUE(Tap("AdsOverlay/ConsentForm/SaveButton"));
        tw->Frames(2);
    }
    if (before) setenv("LC_ALL", saved.c_str(), 1);
    else unsetenv("LC_ALL");
}

TEST_F(ConsentTest, FailedUpdateReportsAnErrorAndKeepsTheStatus) {
    services::Fault f;
    f.reset = true;
    server.SetFault("/ads/device", f);
    std::optional<std::string> error = Update();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("Consent information update failed"), std::string::npos);
    // A failed update leaves the status as it was. With the region still unknown, asking for the
    // form must end in an error instead of silently passing as "not required".
    EXPECT_EQ(sdk().consent().status(), ConsentStatus::Unknown);
    bool done = false;
    std::optional<std::string> formError;
    sdk().consent().LoadAndShowFormIfRequired([&](std::optional<std::string> e) {
        formError = e;
        done = true;
    });
    ASSERT_TRUE(Until([&] { return done; }));
    EXPECT_TRUE(formError);
}

TEST_F(ConsentTest, TcStringCarriesThePurposeBits) {
    std::array<bool, 10> purposes{};
    purposes[0] = true;
    // The time is passed in, so the result depends on the arguments alone: equal input gives equal
    // strings, while one more purpose or one second's difference changes the text. The length
    // stays the same when a purpose is switched on, because it only flips a bit.
    const std::string none = engine::ads_detail::EncodeTcString({}, 1700000000);
    const std::string one = engine::ads_detail::EncodeTcString(purposes, 1700000000);
    EXPECT_NE(none, one);
    EXPECT_EQ(none.size(), one.size());
    EXPECT_EQ(engine::ads_detail::EncodeTcString(purposes, 1700000000), one);
    EXPECT_NE(engine::ads_detail::EncodeTcString(purposes, 1700000001), one);
}

}  // namespace
}  // namespace ads_test
