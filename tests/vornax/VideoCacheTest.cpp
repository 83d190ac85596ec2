// The one stored advert video: chosen from the fresh list at start-up after the previous run's
// file is deleted, kept when present, never half stored, not downloaded twice at once, and
// replaced by the next one.
#include <gtest/gtest.h>

#include "VornaxFixture.h"

namespace {

using vornaxtest::VornaxFixture;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class VideoCache : public VornaxFixture {
protected:
    std::string StoredPath() { return world().files().Root() + "/adVideo.mp4"; }
    // Which of the served videos is stored ("" for none or an unknown file).
    std::string StoredName() {
        if (!VideoStored()) return "";
        const std::string bytes = ReadAll(StoredPath());
        for (const char* name : {"spring", "summer", "autumn"})
            if (bytes == ReadAll(services + "/media/video/" + name + ".mp4")) return name;
        return "?";
    }
    size_t MediaRequests() {
        size_t n = 0;
        for (const auto& r : server.Requests()) n += r.path.rfind("/media/video/", 0) == 0;
        return n;
    }
};

TEST_F(VideoCache, StartUpStoresTheNextVideoOfTheFreshList) {
    Build();
    Settle();
    // Index 0 at the start, list order: the first video stored is entry 1.
    EXPECT_EQ(vx->aktifVideoGecisIndex, 1);
    EXPECT_EQ(StoredName(), "spring");
    EXPECT_TRUE(vx->IsLoadedVideoInterstitial());
    EXPECT_EQ(player->url, StoredPath());
    EXPECT_TRUE(world().log().Contains("Video indirildi ve kaydedildi: " + StoredPath()));
    EXPECT_EQ(world().log().Count("LoadVideoInterstitial"), 1u);
    EXPECT_EQ(DataFiles(), (std::vector<std::string>{"adVideo.mp4"}));
}

TEST_F(VideoCache, ThePreviousRunsVideoGoesEvenWhenTheListFails) {
    std::ofstream(tw->dataDir + "/adVideo.mp4") << "last run's advert";
    server.SetFault("/vornaxAdTR.txt", services::Fault{0, 503});
    server.SetFault("/vornaxAd.txt", services::Fault{0, 503});
    Build();
    Settle();
    EXPECT_FALSE(VideoStored());
    EXPECT_TRUE(world().log().Contains("Önceki video dosyası silindi."));
    // No list: the index moves, the player points at the absent file, nothing is downloaded.
    EXPECT_EQ(world().log().Count("LoadVideoInterstitial"), 1u);
    EXPECT_EQ(MediaRequests(), 0u);
    EXPECT_FALSE(vx->IsLoadedVideoInterstitial());
}

TEST_F(VideoCache, AStoredFileIsKeptAndOnlyTheIndexMoves) {
    Build();
    Settle();
    ASSERT_EQ(StoredName(), "spring");
    const size_t before = MediaRequests();
    player->url.clear();
    vx->LoadVideoInterstitial();
    Settle();
    EXPECT_EQ(MediaRequests(), before);
    EXPECT_EQ(vx->aktifVideoGecisIndex, 0);
    EXPECT_EQ(player->url, StoredPath());
    EXPECT_EQ(StoredName(), "spring");
}

TEST_F(VideoCache, AFailedOrCutOffDownloadStoresNothing) {
    struct Case {
        const char* what;
        services::Fault fault;
    };
    services::Fault cut;
    cut.truncate = true;
    services::Fault reset;
    reset.reset = true;
    const Case cases[] = {{"error status", services::Fault{0, 500}}, {"cut off half way", cut}, {"reset", reset}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tw.reset();
        server.ClearFaults();
        SetUpWorldAgain();
        server.SetFault("/media/video/spring.mp4", c.fault);
        Build();
        Settle();
        EXPECT_FALSE(VideoStored());
        EXPECT_FALSE(vx->IsLoadedVideoInterstitial());
        EXPECT_TRUE(world().log().Contains("Video indirme hatası: "));
        EXPECT_EQ(player->url, "");
        EXPECT_TRUE(DataFiles().empty()) << "no partial file is left behind";
        // The next call tries the next entry.
        vx->LoadVideoInterstitial();
        Settle();
        EXPECT_EQ(StoredName(), "autumn");
        EXPECT_EQ(player->url, StoredPath());
    }
}

TEST_F(VideoCache, ASecondLoadDuringADownloadStartsNoOther) {
    services::Fault slow;
    slow.delayMs = 300;
    server.SetFault("/media/video/spring.mp4", slow);
    Build();
    for (int i = 0; i < 2000 && !vx->IsDownloadingVideo(); ++i) {
        tw->Frames(1);
        world().http().WaitForActivity(2);
    }
    ASSERT_TRUE(vx->IsDownloadingVideo());
    EXPECT_FALSE(vx->IsLoadedVideoInterstitial()) << "a running download is not a stored video";
    vx->LoadVideoInterstitial();
    vx->LoadVideoInterstitial();
    EXPECT_EQ(vx->aktifVideoGecisIndex, 1);
    Settle();
    EXPECT_EQ(MediaRequests(), 1u);
    EXPECT_EQ(StoredName(), "spring");
}

TEST_F(VideoCache, EachDeletionBringsTheNextVideoInListOrder) {
    server.SetFault("/vornaxAdTR.txt", services::Fault{0, 404});
    Build();
    Settle();
    EXPECT_EQ(StoredName(), "summer");  // default list: spring, summer, autumn; entry 1 first
    vx->StartRoutine(vx->DeleteAndLoadVideo());
    Settle();
    EXPECT_EQ(StoredName(), "autumn");
    vx->StartRoutine(vx->DeleteAndLoadVideo());
    Settle();
    EXPECT_EQ(StoredName(), "spring");
    EXPECT_EQ(world().log().Count("Önceki video dosyası silindi."), 2u);
}

}  // namespace
