// The coins panel's advert pays into a stored balance shown in the menu: once per watched
// advert (a repeated reward report pays nothing), kept across launches, and the button asks for
// a new advert after each payment.
#include <gtest/gtest.h>

#include "Codes/panels/AltinKasasi.h"
#include "Codes/services/ads/AdsManager.h"
#include "TestWorld.h"
#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Settings.h"

namespace {
using namespace engine;

std::unique_ptr<testing_support::TestWorld> Menu(const std::string& dataDir) {
    WorldOptions o;
    o.dataDir = dataDir;
    auto tw = std::make_unique<testing_support::TestWorld>(o);
    const std::string refused = "http://127.0.0.1:" + std::to_string(testing_support::UnusedLoopbackPort());
    for (const char* key : {"statsUrl", "configUrl", "adListUrl", "adServerUrl", "ipEchoUrl", "geoUrl"})
        (*tw)->settings().Set(key, refused);
    EXPECT_TRUE((*tw)->LoadSceneNow(1));
    tw->Frames(3);
    return tw;
}

std::string Label(World& w) {
    return w.FindByPath("AnaCanvas/BodyPanel/Paneller/AnaPanel/AltinTxt")->GetComponent<Text>()->text;
}

}  // namespace

TEST(Coins, AWatchedAdvertPaysOnceAndTheBalanceStays) {
    Audio::SelectOutput(AudioOutput::Null);
    const std::string dir = testing_support::MakeTempDir("sinkhole-coins");
    {
        auto tw = Menu(dir);
        World& w = **tw;
        EXPECT_EQ(Label(w), "Altın: 0");
        SceneObject* button = w.FindByPath("AnaCanvas/BodyPanel/Paneller/AltinPanel/Kart/ReklamIzleButonu");
        ASSERT_NE(button, nullptr);
        SceneObject* marker = button->children().back();
        ASSERT_TRUE(marker->CompareTag("odulluImg"));
        AdsManager* facade = w.FindWithTag("sceneObj")->GetComponent<AdsManager>();
        ASSERT_NE(facade, nullptr);

        struct Step {
            bool press;   // the player presses the button (an advert is asked for)
            int balance;  // after the advert's reward report
        } steps[] = {{true, 100}, {false, 100}, {true, 200}};
        for (const Step& s : steps) {
            if (s.press) facade->OdulluIleKilitAc(Ref<SceneObject>(button));
            EXPECT_EQ(w.prefs().GetInt(AltinKasasi::kAltinAnahtari), s.balance - (s.press ? 100 : 0))
                << "paid before the advert was watched";
            facade->OdulluGecisIzlendi();  // the reward event of the watched advert
            tw->Frames(1);
            EXPECT_EQ(w.prefs().GetInt(AltinKasasi::kAltinAnahtari), s.balance);
            EXPECT_EQ(Label(w), "Altın: " + std::to_string(s.balance));
            EXPECT_TRUE(marker->activeSelf()) << "the next press must ask for a new advert";
        }
    }
    auto again = Menu(dir);
    EXPECT_EQ(Label(**again), "Altın: 200") << "the balance did not outlive the run";
    again.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
