// The telemetry event vocabulary shared by the game, the services stand-in and the tests: one row
// per event with the exact text the game sends in the record's "olay" (blanks included, the
// statistics server and its dashboard match them byte for byte) and the parts it carries.
// Adding an event is adding a row here; nothing else lists the texts.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wire {

// How an event's name is built from its text.
enum class EventForm : uint8_t {
    kExact,   // the text alone
    kPrefix,  // the text, then one variable part
    kJoined,  // a variable part, the text, a second variable part
};

// id, text, form, the variable parts (what follows or surrounds the text) or, for the nameless
// event, the record fields that make it worth sending.
#define WIRE_EVENTS(X)                                                                            \
    /* application manager */                                                                     \
    X(Location, "", kExact, "ulke sehir bolge zaman_dilimi ip")                                   \
    X(Foreground, "Foreground", kExact, "")                                                       \
    X(Background, "Background", kExact, "")                                                       \
    /* consent and SDK start-up */                                                                \
    X(ConsentFailed, "Failed to gather consent with error", kExact, "")                           \
    X(ConsentUpdated, "Google Mobile Ads consent updated", kExact, "")                            \
    X(ConsentAtInitialize, "Consent info GMAInitialize > ", kPrefix, "purpose consents")          \
    X(ConsentInfoUpdate, "Consent info update > ", kPrefix, "purpose consents")                   \
    X(SdkInitFailed, "Google Mobile Ads initialization failed", kExact, "")                       \
    X(SdkInitComplete, "Google Mobile Ads initialization complete", kExact, "")                   \
    /* SDK banner */                                                                              \
    X(AdmobBannerInitialize, "Admob banner initialize", kExact, "")                               \
    X(AdmobBannerShow, "Admob Banner Goster", kExact, "")                                         \
    X(AdmobBannerHide, "Admob Banner Gizle", kExact, "")                                          \
    X(AdmobBannerDestroyed, "Admob Banner Destroy Edildi", kExact, "")                            \
    X(AdmobBannerLoaded, "Admob Banner Yuklendi", kExact, "")                                     \
    X(AdmobBannerLoadFailed, "Admob Banner Yukleme Basarisiz oldu", kExact, "")                   \
    X(AdmobBannerPaid, "Admob Banner OnAdPaid", kExact, "")                                       \
    X(AdmobBannerImpression, "Admob Banner OnAdImpressionRecorded", kExact, "")                   \
    X(AdmobBannerClicked, "Admob Banner tiklandi", kExact, "")                                    \
    X(AdmobBannerOpened, "Admob Banner acildi", kExact, "")                                       \
    X(AdmobBannerClosed, "Admob Banner kapatildi", kExact, "")                                    \
    /* SDK app-open advert and the loading cover */                                               \
    X(AdmobAppOpenLoaded, "Admob Acilis Basariyla Yuklendi", kExact, "")                          \
    X(AdmobAppOpenLoadFailed, "Admob Acilis Reklam Yukleme Basarisiz oldu", kExact, "")           \
    X(AdmobAppOpenShow, "Admob  Acilis Reklami Show Oldu", kExact, "")                            \
    X(AdmobAppOpenNotReady, "Admob acilis reklami henuz hazir degil", kExact, "")                 \
    X(AdmobAppOpenPaid, "Admob Acilis OnPaidEvent", kExact, "")                                   \
    X(AdmobAppOpenImpression, "Admob Acilis OnAdDidRecordImpression", kExact, "")                 \
    X(AdmobAppOpenClicked, "Admob Acilis Reklami Tiklandi", kExact, "")                           \
    X(AdmobAppOpenOpened, "Admob Acilis Reklami Acildi", kExact, "")                              \
    X(AdmobAppOpenClosed, "Admob Acilis Reklami Kapatildi", kExact, "")                           \
    X(AdmobAppOpenShowFailed, "Admob Acilis  Load olan acilis reklami gosterilemedi", kExact, "") \
    X(LoadingCoverClosed, "Acilis Loading Canvas Kapatildi", kExact, "")                          \
    X(LoadingCoverAlreadyGone, "Acilis Loading Canvas zaten yoktu (null).", kExact, "")           \
    /* SDK interstitial */                                                                        \
    X(AdmobInterstitialLoaded, "Admob Gecis reklami yuklendi", kExact, "")                        \
    X(AdmobInterstitialLoadFailed, "Admob Gecis reklami load basarisiz oldu ", kExact, "")        \
    X(AdmobInterstitialRequest, "Admob Gecis reklam istegi", kExact, "")                          \
    X(AdmobInterstitialNotReady, "Admob Gecis reklam hazir degil", kExact, "")                    \
    X(AdmobInterstitialPaid, "Admob gecis reklami OnAdPaid", kExact, "")                          \
    X(AdmobInterstitialImpression, "Admob gecis reklami OnAdImpressionRecorded", kExact, "")      \
    X(AdmobInterstitialClicked, "Admob gecis reklami tiklandi", kExact, "")                       \
    X(AdmobInterstitialOpened, "Admob gecis reklam gosterildi", kExact, "")                       \
    X(AdmobInterstitialClosed, "Admob gecis reklami kapatildi", kExact, "")                       \
    X(AdmobInterstitialShowFailed, "Admob yüklü Gecis reklami gösterilemedi ", kExact, "")        \
    /* SDK rewarded advert and the not-ready message */                                           \
    X(AdmobRewardedLoaded, "Admob Odullu Reklam Yuklendi", kExact, "")                            \
    X(AdmobRewardedLoadFailed, "Admob Odullu Reklam Yukleme Basarisiz oldu", kExact, "")          \
    X(AdmobRewardedRequest, "Admob Ödüllü reklam istegi", kExact, "")                             \
    X(AdmobRewardedNotReady, "Admob Ödüllü reklam hazir degil", kExact, "")                       \
    X(AdmobRewardedPaid, "Admob Odullu Reklam OnAdPaid", kExact, "")                              \
    X(AdmobRewardedImpression, "Admob Odullu Reklam OnAdImpressionRecorded", kExact, "")          \
    X(AdmobRewardedClicked, "Admob Odullu Reklam Tiklandi", kExact, "")                           \
    X(AdmobRewardedOpened, "Admob Odullu Reklam Aciliyor", kExact, "")                            \
    X(AdmobRewardedClosed, "Admob Odullu Reklam Kapatildi", kExact, "")                           \
    X(AdmobRewardedShowFailed, "Admob Odullu Reklam Goruntulenirken Hata olustu: ", kExact, "")   \
    X(AdNotReadyMessage, "Ads not Ready mesaji cikti", kExact, "")                                \
    /* house network */                                                                           \
    X(VornaxBannerLoaded, "Vornax Banner Yuklendi", kExact, "")                                   \
    X(VornaxBannerLoadFailed, "Vornax Banner Yuklenemedi", kExact, "")                            \
    X(VornaxBannerRequest, "Vornax Banner Istegi", kExact, "")                                    \
    X(VornaxBannerNotLoaded, "Vornax Banner Yuklu degil gosterilemedi", kExact, "")               \
    X(VornaxBannerShown, "Vornax Banner Gosterildi", kExact, "")                                  \
    X(VornaxBannerShownFile, "Vornax Banner Gost. ", kPrefix, "file name")                        \
    X(VornaxBannerHide, "Vornax Banner Gizle", kExact, "")                                        \
    X(VornaxBannerOpened, "Vornax Banner Acildi", kExact, "")                                     \
    X(VornaxBannerClosed, "Vornax Banner Kapatildi", kExact, "")                                  \
    X(VornaxBannerClicked, "Vornax Banner Reklami Tiklandi", kExact, "")                          \
    X(VornaxBannerClickedFile, "Vornax Banner Tik. ", kPrefix, "file name")                       \
    X(VornaxInterstitialLoaded, "Vornax Gecis Yuklendi", kExact, "")                              \
    X(VornaxInterstitialLoadFailed, "Vornax Gecis Yuklenemedi", kExact, "")                       \
    X(VornaxInterstitialShown, "Vornax gecis reklam gosterildi", kExact, "")                      \
    X(VornaxInterstitialShownFile, "Vornax Gecis Gost. ", kPrefix, "file name")                   \
    X(VornaxInterstitialClosed, "Vornax Gecis Reklami Kapatildi", kExact, "")                     \
    X(VornaxInterstitialClicked, "Vornax Gecis Reklami Tiklandi", kExact, "")                     \
    X(VornaxInterstitialClickedFile, "Vornax Gecis Tik. ", kPrefix, "file name (image or video)") \
    X(VornaxVideoShown, "Vornax Videogecis reklam gosterildi", kExact, "")                        \
    X(VornaxVideoShownFile, "Vornax VideoGecis Gost. ", kPrefix, "file name")                     \
    X(VornaxVideoClosed, "Vornax VideoGecis Reklami Kapatildi", kExact, "")                       \
    X(VornaxVideoClicked, "Vornax VideoGecis Reklami Tiklandi", kExact, "")                       \
    /* level play, menus and buttons */                                                           \
    X(LevelPlayed, "(Level ", kPrefix, "level number (from 1), then \") \"")                      \
    X(WinPanelOpened, "Win Panel Acildi. ", kExact, "")                                           \
    X(FailPanelOpened, "Fail Panel Acildi. ", kExact, "")                                         \
    X(GetCoinsPanelOpened, "GetCoins Panel Acildi", kExact, "")                                   \
    X(ButtonClicked, ">", kJoined, "panel name (may be empty), button name")

