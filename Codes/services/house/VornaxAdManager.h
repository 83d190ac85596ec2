// The house-advert manager on the application object: reads the maker's advert lists (per
// country, with a default document), downloads banner and interstitial images into textures,
// keeps one advert video in the persistent data folder, rotates the house banner on a game-time
// tick and shows the image and video interstitials with the game paused. Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Codes/services/ads/AdNetwork.h"
#include "Codes/services/telemetry/Telemetry.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Texture.h"
#include "engine/video/VideoPlayer.h"
#include "wire/Events.h"

namespace engine {
class HttpRequest;
class JsonValue;
}  // namespace engine

class VornaxAdManager : public engine::Behaviour, public AdNetwork {
public:
    static constexpr const char* kTypeName = "VornaxAdManager";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& b) override;
    void OnCreate() override;
    void OnStart() override;

    // ---- banner list
    std::vector<std::string> AdBannerUrls;
    std::vector<std::shared_ptr<engine::Texture>> AdBannerTextures;  // empty slot until its image arrives
    std::vector<std::string> AdBannerTexturesName;
    std::vector<int> bannerRefreshSecond;
    int bannerRandom = 0;
    int aktifBannerIndex = 0;
    int bannerTime = 0;  // ticks since the active banner was put on screen

    // ---- image interstitial list
    std::vector<std::string> AdGecisUrls;
    std::vector<std::shared_ptr<engine::Texture>> AdGecisTextures;
    std::vector<std::string> AdGecisTexturesName;
    std::vector<int> gecisRefreshSayisi;
    int gecisRandom = 0;
    int aktifGecisIndex = 0;

    // ---- video list and the stored video
    std::vector<std::string> AdVideoGecisSrc;
    std::vector<std::string> AdVideoGecisUrls;
    std::vector<std::string> AdVideoGecisSrcName;
    std::vector<int> videoGecisRefreshSayisi;
    int videogecisRandom = 0;
    int aktifVideoGecisIndex = 0;
    std::string indirilecekYer;  // <persistent data folder>/adVideo.mp4
    engine::Ref<engine::VideoPlayer> vp;

    // ---- interstitial state
    int gecisReklamSayisi = 0;  // shows since the active image last changed (image and video)
    bool reklamAcikMi = false;  // a house interstitial is open
    std::shared_ptr<engine::RenderTexture> renderTexture;  // what the video canvas shows

    // ---- lists (routines fetch the document themselves)
    engine::Routine CheckBanner();
    engine::Routine CheckInterstitial();
    engine::Routine CheckVideoInterstitial();
    void LoadBanner();
    void LoadInterstitial();
    void InitializeVideoInterstitial();
    void ProcessBannerWebText(const std::string& AlinanWebText);
    void ProcessWebText(const std::string& AlinanWebText);
    void VideoProcessWebText(const std::string& AlinanWebText);
    static std::string GetFileName(const std::string& url);
    engine::Routine DownloadBannerImage(std::string MediaUrl, int index);
    engine::Routine DownloadGecisImage(std::string MediaUrl, int index);
    void VideoGecisIndexBelirle();
    void LoadVideoInterstitial();
    engine::Routine DownloadAndStoreVideo(std::string src);
    engine::Routine DeleteVideo(std::string indirilecekYer);
    engine::Routine DeleteAndLoadVideo();
    bool IsLoadedBanner() const { return !AdBannerTextures.empty(); }
    bool IsLoadedInterstitial() const { return !AdGecisTextures.empty(); }
    bool IsLoadedVideoInterstitial();
    // A video download is running (a second one is not started meanwhile).
    bool IsDownloadingVideo() const;

    // ---- banner
    void ShowBanner();
    void HideBanner() override;
    void BannerIndexBelirle();
    engine::Routine Zaman();
    void TimeCount();
    void SonrakiBannereGec();
    void OpenBannerUrl();
    void BannerHandleAdOpened();
    void BannerHandleAdClosed();

    // ---- interstitials
    void ShowInterstitial();
    void GecisIndexBelirle();
    void GecisReklamDoldurAc();
    void CloseInterstitial();
    void OpenGecisUrl();
    bool IsInterstitialOpen();
    void ShowVideoInterstitial();
    void VideoGecisReklamDoldurAc();
    void PlayAdVideo(engine::Ref<engine::VideoPlayer> videoPlayer);
    void CloseVideoInterstitial();
    void ClearRenderTexture();
    void OpenVideoGecisUrl();
    void OyunPauseEt();
    void OyunPlayEt();
    engine::SceneObject* ObjeBul(const std::string& objeAd);
    engine::SceneObject* ObjeBul2(const std::string& objeAd, engine::SceneObject* go);

    // ---- the dispatch's seam: the banner, and the video as the dispatched interstitial (the
    // image interstitial is shown only where a scene asks for it)
    std::string_view NetworkKey() const override { return "vx"; }
    bool Offers(AdFormat format) const override {
        return format == AdFormat::kBanner || format == AdFormat::kInterstitial;
    }
    bool IsLoaded(AdFormat format) override;
    void Load(AdFormat format) override;
    void Show(AdFormat format) override;
    bool FullScreenOpen() const override { return reklamAcikMi; }

    // File names of the active entries for the facade's click events ("" when out of range).
    std::string ActiveBannerName() const;
    std::string ActiveGecisName() const;
    std::string ActiveVideoName() const;

private:
    AdHost* Host();
    // Tells the dispatch what became of a house interstitial.
    void Bildir(AdOutcome outcome);
    void Send(wire::Event olay, std::string_view detail = {});
    std::string ListUrl(bool country);
    // The app's member of a list document; invalid (logged) when the text is no JSON object or
    // the member is missing or empty. *notJson tells the two apart.
    engine::JsonValue AppMember(const std::string& text, bool* notJson);
    // Steps shared by the image and video routines: country document, else the default one.
    // False when an answer was no JSON at all (the routine then ends there).
    engine::Routine FetchMemberList(void (VornaxAdManager::*reader)(const std::string&), bool* readable);
    engine::Routine DownloadImage(std::string MediaUrl, int index, bool banner);
    // The keys of one list in the document and the fields it replaces; the three readers share it.
    struct ListSpec {
        const char* what;
        const char* sourceKey;
        const char* urlKey;
        const char* countKey;
        const char* randomKey;
        std::vector<std::string>* names;
        std::vector<std::string>* urls;
        std::vector<int>* counts;
        int* random;
        int* active;
        std::vector<std::string>* sources;                        // video list only
        std::vector<std::shared_ptr<engine::Texture>>* textures;  // image lists only
        unsigned* version;
        bool banner;
    };
    void ReadList(const std::string& text, const ListSpec& list);
    engine::SceneObject* BannerSlot(int index);
    void OpenUrl(const std::vector<std::string>& urls, int index, const char* what);

    engine::Ref<engine::Behaviour> appM;  // the application manager on the same object
    std::shared_ptr<engine::HttpRequest> videoRequest_;
    // Bumped whenever a list is replaced: an image download of an older list is dropped.
    unsigned bannerListVersion_ = 0;
    unsigned gecisListVersion_ = 0;
};
