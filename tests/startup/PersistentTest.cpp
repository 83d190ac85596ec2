// The start scene as the game loads it: one application object and one of each persistent
// canvas for the whole run, the loading cover only the first time, the hand-over to scene 1
// after a second, the settings panel's privacy button and the scene restart.
#include <functional>

#include "Codes/services/ads/AyarlarPanel.h"
#include "Codes/services/app/RestartSameScene.h"
#include "StartupFixture.h"
#include "engine/ads/AdsSdk.h"

using startup_test::StartupFixture;

class PersistentTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        std::string error;
        // A consent form would wait for a player: none in these runs.
        ASSERT_TRUE(server.Ads().ApplyProfileJson(R"({"device": {"consentRegion": false}})", &error)) << error;
        Launch();
    }
    // Objects bearing the tag, active or not (the house network hides its video canvas).
    std::vector<engine::SceneObject*> Tagged(const std::string& tag) {
        std::vector<engine::SceneObject*> out;
        std::function<void(engine::SceneObject*)> walk = [&](engine::SceneObject* o) {
            if (o->destroyRequested()) return;
            if (o->tag() == tag) out.push_back(o);
            for (auto* c : o->children()) walk(c);
        };
        for (auto* r : world().AllRoots()) walk(r);
        return out;
    }
    engine::SceneObject* One(const std::string& tag) {
        auto all = Tagged(tag);
        return all.size() == 1 ? all[0] : nullptr;
    }
};

TEST_F(PersistentTest, LoadingTheStartSceneAgainKeepsOneOfEachAndNoSecondCover) {
    ASSERT_TRUE(world().LoadSceneNow(0));
    tw->Frames(2);
    engine::SceneObject* appObj = One("appObj");
    engine::SceneObject* banner = One("bannerCanvas");
    engine::SceneObject* video = One("videoAdsCanvas");
    ASSERT_TRUE(appObj && banner && video);
    ASSERT_EQ(Tagged("acilisLoadingCanvas").size(), 1u);
    for (auto* o : {appObj, banner, video, Tagged("acilisLoadingCanvas")[0]})
        EXPECT_TRUE(o->keptAcrossLoads()) << o->name();
    AppManager* m = AppManager::Bul(world());
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->uygulamaAcildiMi);
    EXPECT_EQ(m->acilisLoadingCanvas.get(), Tagged("acilisLoadingCanvas")[0]);
    const int oturum = world().prefs().GetInt("oturum");

    // Scene 1 opens one second after the start scene's first frame.
    EXPECT_EQ(world().activeScene().buildIndex, 0);
    tw->Seconds(1.1);
    EXPECT_EQ(world().activeScene().buildIndex, 1);

    world().LoadScene(0);
    tw->Frames(2);
    EXPECT_EQ(world().activeScene().buildIndex, 0);
    EXPECT_EQ(Tagged("appObj").size(), 1u);
    EXPECT_EQ(One("appObj"), appObj);
    EXPECT_EQ(Tagged("bannerCanvas").size(), 1u);
    EXPECT_EQ(One("bannerCanvas"), banner);
    EXPECT_EQ(Tagged("videoAdsCanvas").size(), 1u);
    EXPECT_EQ(One("videoAdsCanvas"), video);
    // The cover still up: the new one goes at the single-copy step.
    ASSERT_EQ(world().FindAllWithTag("acilisLoadingCanvas").size(), 1u);
    EXPECT_EQ(Tagged("acilisLoadingCanvas")[0], m->acilisLoadingCanvas.get());
    EXPECT_EQ(world().prefs().GetInt("oturum"), oturum) << "a second application object counted a session";

    // A hidden persistent canvas is still the run's copy.
    video->SetActive(false);
    world().LoadScene(0);
    tw->Frames(2);
    EXPECT_EQ(Tagged("videoAdsCanvas").size(), 1u);
    EXPECT_EQ(One("videoAdsCanvas"), video);

    // The first cover gone altogether: a new one is no copy, but the cover has served this run.
    world().Destroy(m->acilisLoadingCanvas.get());
    tw->Frames(1);
    world().LoadScene(0);
    tw->Frames(2);
    EXPECT_TRUE(Tagged("acilisLoadingCanvas").empty());
    EXPECT_EQ(LogCount("Acilis Destroy Oldu"), 1u);
    EXPECT_EQ(One("bannerCanvas"), banner);
}

TEST_F(PersistentTest, TheCoverGoesAtTheTimeOutAtTheLatest) {
    // No advert start-up at all: the ad server refuses every device.
    server.SetFault("/ads/device", [] {
        services::Fault f;
        f.status = 500;
        return f;
    }());
    ASSERT_TRUE(world().LoadSceneNow(0));
    tw->Frames(1);
    AppManager* m = AppManager::Bul(world());
    ASSERT_TRUE(m);
    engine::Ref<engine::SceneObject> cover = m->acilisLoadingCanvas;
    ASSERT_TRUE(cover);
    tw->Seconds(14.8);
    EXPECT_FALSE(m->acilisReklamiZamaniGectiMi);
    tw->Seconds(0.3);
    EXPECT_TRUE(m->acilisReklamiZamaniGectiMi);
    EXPECT_TRUE(!cover || !cover->activeInHierarchy());
}

TEST_F(PersistentTest, ThePrivacyButtonShowsOnlyWithAStoredConsentString) {
    auto panel = world().CreateObject("AyarlarPanel");
    auto button = world().CreateObject("PrivacyButton");
    AyarlarPanel& a = panel->AddComponent<AyarlarPanel>();
    a.PrivacySettingsBtnObj = button;
    engine::Prefs& store = world().GetSystem<engine::AdsSdk>().defaultPreferences();
    struct Case {
        const char* what;
        const char* value;  // null: absent
        bool shown;
    };
    const Case cases[] = {{"absent", nullptr, false}, {"empty counts as found", "", true}, {"set", "1111111111", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.DeleteKey("IABTCF_PurposeConsents");
        if (c.value) store.SetString("IABTCF_PurposeConsents", c.value);
        a.ConsetButonAyarlariniYap();
        EXPECT_EQ(button->activeSelf(), c.shown);
        EXPECT_TRUE(Logged(std::string("consentInfo:+") + (c.value ? c.value : "") + "+"));
    }
}

TEST_F(PersistentTest, RestartReloadsTheActiveScene) {
    ASSERT_TRUE(world().LoadSceneNow(1));
    auto r = world().CreateObject("Restart");
    RestartSameScene& restart = r->AddComponent<RestartSameScene>();
    tw->Frames(1);
    restart.Restart();
    tw->Frames(1);
    EXPECT_EQ(world().activeScene().buildIndex, 1);
    EXPECT_FALSE(r) << "the reloaded scene is a fresh one";
}
