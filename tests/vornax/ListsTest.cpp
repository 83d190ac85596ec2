// House-advert lists through the real start-up: the country document, the default document as
// fall-back, failures at each step, refused documents, and image slots that stay empty when
// their download fails.
#include <gtest/gtest.h>

#include "VornaxFixture.h"
#include "wire/Events.h"

namespace {

using Strings = std::vector<std::string>;
using vornaxtest::VornaxFixture;

// Runs the advert manager against a local server and reads its public lists afterwards. Documents
// and faults are put on the server before Build, because start-up already fetches; Settle then has
// to run before the lists, request counts and event counts are read. Later steps of a test start
// single routines or loads again and look at what changed. The request count per path shows which
// document was used, and how often.
class HouseLists : public VornaxFixture {};

// The centre pixel of a downloaded image.
std::array<int, 3> Centre(const engine::Texture& t) {
    // Adding 0.5 before the cast rounds to the nearest step: a channel stored as 240/255 may come
    // back as 239.99 and still reads 240, where plain truncation would give 239.
    engine::Color c = t.GetPixel(t.width() / 2, t.height() / 2);
    return {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
}

TEST_F(HouseLists, CountryDocumentFillsAllThreeListsAndTheirImages) {
    Build();
    Settle();
    EXPECT_EQ(vx->AdBannerTexturesName, (Strings{"banner_autumn.png", "banner_spring.png"}));
    EXPECT_EQ(vx->AdBannerUrls, (Strings{Url("/click/autumn.html"), Url("/click/spring.html")}));
    EXPECT_EQ(vx->bannerRefreshSecond, (std::vector<int>{4, 4}));
    EXPECT_EQ(vx->bannerRandom, 1);
    // bannerRandom is 1 in this document, so only the range 0 to 1 can be checked and not a
    // particular index.
    EXPECT_GE(vx->aktifBannerIndex, 0);
    EXPECT_LT(vx->aktifBannerIndex, 2);
    EXPECT_EQ(vx->AdGecisTexturesName, (Strings{"gecis_autumn.png", "gecis_spring.png", "gecis_summer.png"}));
    EXPECT_EQ(vx->gecisRefreshSayisi, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(vx->AdVideoGecisSrcName, (Strings{"autumn.mp4", "spring.mp4"}));
    EXPECT_EQ(vx->AdVideoGecisSrc, (Strings{Url("/media/video/autumn.mp4"), Url("/media/video/spring.mp4")}));
    ASSERT_EQ(vx->AdBannerTextures.size(), 2u);
    ASSERT_TRUE(vx->AdBannerTextures[0] && vx->AdBannerTextures[1]);
    EXPECT_EQ(Centre(*vx->AdBannerTextures[0]), (std::array<int, 3>{240, 140, 30}));
    EXPECT_EQ(Centre(*vx->AdBannerTextures[1]), (std::array<int, 3>{220, 30, 30}));
    for (const auto& t : vx->AdGecisTextures) EXPECT_TRUE(t);
    EXPECT_TRUE(vx->IsLoadedBanner());
    EXPECT_TRUE(vx->IsLoadedInterstitial());
    // Each routine fetched the document for itself; the default one was never needed.
    EXPECT_EQ(Requests("/vornaxAdTR.txt"), 3u);
    EXPECT_EQ(Requests("/vornaxAd.txt"), 0u);
    // Loaded events are counted per image, not per list: two banners give 2 and three interstitial
    // images give 3.
    EXPECT_EQ(EventCount(wire::EventText(wire::Event::VornaxBannerLoaded)), 2u);
    EXPECT_EQ(EventCount(wire::EventText(wire::Event::VornaxInterstitialLoaded)), 3u);
}

// One row of the fall-back table. A row spoils the country document either with a fault on its
// path or with a replacement text, and then states what both lists must hold.
struct FallBackCase {
    const char* what;
    services::Fault countryFault;
    const char* countryDocument;  // served instead of the TR document when set
    // How many of the three start-up routines went on to the default document, from 0 to 3.
    size_t defaultRequests;
    Strings banners;  // banner list afterwards
    Strings videos;   // video list afterwards
};

class FallBack : public VornaxFixture, public ::testing::WithParamInterface<FallBackCase> {};

// The default document lists three banners beginning with spring, the TR document two beginning
// with autumn, so the list alone tells which document filled it.
const Strings kDefaultBanners = {"banner_spring.png", "banner_summer.png", "banner_autumn.png"};
const Strings kDefaultVideos = {"spring.mp4", "summer.mp4", "autumn.mp4"};

TEST_P(FallBack, CountryDocumentTroubleGivesTheDefaultDocumentItsTurn) {
    const FallBackCase& c = GetParam();
    if (c.countryDocument) Serve("/vornaxAdTR.txt", c.countryDocument);
    // Rows that replace the document pass an empty fault, so their text arrives undisturbed.
    server.SetFault("/vornaxAdTR.txt", c.countryFault);
    Build();
    Settle();
    EXPECT_EQ(vx->AdBannerTexturesName, c.banners);
    EXPECT_EQ(vx->AdVideoGecisSrcName, c.videos);
    EXPECT_EQ(Requests("/vornaxAd.txt"), c.defaultRequests);
    // Three requests, one per routine, hold for every row: a failed country document is not asked
    // for a second time.
    EXPECT_EQ(Requests("/vornaxAdTR.txt"), 3u);
}

// Sets the status alone; the other fields keep their defaults, so the answer is neither reset, cut
// off nor malformed.
services::Fault Status(int s) {
    services::Fault f;
    f.status = s;
    return f;
}
services::Fault Reset() {
    services::Fault f;
    f.reset = true;
    return f;
}
services::Fault Truncated() {
    services::Fault f;
    f.truncate = true;
    return f;
}
// Serves two tables: on the country document it is the "not JSON" row, on an image path the "not
// an image" case.
services::Fault Malformed() {
    services::Fault f;
    f.malformed = true;
    return f;
}

// The request column follows from who rejects the answer. With a 503 all three routines turn to
// the default document, which makes 3. With valid JSON that lacks usable data the banner routine
// accepts the answer and ends with an empty list, so only the other two ask again, which makes 2.
INSTANTIATE_TEST_SUITE_P(
    HouseLists, FallBack,
    ::testing::Values(
        FallBackCase{"error status", Status(503), nullptr, 3, kDefaultBanners, kDefaultVideos},
        FallBackCase{"reset connection", Reset(), nullptr, 3, kDefaultBanners, kDefaultVideos},
        FallBackCase{"cut off answer", Truncated(), nullptr, 3, kDefaultBanners, kDefaultVideos},
        // The banner reader takes any answer that arrived: without a member it keeps its list.
        FallBackCase{
            "no member for this app", {}, R"({"com.maker.othergame": {"bannerImg": []}})", 2, {}, kDefaultVideos},
        FallBackCase{"empty member", {}, R"({"com.sinkhole.game": {}})", 2, {}, kDefaultVideos},
        // No JSON at all: each routine ends there and the default document is not fetched.
        FallBackCase{"not JSON", Malformed(), nullptr, 0, {}, {}}),
    [](const ::testing::TestParamInfo<FallBackCase>& i) {
        std::string n = i.param.what;
        // Test names may not contain spaces, so "not JSON" becomes "not_JSON".
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(HouseLists, BothDocumentsFailingLeavesTheListsEmptyWithoutRetry) {
    server.SetFault("/vornaxAdTR.txt", Status(500));
    server.SetFault("/vornaxAd.txt", Status(404));
    Build();
    Settle();
    // Five more seconds give a delayed retry time to show up in the request counts below.
    tw->Seconds(5);
    Settle();
    EXPECT_FALSE(vx->IsLoadedBanner());
    EXPECT_FALSE(vx->IsLoadedInterstitial());
    EXPECT_TRUE(vx->AdVideoGecisSrc.empty());
    EXPECT_EQ(Requests("/vornaxAdTR.txt"), 3u);
    EXPECT_EQ(Requests("/vornaxAd.txt"), 3u);
    EXPECT_FALSE(VideoStored());
}

TEST_F(HouseLists, WithoutAStoredCountryTheDefaultPathIsAskedTwice) {
    Build();
    Settle();
    // The stored country is read when the routine runs, so changing it after start-up is enough to
    // alter the next fetch.
    world().prefs().SetString("ulke", "");
    server.ClearRequests();
    server.SetFault("/vornaxAd.txt", Status(503));
    vx->StartRoutine(vx->CheckBanner());
    Settle();
    // With no country the first choice is already the default path. It fails with 503, the
    // fall-back asks the same path once more, and that makes 2.
    EXPECT_EQ(Requests("/vornaxAd.txt"), 2u);
    EXPECT_EQ(vx->AdBannerTexturesName.size(), 2u) << "the list stays as it was";
}

TEST_F(HouseLists, AStoredCountryThatIsNoPlainCodeNeverReachesThePath) {
    Build();
    Settle();
    world().prefs().SetString("ulke", "/../geo.json?");
    server.ClearRequests();
    vx->StartRoutine(vx->CheckBanner());
    Settle();
    // A single request shows that the bad code was dropped before the first fetch: the default
    // path was the first choice and succeeded at once.
    EXPECT_EQ(Requests("/vornaxAd.txt"), 1u);
    // The record was cleared before the routine started, so this covers its document request and
    // the image downloads that followed.
    for (const auto& r : server.Requests()) EXPECT_EQ(r.path.find(".."), std::string::npos) << r.path;
    EXPECT_EQ(vx->AdBannerTexturesName, kDefaultBanners);
}

// The banner arrays have lengths 2, 1 and 2 while the interstitial arrays all have 1, so one
// document carries a list to refuse and a list to keep.
TEST_F(HouseLists, ArraysOfUnequalLengthRefuseOnlyTheirList) {
    Serve("/vornaxAdTR.txt", R"({"com.sinkhole.game": {
        "bannerImg": ["http://127.0.0.1:8765/media/banner/banner_spring.png", "http://127.0.0.1:8765/media/banner/banner_summer.png"],
        "bannerUrl": ["http://127.0.0.1:8765/click/spring.html"],
        "bannerRefreshSecond": [3, 3],
        "gecisImg": ["http://127.0.0.1:8765/media/gecis/gecis_spring.png"],
        "gecisUrl": ["http://127.0.0.1:8765/click/spring.html"],
        "gecisRefreshSayisi": [1]}})");
    Build();
    Settle();
    EXPECT_FALSE(vx->IsLoadedBanner());
    EXPECT_TRUE(
        world().log().Contains("VornaxAdManager: the banner list is refused, its arrays differ in length (bannerImg 2, "
                               "bannerUrl 1, bannerRefreshSecond 2)"));
    EXPECT_EQ(vx->AdGecisTexturesName, (Strings{"gecis_spring.png"}));
    // A member without video keys reads as an empty video list; nothing is downloaded.
    EXPECT_TRUE(vx->AdVideoGecisSrc.empty());
    EXPECT_FALSE(VideoStored());
    // A refused list does not count as a failed fetch, so no routine falls back to the default
    // document.
    EXPECT_EQ(Requests("/vornaxAd.txt"), 0u);
}

TEST_F(HouseLists, ImageSlotsStayEmptyWhenTheirDownloadFails) {
    struct Case {
        const char* what;
        services::Fault fault;
    };
    const Case cases[] = {
        {"error status", Status(404)}, {"reset", Reset()}, {"cut off", Truncated()}, {"not an image", Malformed()}};
    Build();
    Settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Spring is entry 1 of the banner list and summer is entry 2 of the interstitial list,
        // which are the slots expected to be empty below.
        server.SetFault("/media/banner/banner_spring.png", c.fault);
        server.SetFault("/media/gecis/gecis_summer.png", c.fault);
        // Events add up over the four cases, so each round compares with the count taken just
        // before its loads.
        const size_t bannerFailed = EventCount(wire::EventText(wire::Event::VornaxBannerLoadFailed));
        const size_t gecisFailed = EventCount(wire::EventText(wire::Event::VornaxInterstitialLoadFailed));
        vx->LoadBanner();
        vx->LoadInterstitial();
        Settle();
        // A failed download leaves an empty slot instead of shortening the list, so textures keep
        // the same index as names and addresses.
        ASSERT_EQ(vx->AdBannerTextures.size(), 2u);
        EXPECT_TRUE(vx->AdBannerTextures[0]) << "autumn";
        EXPECT_FALSE(vx->AdBannerTextures[1]) << "spring failed";
        ASSERT_EQ(vx->AdGecisTextures.size(), 3u);
        EXPECT_TRUE(vx->AdGecisTextures[0] && vx->AdGecisTextures[1]);
        EXPECT_FALSE(vx->AdGecisTextures[2]) << "summer failed";
        EXPECT_TRUE(vx->IsLoadedBanner()) << "an entry counts before its image";
        EXPECT_EQ(EventCount(wire::EventText(wire::Event::VornaxBannerLoadFailed)), bannerFailed + 1);
        EXPECT_EQ(EventCount(wire::EventText(wire::Event::VornaxInterstitialLoadFailed)), gecisFailed + 1);
        server.ClearFaults();
    }
}

TEST_F(HouseLists, AnImageOfAReplacedListDoesNotLandInTheNewList) {
    Build();
    Settle();
    services::Fault slow;
    slow.delayMs = 300;
    server.SetFault("/media/banner/banner_autumn.png", slow);
    vx->LoadBanner();
    // Run until the TR document has been read again and its slow image is on its way.
    for (int i = 0; i < 2000 && Requests("/media/banner/banner_autumn.png") < 2; ++i) {
        tw->Frames(1);
        world().http().WaitForActivity(2);
    }
    // Replaces the list while the delayed autumn image is still pending. The address "x" is only
    // there to keep the three arrays at equal length.
    vx->ProcessBannerWebText(R"({"com.sinkhole.game": {"bannerImg": [")" + Url("/media/banner/banner_summer.png") +
                             R"("], "bannerUrl": ["x"], "bannerRefreshSecond": [2]}})");
    Settle();
    ASSERT_EQ(vx->AdBannerTextures.size(), 1u);
    ASSERT_TRUE(vx->AdBannerTextures[0]);
    // Autumn was entry 0 of the old list and summer is entry 0 of the new one, so a late image
    // stored by index alone would show up here under the wrong name.
    EXPECT_EQ(vx->AdBannerTextures[0]->name(), "banner_summer.png");
}

// The query and the fragment are cut off and percent codes are decoded as UTF-8, so %C3%A7 becomes
// ç and %20 a space. An address without scheme and host, or without a last segment, gives an empty
// name.
TEST(VornaxFileName, NameOfTheLastPathSegmentDecoded) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8765/ads/spring.png?v=3", "spring.png"},
        {"https://cdn.example.com/a/b/%C3%A7i%C3%A7ek%20ad.mp4#t=2", "çiçek ad.mp4"},
        {"https://cdn.example.com/", ""},
        {"https://cdn.example.com", ""},
        {"/media/video/spring.mp4", ""},
        {"not a url", ""},
        {"", ""},
    };
    for (const auto& [url, name] : cases) EXPECT_EQ(VornaxAdManager::GetFileName(url), name) << url;
}

}  // namespace
