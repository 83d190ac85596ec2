// VornaxAdManager: list documents, media downloads, the stored video, banner rotation and the
// two interstitial formats. Downloads complete on the main thread; every list is replaced whole.
#include "Codes/services/house/VornaxAdManager.h"

#include "Codes/services/app/LocationData.h"

#include <cctype>
#include <cstdio>

#include "engine/core/World.h"
#include "engine/json/JsonValue.h"
#include "engine/platform/Device.h"
#include "engine/platform/Files.h"
#include "engine/platform/Http.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Settings.h"
#include "engine/ui/Graphic.h"

namespace {

// One fixed name: the presence of this single file is what tells that a video is ready, and a new
// download can only follow the removal of the old one.
constexpr const char* kVideoFile = "adVideo.mp4";

// A negative index is refused before the cast to unsigned. With size 0 no index passes, so an
// empty list needs no check of its own.
bool InRange(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

// The pointer leads into the vector and dies when ReadList replaces the list. Use it at once, or
// copy the value before a routine waits.
template <class T> const T* At(const std::vector<T>& v, int index) {
    return InRange(index, v.size()) ? &v[static_cast<size_t>(index)] : nullptr;
}

// An index outside the list gives an empty name, which Send then treats as an event without
// detail.
std::string NameAt(const std::vector<std::string>& names, int index) {
    const std::string* s = At(names, index);
    return s ? *s : std::string();
}

// The -1 for a character that is no hex digit lets GetFileName leave a malformed escape as it
// stands.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of an array member; missing members count as empty.
size_t Length(const engine::JsonValue& list, const char* key) {
    // A member of another type counts as empty too, so a text where a list belongs makes the
    // lengths differ instead of being read as entries.
    engine::JsonValue v = list[key];
    return v.IsArray() ? v.Count() : 0;
}

// True when the arrays of one list have one length; otherwise logs which differ.
bool SameLengths(engine::Logger& log, const engine::JsonValue& member, const char* list,
                 std::initializer_list<const char*> keys) {
    // The first key is read unconditionally, so the key list must not be empty. Lengths 3, 3 and 2
    // refuse the list; 0, 0 and 0 pass, and the list is then replaced by an empty one.
    size_t first = Length(member, *keys.begin());
    bool same = true;
    std::string lengths;
    for (const char* k : keys) {
        const size_t n = Length(member, k);
        same = same && n == first;
        lengths += std::string(lengths.empty() ? "" : ", ") + k + " " + std::to_string(n);
    }
    // The loop above runs on after the first mismatch so that this message can give the length of
    // each array.
    if (!same)
        log.Warning("VornaxAdManager: the " + std::string(list) + " list is refused, its arrays differ in length (" +
                    lengths + ")");
    return same;
}

// A null texture is assigned like any other: an advert whose image has not arrived blanks the
// picture instead of leaving the previous advert's image above the new click address.
void SetTexture(engine::SceneObject* o, std::shared_ptr<engine::Texture> texture) {
    if (!o) return;
    if (auto* raw = o->GetComponent<engine::RawImage>()) raw->texture = std::move(texture);
}

}  // namespace

// The quoted names are what the visitor sees of this component. Run-time state such as the running
// video request and the list versions is not handed to it.
void VornaxAdManager::Fields(engine::FieldVisitor& v) {
    v("AdBannerUrls", AdBannerUrls);
    v("AdBannerTextures", AdBannerTextures);
    v("AdBannerTexturesName", AdBannerTexturesName);
    v("bannerRefreshSecond", bannerRefreshSecond);
    v("bannerRandom", bannerRandom);
    v("aktifBannerIndex", aktifBannerIndex);
    v("bannerTime", bannerTime);
    v("AdGecisUrls", AdGecisUrls);
    v("AdGecisTextures", AdGecisTextures);
    v("AdGecisTexturesName", AdGecisTexturesName);
    v("gecisRefreshSayisi", gecisRefreshSayisi);
    v("gecisRandom", gecisRandom);
    v("aktifGecisIndex", aktifGecisIndex);
    v("AdVideoGecisSrc", AdVideoGecisSrc);
    v("AdVideoGecisUrls", AdVideoGecisUrls);
    v("AdVideoGecisSrcName", AdVideoGecisSrcName);
    v("videoGecisRefreshSayisi", videoGecisRefreshSayisi);
    v("videogecisRandom", videogecisRandom);
    v("aktifVideoGecisIndex", aktifVideoGecisIndex);
    v("indirilecekYer", indirilecekYer);
    v("vp", vp);
    v("gecisReklamSayisi", gecisReklamSayisi);
    v("reklamAcikMi", reklamAcikMi);
    v("renderTexture", renderTexture);
}

// Methods that can be reached by name from outside the code. A renamed string here breaks whatever
// refers to the old one, and the compiler will not notice.
void VornaxAdManager::Bindings(engine::BindingVisitor& b) {
    b("LoadBanner", &VornaxAdManager::LoadBanner);
    b("LoadInterstitial", &VornaxAdManager::LoadInterstitial);
    b("InitializeVideoInterstitial", &VornaxAdManager::InitializeVideoInterstitial);
    b("LoadVideoInterstitial", &VornaxAdManager::LoadVideoInterstitial);
    b("ShowBanner", &VornaxAdManager::ShowBanner);
    b("HideBanner", &VornaxAdManager::HideBanner);
    b("OpenBannerUrl", &VornaxAdManager::OpenBannerUrl);
    b("BannerHandleAdOpened", &VornaxAdManager::BannerHandleAdOpened);
    b("BannerHandleAdClosed", &VornaxAdManager::BannerHandleAdClosed);
    b("ShowInterstitial", &VornaxAdManager::ShowInterstitial);
    b("CloseInterstitial", &VornaxAdManager::CloseInterstitial);
    b("OpenGecisUrl", &VornaxAdManager::OpenGecisUrl);
    b("ShowVideoInterstitial", &VornaxAdManager::ShowVideoInterstitial);
    b("CloseVideoInterstitial", &VornaxAdManager::CloseVideoInterstitial);
    b("OpenVideoGecisUrl", &VornaxAdManager::OpenVideoGecisUrl);
    b("OyunPauseEt", &VornaxAdManager::OyunPauseEt);
    b("OyunPlayEt", &VornaxAdManager::OyunPlayEt);
}

void VornaxAdManager::OnCreate() {
    // Called for its side effect of filling appM; the result is not needed here.
    Host();
    // Has to be set before the first load or show, since the stored-video check, the download and
    // the player all take their path from this field.
    indirilecekYer = world().files().Root() + "/" + kVideoFile;
}

void VornaxAdManager::OnStart() {
    // Asked again in case the host could not be found at creation. Host() fills appM only while it
    // is empty, so the repeat changes nothing otherwise.
    Host();
    // Both formats start closed. The video canvas is active in the scene file so that its
    // keep-across-loads step runs when it is created.
    if (!reklamAcikMi)
        for (const char* canvas : {"AdsCanvas", "VideoAdsCanvas"})
            if (engine::SceneObject* o = ObjeBul(canvas)) o->SetActive(false);
    // The scene names the render texture once, here; the player draws into it and the video
    // canvas's image shows it.
    if (vp && renderTexture) {
        // Only empty places are filled: a target or texture already set is left alone.
        if (!vp->targetTexture) vp->targetTexture = renderTexture;
        if (auto* raw = vp->object().GetComponent<engine::RawImage>(); raw && !raw->texture)
            raw->texture = renderTexture;
    }
    // The one start of the banner tick. A second running Zaman would count bannerTime twice a
    // second and halve the time a banner stays.
    StartRoutine(Zaman());
}

AdHost* VornaxAdManager::Host() {
    AdHost* host = GetComponent<AdHost>();
    // AdHost is not itself a Behaviour here, so the cast goes across to the other base of the same
    // object and gives null if there is none. The host is looked up on each call; only the
    // reference is kept.
    if (host && !appM) appM = engine::Ref<engine::Behaviour>(dynamic_cast<engine::Behaviour*>(host));
    return host;
}

void VornaxAdManager::Bildir(AdOutcome outcome) {
    // Image and video interstitials are both reported as kInterstitial, so the receiver cannot
    // tell them apart. Without a host the report is dropped silently.
    if (AdHost* host = Host()) host->Outcomes().OnAdOutcome(*this, AdFormat::kInterstitial, outcome);
}

// For the interstitial the answer depends on the stored video file, not on the image list; any
// format other than these two is reported as not loaded.
bool VornaxAdManager::IsLoaded(AdFormat format) {
    if (format == AdFormat::kBanner) return IsLoadedBanner();
    return format == AdFormat::kInterstitial && IsLoadedVideoInterstitial();
}

// Returns before anything has arrived: the work goes on in routines, and IsLoaded has to be asked
// again later.
void VornaxAdManager::Load(AdFormat format) {
    if (format == AdFormat::kBanner) LoadBanner();
    else if (format == AdFormat::kInterstitial) LoadVideoInterstitial();
}

// Does not promise an advert on screen. With nothing loaded, both methods start a load and return,
// so a later call is needed to show it.
void VornaxAdManager::Show(AdFormat format) {
    if (format == AdFormat::kBanner) ShowBanner();
    else if (format == AdFormat::kInterstitial) ShowVideoInterstitial();
}

void VornaxAdManager::Send(wire::Event olay, std::string_view detail) {
    // The text is built only for the warning below; the telemetry component gets the event itself.
    const std::string name = detail.empty() ? wire::EventText(olay) : wire::EventText(olay, detail);
    if (Telemetry* telemetry = GetComponent<Telemetry>()) {
        if (detail.empty()) telemetry->Send(olay);
        else telemetry->Send(olay, detail);
    } else {
        log().Warning("VornaxAdManager: no AppManager on this object; event not sent: " + name);
    }
}

// ------------------------------------------------------------------ list documents

std::string VornaxAdManager::ListUrl(bool country) {
    // Trailing slashes are dropped because one is added below, so the setting may end in none, one
    // or several.
    std::string base = world().settings().GetString("adListUrl");
    while (!base.empty() && base.back() == '/') base.pop_back();
    // With "TR" stored the country document is vornaxAdTR.txt and the default one vornaxAd.txt.
    // With nothing stored both calls give the default address.
    std::string ulke = country ? world().prefs().GetString("ulke") : std::string();
    // The code comes from a geolocation answer; only a plain code may become part of a path.
    if (!ulke.empty() && !UlkeKoduGecerli(ulke)) {
        log().Warning("VornaxAdManager: the stored country is not a plain code; the default list is used");
        ulke.clear();
    }
    return base + "/vornaxAd" + ulke + ".txt";
}

engine::JsonValue VornaxAdManager::AppMember(const std::string& text, bool* notJson) {
    engine::JsonValue doc = engine::JsonValue::Parse(text);
    // Written before the early return, so the caller gets an answer in both cases: true for
    // unreadable text, false for readable text that merely lacks this app.
    if (notJson) *notJson = !doc.IsValid();
    if (!doc.IsValid()) {
        log().Warning("VornaxAdManager: the house-advert list is not JSON: " + doc.Error());
        return {};
    }
    // One document can serve several apps, each under its own identifier. An empty object is
    // treated like a missing member, so it cannot wipe the list in use.
    engine::JsonValue member = doc[world().device().AppIdentifier()];
    if (!member.IsObject() || member.Count() == 0) return {};
    return member;
}

// Here the default document is asked for only when the country request fails. A country answer
// without this app's member ends the routine, and ReadList leaves the current banners in place.
engine::Routine VornaxAdManager::CheckBanner() {
    auto request = world().http().Get(ListUrl(true));
    co_await engine::Await(request);
    if (!request->Result().Failed()) {
        ProcessBannerWebText(request->Result().body);
        co_return;
    }
    log().Warning("VornaxAdManager: banner list " + request->Url() + " failed: " + request->Result().error);
    request = world().http().Get(ListUrl(false));
    co_await engine::Await(request);
    if (!request->Result().Failed()) ProcessBannerWebText(request->Result().body);
    else log().Warning("VornaxAdManager: banner list " + request->Url() + " failed: " + request->Result().error);
}

// Both callers await this routine with `readable` as a local of their own, which keeps the pointer
// valid across the waits. It stays true when both requests fail: false means that an answer came
// and was not JSON.
engine::Routine VornaxAdManager::FetchMemberList(void (VornaxAdManager::*reader)(const std::string&), bool* readable) {
    *readable = true;
    auto request = world().http().Get(ListUrl(true));
    co_await engine::Await(request);
    if (!request->Result().Failed()) {
        bool notJson = false;
        // Parsed here only to choose between the documents; the reader parses the same text again
        // for its list.
        if (AppMember(request->Result().body, &notJson).IsValid()) {
            (this->*reader)(request->Result().body);
            co_return;
        }
        // Broken text ends the search, while a readable document without this app goes on to the
        // default one below.
        if (notJson) {
            *readable = false;
            co_return;
        }
    } else {
        log().Warning("VornaxAdManager: list " + request->Url() + " failed: " + request->Result().error);
    }
    request = world().http().Get(ListUrl(false));
    co_await engine::Await(request);
    if (!request->Result().Failed()) {
        bool notJson = false;
        // The returned member is ignored: if the default document lacks the app too, the reader
        // returns without touching the list.
        AppMember(request->Result().body, &notJson);
        if (notJson) *readable = false;
        else (this->*reader)(request->Result().body);
    } else {
        log().Warning("VornaxAdManager: list " + request->Url() + " failed: " + request->Result().error);
    }
}

engine::Routine VornaxAdManager::CheckInterstitial() {
    // Needed by FetchMemberList, but nothing follows here that would depend on it.
    bool readable = true;
    co_await FetchMemberList(&VornaxAdManager::ProcessWebText, &readable);
}

engine::Routine VornaxAdManager::CheckVideoInterstitial() {
    // The old file goes first because LoadVideoInterstitial downloads nothing while one exists;
    // otherwise the new list's entry would be paired with the old video.
    co_await DeleteVideo(indirilecekYer);
    bool readable = true;
    co_await FetchMemberList(&VornaxAdManager::VideoProcessWebText, &readable);
    // After failed requests this still runs and works with the list already held; only an answer
    // that was not JSON stops it.
    if (readable) LoadVideoInterstitial();
}

void VornaxAdManager::LoadBanner() { StartRoutine(CheckBanner()); }
void VornaxAdManager::LoadInterstitial() { StartRoutine(CheckInterstitial()); }
void VornaxAdManager::InitializeVideoInterstitial() { StartRoutine(CheckVideoInterstitial()); }

// Shared reader of the three lists. All checks come before the first assignment, so a refused
// document leaves the old list whole. After that names, addresses, counts and images or sources
// have one length, and index i means the same advert in each.
void VornaxAdManager::ReadList(const std::string& text, const ListSpec& list) {
    engine::JsonValue m = AppMember(text, nullptr);
    if (!m.IsValid()) return;
    if (!SameLengths(log(), m, list.what, {list.sourceKey, list.urlKey, list.countKey})) return;
    const size_t n = Length(m, list.sourceKey);
    // The slots exist before their images do. IsLoadedBanner and IsLoadedInterstitial therefore
    // turn true as soon as a list with entries is read, and whoever shows an advert must cope with
    // a null texture.
    if (list.textures) list.textures->assign(n, nullptr);
    if (list.sources) list.sources->assign(n, {});
    list.names->assign(n, {});
    list.urls->assign(n, {});
    list.counts->assign(n, 0);
    *list.random = m[list.randomKey].AsInt(0);
    // Raised before the downloads below start, so they note the new number while those still
    // running for the old list find a difference and drop their image.
    if (list.version) ++*list.version;
    for (size_t i = 0; i < n; ++i) {
        const std::string source = m[list.sourceKey][i].AsString();
        (*list.urls)[i] = m[list.urlKey][i].AsString();
        (*list.counts)[i] = m[list.countKey][i].AsInt(0);
        (*list.names)[i] = GetFileName(source);
        if (list.sources) (*list.sources)[i] = source;
        // One routine per entry, all started without waiting for each other; images may arrive in
        // any order, and the index carries each to its slot.
        if (list.textures)
            StartRoutine(list.banner ? DownloadBannerImage(source, static_cast<int>(i))
                                     : DownloadGecisImage(source, static_cast<int>(i)));
    }
    // Without random choice the active index is carried over from the previous list.
    if (*list.random == 1) *list.active = world().random().Range(0, static_cast<int>(n));
}

// The braces fill ListSpec by position, and neighbouring fields share a type, so a swapped pair
// compiles unnoticed. A change in the order of ListSpec has to be made in all three readers.
void VornaxAdManager::ProcessBannerWebText(const std::string& AlinanWebText) {
    ReadList(AlinanWebText, {"banner", "bannerImg", "bannerUrl", "bannerRefreshSecond", "bannerRandom",
                             &AdBannerTexturesName, &AdBannerUrls, &bannerRefreshSecond, &bannerRandom,
                             &aktifBannerIndex, nullptr, &AdBannerTextures, &bannerListVersion_, true});
}

// The final false sends the images through DownloadGecisImage, which must match the gecis version
// counter given here.
void VornaxAdManager::ProcessWebText(const std::string& AlinanWebText) {
    ReadList(AlinanWebText, {"interstitial", "gecisImg", "gecisUrl", "gecisRefreshSayisi", "gecisRandom",
                             &AdGecisTexturesName, &AdGecisUrls, &gecisRefreshSayisi, &gecisRandom, &aktifGecisIndex,
                             nullptr, &AdGecisTextures, &gecisListVersion_, false});
}

// Keeps source addresses instead of textures, so reading this list downloads nothing. A single
// video is fetched later by LoadVideoInterstitial, which is why no version counter is passed.
void VornaxAdManager::VideoProcessWebText(const std::string& AlinanWebText) {
    ReadList(AlinanWebText, {"video", "videoGecisSrc", "videoGecisUrl", "videoGecisRefreshSayisi", "videoGecisRandom",
                             &AdVideoGecisSrcName, &AdVideoGecisUrls, &videoGecisRefreshSayisi, &videogecisRandom,
                             &aktifVideoGecisIndex, &AdVideoGecisSrc, nullptr, nullptr, false});
}

// For a path "/x/ad%201.png" followed by "?v=2" the result is "ad 1.png": the query is cut, the
// escape decoded and the text after the last slash kept. Anything that is not an absolute address
// gives an empty name.
std::string VornaxAdManager::GetFileName(const std::string& url) {
    // An absolute URI: a scheme, "://", an authority; the path runs to the query or fragment.
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0) return {};
    for (size_t i = 0; i < scheme; ++i)
        if (!std::isalnum(static_cast<unsigned char>(url[i])) && url[i] != '+' && url[i] != '-' && url[i] != '.')
            return {};
    // The search starts behind "://", so the slash found is the one that ends the authority. An
    // address without a path has no file name.
    const size_t pathStart = url.find('/', scheme + 3);
    if (pathStart == std::string::npos) return {};
    // Cut before decoding, so that an escaped question mark (%3F) stays part of the name instead
    // of ending the path.
    const size_t pathEnd = url.find_first_of("?#", pathStart);
    const std::string path =
        url.substr(pathStart, pathEnd == std::string::npos ? std::string::npos : pathEnd - pathStart);
    std::string decoded;
    for (size_t i = 0; i < path.size(); ++i) {
        // Both digits must exist and be hex: "%20" becomes 2 * 16 + 0 = 32, a space, while "%zz"
        // or a lone "%" at the end is copied unchanged.
        if (path[i] == '%' && i + 2 < path.size() + 0 && HexValue(path[i + 1]) >= 0 && HexValue(path[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    // Searched after decoding, so an escaped slash separates too: "a%2Fb.png" gives "b.png". A
    // path that ends in a slash gives an empty name.
    const size_t slash = decoded.find_last_of('/');
    return slash == std::string::npos ? decoded : decoded.substr(slash + 1);
}

// The address is taken by value because the routine outlives the call that started it. The list
// version is noted before the wait and compared after it.
engine::Routine VornaxAdManager::DownloadImage(std::string MediaUrl, int index, bool banner) {
    const unsigned version = banner ? bannerListVersion_ : gecisListVersion_;
    auto request = world().http().GetTexture(MediaUrl);
    co_await engine::Await(request);
    // A successful answer may still hold no usable image, hence both tests. The slot then stays
    // empty, and the advert keeps its place in the rotation.
    if (!request->Result().Ok() || !request->Result().image) {
        log().Warning("VornaxAdManager: image " + MediaUrl + " failed: " + request->Result().error);
        Send(banner ? wire::Event::VornaxBannerLoadFailed : wire::Event::VornaxInterstitialLoadFailed);
        co_return;
    }
    // A list read meanwhile has other adverts at these indexes: the image is not theirs.
    if (version != (banner ? bannerListVersion_ : gecisListVersion_)) co_return;
    auto& slots = banner ? AdBannerTextures : AdGecisTextures;
    if (!InRange(index, slots.size())) co_return;
    // The image is moved out of the answer, which must not be read for it afterwards.
    auto texture = std::make_shared<engine::Texture>(std::move(*request->Result().image));
    texture->setName(GetFileName(MediaUrl));
    slots[static_cast<size_t>(index)] = std::move(texture);
    Send(banner ? wire::Event::VornaxBannerLoaded : wire::Event::VornaxInterstitialLoaded);
}

engine::Routine VornaxAdManager::DownloadBannerImage(std::string MediaUrl, int index) {
    co_await DownloadImage(std::move(MediaUrl), index, true);
}

engine::Routine VornaxAdManager::DownloadGecisImage(std::string MediaUrl, int index) {
    co_await DownloadImage(std::move(MediaUrl), index, false);
}

// ------------------------------------------------------------------ the stored video

bool VornaxAdManager::IsLoadedVideoInterstitial() { return world().files().Exists(indirilecekYer); }

// False before the first download and again once the last one is done, whether it succeeded or
// not.
bool VornaxAdManager::IsDownloadingVideo() const { return videoRequest_ && !videoRequest_->Done(); }

void VornaxAdManager::VideoGecisIndexBelirle() {
    // A random draw may pick the same entry again. Otherwise the index steps on and wraps: with
    // three entries 0, 1, 2, then 0. An empty list gives 0, which also avoids a division by zero.
    if (videogecisRandom == 1)
        aktifVideoGecisIndex = world().random().Range(0, static_cast<int>(AdVideoGecisSrc.size()));
    else
        aktifVideoGecisIndex =
            AdVideoGecisUrls.empty() ? 0 : (aktifVideoGecisIndex + 1) % static_cast<int>(AdVideoGecisUrls.size());
}

void VornaxAdManager::LoadVideoInterstitial() {
    // The running download already is the next video; advancing now would part the index
    // (click URL, file name) from the file being stored.
    if (IsDownloadingVideo()) {
        log().Info("LoadVideoInterstitial: a video download is still running");
        return;
    }
    VideoGecisIndexBelirle();
    log().Info("LoadVideoInterstitial");
    if (!IsLoadedVideoInterstitial() && !AdVideoGecisSrc.empty()) {
        // The address is copied into the routine's parameter, since the list it points into may be
        // replaced while the download runs.
        if (const std::string* src = At(AdVideoGecisSrc, aktifVideoGecisIndex))
            StartRoutine(DownloadAndStoreVideo(*src));
        // The player's address is not set on this path; the routine does that once the file is
        // complete.
        return;
    }
    if (vp) vp->url = indirilecekYer;
}

engine::Routine VornaxAdManager::DownloadAndStoreVideo(std::string src) {
    if (IsLoadedVideoInterstitial() || IsDownloadingVideo()) co_return;
    // The engine streams into a temporary file and renames it only when the answer is complete,
    // so a failed or running download never counts as a stored video.
    auto request = world().http().GetFile(src, indirilecekYer);
    // Kept in the member before the wait, because this is what IsDownloadingVideo looks at to hold
    // back a second download.
    videoRequest_ = request;
    co_await engine::Await(request);
    if (!request->Result().Ok()) {
        log().Warning("Video indirme hatası: " + request->Result().error);
        // No file is left behind, so the next request to load or show a video moves on to another
        // entry and tries again.
        co_return;
    }
    if (vp) vp->url = indirilecekYer;
    log().Info("Video indirildi ve kaydedildi: " + indirilecekYer);
}

engine::Routine VornaxAdManager::DeleteVideo(std::string indirilecekYer) {
    if (world().files().Exists(indirilecekYer)) {
        world().files().Delete(indirilecekYer);
        log().Info("Önceki video dosyası silindi.");
    }
    co_await engine::NextFrame{};
}

// The deletion has to finish first: LoadVideoInterstitial takes an existing file as ready and
// would not fetch the next one.
engine::Routine VornaxAdManager::DeleteAndLoadVideo() {
    co_await DeleteVideo(indirilecekYer);
    LoadVideoInterstitial();
}

// ------------------------------------------------------------------ banner

engine::SceneObject* VornaxAdManager::BannerSlot(int index) {
    engine::SceneObject* canvas = world().FindWithTag("bannerCanvas");
    if (!canvas || canvas->children().empty() || canvas->children()[0]->children().empty()) {
        log().Warning("VornaxAdManager: no banner canvas with its slots (tag bannerCanvas)");
        return nullptr;
    }
    // The slots are the grandchildren's level: canvas, first child, its first child, then its
    // children. The test above covers the two fixed steps; the slot index is checked separately.
    const auto& slots = canvas->children()[0]->children()[0]->children();
    if (!InRange(index, slots.size())) {
        log().Warning("VornaxAdManager: the banner canvas has no slot " + std::to_string(index));
        return nullptr;
    }
    return slots[static_cast<size_t>(index)];
}

void VornaxAdManager::ShowBanner() {
    Send(wire::Event::VornaxBannerRequest);
    // With no list yet, this call only starts fetching one. The banner does not appear by itself
    // when the list arrives; ShowBanner has to be called again.
    if (!IsLoadedBanner()) {
        Send(wire::Event::VornaxBannerNotLoaded);
        StartRoutine(CheckBanner());
        return;
    }
    // The count starts over so that the active banner gets its full time from this moment.
    bannerTime = 0;
    engine::SceneObject* image = BannerSlot(0);
    if (image) image->SetActive(true);
    if (engine::SceneObject* other = BannerSlot(2)) other->SetActive(true);
    Send(wire::Event::VornaxBannerShown);
    Send(wire::Event::VornaxBannerShownFile, ActiveBannerName());
    const auto* texture = At(AdBannerTextures, aktifBannerIndex);
    SetTexture(image, texture ? *texture : nullptr);
}

void VornaxAdManager::HideBanner() {
    if (engine::SceneObject* image = BannerSlot(0)) image->SetActive(false);
    if (engine::SceneObject* other = BannerSlot(2)) other->SetActive(false);
    Send(wire::Event::VornaxBannerHide);
}

void VornaxAdManager::BannerIndexBelirle() {
    if (bannerRandom == 1) aktifBannerIndex = world().random().Range(0, static_cast<int>(AdBannerTextures.size()));
    else if (!AdBannerUrls.empty()) aktifBannerIndex = (aktifBannerIndex + 1) % static_cast<int>(AdBannerUrls.size());
}

engine::Routine VornaxAdManager::Zaman() {
    for (;;) {
        // Counts before it waits, so the first tick falls at the start of the routine and not a
        // second later.
        TimeCount();
        co_await engine::WaitSeconds{1};
    }
}

void VornaxAdManager::TimeCount() {
    const int* refresh = At(bannerRefreshSecond, aktifBannerIndex);
    // Until a list has been read there is no entry for the index, and neither the time nor the
    // rotation moves.
    if (!refresh) return;
    ++bannerTime;
    // The comparison is strict: with a value of 30 the banner stays through ticks 1 to 30 and
    // changes on the 31st, where the count returns to 0.
    if (bannerTime > *refresh) SonrakiBannereGec();
}

void VornaxAdManager::SonrakiBannereGec() {
    bannerTime = 0;
    BannerIndexBelirle();
    const auto* texture = At(AdBannerTextures, aktifBannerIndex);
    // The image comes from the host here, not from BannerSlot. Without host or image the index
    // still moves on, and the next ShowBanner picks up the new banner.
    AdHost* host = Host();
    if (engine::SceneObject* image = host ? host->BannerImage() : nullptr)
        SetTexture(image, texture ? *texture : nullptr);
    Send(wire::Event::VornaxBannerShownFile, ActiveBannerName());
}

void VornaxAdManager::OpenUrl(const std::vector<std::string>& urls, int index, const char* what) {
    const std::string* url = At(urls, index);
    if (!url) {
        log().Warning(std::string("VornaxAdManager: no click-through address for the active ") + what);
        return;
    }
    // The device opens http and https addresses only and logs anything else.
    world().device().OpenUrl(*url);
}

void VornaxAdManager::OpenBannerUrl() { OpenUrl(AdBannerUrls, aktifBannerIndex, "banner"); }

void VornaxAdManager::BannerHandleAdOpened() {
    log().Info("Vornax banner açıldı...");
    Send(wire::Event::VornaxBannerOpened);
}

void VornaxAdManager::BannerHandleAdClosed() {
    log().Info("Vornax banner kapatıldı...");
    Send(wire::Event::VornaxBannerClosed);
}

std::string VornaxAdManager::ActiveBannerName() const { return NameAt(AdBannerTexturesName, aktifBannerIndex); }
std::string VornaxAdManager::ActiveGecisName() const { return NameAt(AdGecisTexturesName, aktifGecisIndex); }
std::string VornaxAdManager::ActiveVideoName() const { return NameAt(AdVideoGecisSrcName, aktifVideoGecisIndex); }

// ------------------------------------------------------------------ interstitials

void VornaxAdManager::ShowInterstitial() {
    Bildir(AdOutcome::kTakingScreen);
    // Without a list this call only starts fetching it; the game is not paused and no advert
    // appears later by itself.
    if (AdGecisTextures.empty()) {
        StartRoutine(CheckInterstitial());
        return;
    }
    // Tested before the pause below: without the canvas there would be nothing to close and time
    // would stay at 0.
    if (!ObjeBul("AdsCanvas")) {
        log().Warning("VornaxAdManager: no object named AdsCanvas; the interstitial is not shown");
        return;
    }
    const int* refresh = At(gecisRefreshSayisi, aktifGecisIndex);
    // With a value of 3 the image is kept for counts 0, 1 and 2; the next show finds 3, resets the
    // count and picks a new one. Video shows raise the same count, so they bring the change
    // forward.
    if (!refresh || gecisReklamSayisi >= *refresh) {
        gecisReklamSayisi = 0;
        GecisIndexBelirle();
    }
    GecisReklamDoldurAc();
    ++gecisReklamSayisi;
    world().time().setTimeScale(0);
}

void VornaxAdManager::GecisIndexBelirle() {
    if (gecisRandom == 1) aktifGecisIndex = world().random().Range(0, static_cast<int>(AdGecisTextures.size()));
    else if (!AdGecisUrls.empty()) aktifGecisIndex = (aktifGecisIndex + 1) % static_cast<int>(AdGecisUrls.size());
}

void VornaxAdManager::GecisReklamDoldurAc() {
    Send(wire::Event::VornaxInterstitialShown);
    Send(wire::Event::VornaxInterstitialShownFile, ActiveGecisName());
    // The flag behind FullScreenOpen, shared by both interstitials; the matching close method
    // clears it.
    reklamAcikMi = true;
    engine::SceneObject* canvas = ObjeBul("AdsCanvas");
    if (!canvas) {
        log().Warning("VornaxAdManager: no object named AdsCanvas");
        return;
    }
    canvas->SetActive(true);
    if (canvas->children().empty() || canvas->children()[0]->children().empty()) {
        log().Warning("VornaxAdManager: AdsCanvas has no image two levels down");
        return;
    }
    const auto* texture = At(AdGecisTextures, aktifGecisIndex);
    SetTexture(canvas->children()[0]->children()[0], texture ? *texture : nullptr);
}

void VornaxAdManager::CloseInterstitial() {
    Send(wire::Event::VornaxInterstitialClosed);
    world().time().setTimeScale(1);
    // Reported while the canvas is still up and the flag still set, so a receiver that asks
    // FullScreenOpen during this call gets true. Time already runs again by then.
    Bildir(AdOutcome::kClosed);
    if (engine::SceneObject* canvas = ObjeBul("AdsCanvas")) canvas->SetActive(false);
    reklamAcikMi = false;
}

void VornaxAdManager::OpenGecisUrl() { OpenUrl(AdGecisUrls, aktifGecisIndex, "interstitial"); }

// Asks the canvas, not reklamAcikMi, because that flag is also set while a video advert is open.
bool VornaxAdManager::IsInterstitialOpen() {
    engine::SceneObject* canvas = ObjeBul("AdsCanvas");
    return canvas && canvas->activeSelf();
}

void VornaxAdManager::ShowVideoInterstitial() {
    Bildir(AdOutcome::kTakingScreen);
    if (!IsLoadedVideoInterstitial()) {
        // Starts or continues the download and shows nothing this time; the pause further down is
        // not reached.
        LoadVideoInterstitial();
        return;
    }
    // Without its canvas there would be no close control, and the game would stay paused.
    if (!ObjeBul("VideoAdsCanvas")) {
        log().Warning("VornaxAdManager: no object named VideoAdsCanvas; the video advert is not shown");
        return;
    }
    VideoGecisReklamDoldurAc();
    ++gecisReklamSayisi;
    // Last step, after the returns above, so that time stops only once the advert has been opened.
    world().time().setTimeScale(0);
}

void VornaxAdManager::VideoGecisReklamDoldurAc() {
    PlayAdVideo(vp);
    reklamAcikMi = true;
    Send(wire::Event::VornaxVideoShown);
    Send(wire::Event::VornaxVideoShownFile, ActiveVideoName());
}

void VornaxAdManager::PlayAdVideo(engine::Ref<engine::VideoPlayer> videoPlayer) {
    if (!IsLoadedVideoInterstitial()) {
        log().Info("Video dosyası bulunamadı.");
        return;
    }
    if (engine::SceneObject* canvas = ObjeBul("VideoAdsCanvas")) canvas->SetActive(true);
    else log().Warning("VornaxAdManager: no object named VideoAdsCanvas");
    if (!videoPlayer) {
        log().Warning("VornaxAdManager: no video player set (vp)");
        return;
    }
    // Set again before playing, since a file stored in an earlier run counts as loaded although no
    // download of this run has set the address.
    videoPlayer->url = indirilecekYer;
    videoPlayer->Play();
}

void VornaxAdManager::CloseVideoInterstitial() {
    Send(wire::Event::VornaxVideoClosed);
    world().time().setTimeScale(1);
    Bildir(AdOutcome::kClosed);
    ClearRenderTexture();
    if (engine::SceneObject* canvas = ObjeBul("VideoAdsCanvas")) canvas->SetActive(false);
    reklamAcikMi = false;
    // The video just closed is removed and the next one fetched while the game goes on, so a
    // stored video is normally shown once.
    StartRoutine(DeleteAndLoadVideo());
}

void VornaxAdManager::ClearRenderTexture() {
    if (renderTexture) renderTexture->Release();
}

void VornaxAdManager::OpenVideoGecisUrl() { OpenUrl(AdVideoGecisUrls, aktifVideoGecisIndex, "video"); }

void VornaxAdManager::OyunPauseEt() { world().time().setTimeScale(0); }
// Sets the scale to 1 rather than to the value before the pause; a slow-motion scale in force
// earlier is not restored.
void VornaxAdManager::OyunPlayEt() { world().time().setTimeScale(1); }

engine::SceneObject* VornaxAdManager::ObjeBul(const std::string& objeAd) {
    // The active scene's roots first, then the objects kept across scene loads: the video
    // canvas is one of those once the start scene has handed over.
    for (engine::SceneObject* root : world().AllRoots()) {
        // The first exact match wins, depth first, so the canvas names must be unique. Inactive
        // objects must be found as well, because the canvases are switched off here and looked up
        // again to be shown.
        if (root->name() == objeAd) return root;
        if (engine::SceneObject* found = ObjeBul2(objeAd, root)) return found;
    }
    return nullptr;
}

// Looks only below `go` and does not compare `go` itself, which is why ObjeBul tests each root
// first.
engine::SceneObject* VornaxAdManager::ObjeBul2(const std::string& objeAd, engine::SceneObject* go) {
    if (!go) return nullptr;
    for (engine::SceneObject* child : go->children()) {
        if (child->name() == objeAd) return child;
        if (engine::SceneObject* found = ObjeBul2(objeAd, child)) return found;
    }
    return nullptr;
}
