// A headless World with the application object (AppManager, VeriGonderme, VornaxAdManager), the
// scene facade and the canvases the house adverts use, built by code, against an in-process
// services stand-in serving a copy of server/data whose media addresses point at it.
// Waits are bounded by frame counts so a lost answer fails the test instead of hanging it.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Codes/services/ads/AdsManager.h"
#include "Codes/services/app/AppManager.h"
#include "Codes/services/house/VornaxAdManager.h"
#include "Codes/services/house/VornaxVideoGecisRawImg.h"
#include "Codes/services/telemetry/VeriGonderme.h"
#include "TestWorld.h"
#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Device.h"
#include "engine/platform/Files.h"
#include "engine/platform/Http.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Settings.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/video/VideoPlayer.h"
#include "server/Server.h"
#include "tests/support/ServicesStandIn.h"

namespace vornaxtest {

inline const std::string kKey = "5a1f0c9e3b7d42a6e8f91b2c3d4e5f60";
inline const std::string kPlayAddress = "http://127.0.0.1:8765";

class VornaxFixture : public ::testing::Test {
protected:
    // Country stored before the manager starts ("" for none).
    virtual std::string Country() const { return "TR"; }

    void SetUp() override {
        engine::Audio::SelectOutput(engine::AudioOutput::Null);
        testing_support::StandInOptions o;
        o.cipherKey = kKey;
        o.data = testing_support::StandInOptions::Data::Copy;
        o.threads = 64;
        std::string startError;
        ASSERT_TRUE(server.Start(o, &startError)) << startError;
        services = server.dataDir();

        SetUpWorldAgain();
    }
    // A fresh World (a new launch) against the same stand-in.
    void SetUpWorldAgain() {
        vx = nullptr;
        tw = std::make_unique<testing_support::TestWorld>();
        server.PointAt(world(), kKey);
        world().device().SetLauncher([](const std::vector<std::string>&) { return true; });
        if (!Country().empty()) world().prefs().SetString("ulke", Country());
    }
    void TearDown() override {
        server.Stop();
        tw.reset();
    }

    engine::World& world() { return **tw; }
    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
    // Writes a file into the stand-in's data folder, play addresses pointing at the stand-in.
    void Serve(const std::string& path, const std::string& text) {
        std::ofstream(services + path, std::ios::binary) << text;
        Rewrite(services + path);
    }
    void Rewrite(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        in.close();
        for (size_t at = text.find(kPlayAddress); at != std::string::npos; at = text.find(kPlayAddress, at))
            text.replace(at, kPlayAddress.size(), server.BaseUrl());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }

    // The application object, the facade and the canvases, as the start scene lays them out.
    // startFrame: run the first frame (the managers start, the configuration is fetched).
    void Build(bool startFrame = true) {
        auto appObj = world().CreateObject("AppObject");
        appObj->setTag("appObj");
        appObj->AddComponent<VeriGonderme>();
        app = &appObj->AddComponent<AppManager>();
        vx = &appObj->AddComponent<VornaxAdManager>();

        auto bannerCanvas = Ui("BannerCanvas", nullptr);
        bannerCanvas->setTag("bannerCanvas");
        auto slots = Ui("BannerSlotlari", Ui("BannerAlani", bannerCanvas.get()).get());
        bannerImg = Ui("BannerAdsImg", slots.get());
        bannerImg->AddComponent<engine::RawImage>();
        Ui("BannerBosluk", slots.get());
        bannerMark = Ui("BannerReklamIsareti", slots.get());
        bannerImg->SetActive(false);
        bannerMark->SetActive(false);
        app->bannerAdsImgObj = bannerImg;

        adsCanvas = Ui("AdsCanvas", nullptr);
        gecisImg = Ui("GecisImg", Ui("GecisPanel", adsCanvas.get()).get());
        gecisImg->AddComponent<engine::RawImage>();

        videoCanvas = Ui("VideoAdsCanvas", nullptr);
        auto raw = Ui("VideoRawImg", videoCanvas.get());
        videoImg = raw;
        exitBtn = Ui("VideoKapat", raw.get());
        auto mark = Ui("VideoReklamIsareti", raw.get());
        target = std::make_shared<engine::RenderTexture>(36, 64);
        raw->AddComponent<engine::RawImage>();
        player = &raw->AddComponent<engine::VideoPlayer>();  // the manager hands it renderTexture
        auto& view = raw->AddComponent<VornaxVideoGecisRawImg>();
        view.ExitImgObj = exitBtn;
        view.AdImgObj = mark;
        vx->vp = engine::Ref<engine::VideoPlayer>(player);
        vx->renderTexture = target;

        auto sceneObj = world().CreateObject("SceneObject");
        sceneObj->setTag("sceneObj");
        facade = &sceneObj->AddComponent<AdsManager>();
        if (startFrame) tw->Frames(1);
    }

    engine::Ref<engine::SceneObject> Ui(const std::string& name, engine::SceneObject* parent) {
        auto o = world().CreateObject(name, parent ? &parent->transform() : nullptr);
        o->ReplaceTransform(std::make_unique<engine::RectTransform>());
        return o;
    }

    // Frames until no transfer has been in flight for a few frames in a row (bounded).
    void Settle() {
        int quiet = 0;
        for (int i = 0; i < 20000 && quiet < 4; ++i) {
            tw->Frames(1);
            if (world().http().InFlight() > 0) {
                quiet = 0;
                world().http().WaitForActivity(2);
            } else {
                ++quiet;
            }
        }
    }

    // Event names the stand-in stored, in arrival order.
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        for (const auto& e : server.Events()) out.push_back(e.Field("olay"));
        return out;
    }
    size_t EventCount(const std::string& olay) {
        size_t n = 0;
        for (const auto& e : Events()) n += e == olay;
        return n;
    }
    size_t Requests(const std::string& path) const { return server.RequestCount(path); }
    bool VideoStored() { return std::filesystem::exists(world().files().Root() + "/adVideo.mp4"); }
    // Files in the data folder other than the preference store's.
    std::vector<std::string> DataFiles() {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(world().files().Root())) {
            const std::string name = e.path().filename().string();
            if (name.find("prefs") == std::string::npos && name.find(".db") == std::string::npos) out.push_back(name);
        }
        return out;
    }
    engine::Texture* Shown(engine::SceneObject* o) { return o->GetComponent<engine::RawImage>()->texture.get(); }

    std::string services;
    testing_support::ServicesStandIn server;
    std::unique_ptr<testing_support::TestWorld> tw;
    AppManager* app = nullptr;
    VornaxAdManager* vx = nullptr;
    AdsManager* facade = nullptr;
    engine::VideoPlayer* player = nullptr;
    std::shared_ptr<engine::RenderTexture> target;
    engine::Ref<engine::SceneObject> bannerImg, bannerMark, adsCanvas, gecisImg, videoCanvas, videoImg, exitBtn;
};

}  // namespace vornaxtest