enum class Event : uint8_t {
#define WIRE_EVENT_ID(id, text, form, parts) id,
    WIRE_EVENTS(WIRE_EVENT_ID)
#undef WIRE_EVENT_ID
};

struct EventEntry {
    Event id;
    std::string_view key;   // the enumerator's name, for logs and the dashboard
    std::string_view text;  // exactly as sent
    EventForm form;
    std::string_view parts;
};

inline constexpr std::array kEvents = {
#define WIRE_EVENT_ROW(id, text, form, parts) EventEntry{Event::id, #id, text, EventForm::form, parts},
    WIRE_EVENTS(WIRE_EVENT_ROW)
#undef WIRE_EVENT_ROW
};

constexpr const EventEntry& Entry(Event e) { return kEvents[static_cast<size_t>(e)]; }

// The fixed text of an event (for a prefix or joined form, the fixed part only).
constexpr std::string_view EventName(Event e) { return Entry(e).text; }

// The name sent for an event: its text (for the prefix and joined forms, the fixed part only).
inline std::string EventText(Event e) { return std::string(Entry(e).text); }
// The name sent for an event of the prefix form: its text then the variable part.
std::string EventText(Event e, std::string_view detail);
// The name sent for an event of the joined form: before, the text, after.
std::string EventText(Event e, std::string_view before, std::string_view after);

// Which event a received name is: an exact text first, then the longest matching prefix, then
// a joined form; nullopt for a name the vocabulary does not know.
std::optional<Event> ParseEvent(std::string_view olay);

}  // namespace wire
