// The application manager: creation bookkeeping (sessions, days, totals, device identity, the
// record's device facts), the start-up time-out, app-state handling through the advertising
// SDK's notifier and main-thread executor, the country lookup and remote configuration
// routines, and the dispatch policy over the configured network order.
#include "Codes/services/app/AppManager.h"

#include <arpa/inet.h>

#include <cctype>
#include <cmath>

#include "Codes/services/ads/AdmobManager.h"
#include "Codes/services/app/LocationData.h"
#include "Codes/services/house/VornaxAdManager.h"
#include "engine/ads/AdsSdk.h"
#include "engine/core/World.h"
#include "engine/json/JsonRecord.h"
#include "engine/json/JsonValue.h"
#include "engine/platform/Device.h"
#include "engine/platform/Http.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Settings.h"
#include "engine/ui/Graphic.h"
#include "wire/Events.h"

namespace {

// Whole seconds: cut towards zero. Out-of-range or non-finite values are held at the bounds
// instead of being undefined.
std::string WholeSeconds(float seconds) {
    // Has to come before the clamp: fmin and fmax pass over a NaN operand, so a NaN would come out
    // as kMost instead of 0.
    if (std::isnan(seconds)) return "0";
    constexpr double kMost = 9.2e18;  // inside the range of long long
    double s = std::fmax(-kMost, std::fmin(kMost, static_cast<double>(seconds)));
    // The cast drops the fraction, so 59.9 gives "59" and -0.5 gives "0".
    return std::to_string(static_cast<long long>(s));
}

// Answers from outside are logged for the developer, but a misbehaving server must not flood it.
std::string ForLog(const std::string& text) {
    constexpr size_t kMost = 1024;
    if (text.size() <= kMost) return text;
    // The loop below steps back over UTF-8 continuation bytes, so the cut never splits a
    // character. With a three-byte character starting at byte 1023, cut moves from 1024 to 1023
    // and the whole character is left out.
    size_t cut = kMost;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}

// Text made only of white space gives an empty string. The casts are needed because isspace is
// undefined for negative char values.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// The echoed address goes into the geolocation request's path: only a plain IPv4 or IPv6
// address is accepted, so an answer cannot steer the request elsewhere.
bool IsIpAddress(const std::string& s) {
    // Sixteen bytes hold an IPv6 address, the larger of the two forms. The converted bytes are
    // thrown away; only the success of the parse counts.
    unsigned char buf[16];
    return !s.empty() && s.size() < 64 &&
           (inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1);
}

// Callers append their own "/" or "?", so trailing slashes of the setting are removed here to
// avoid a doubled one.
std::string BaseUrl(const engine::Settings& settings, const char* key) {
    std::string url = settings.GetString(key);
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// Puts the comma before every entry but the first, so a list of one has none and an empty list
// gives an empty string.
std::string Joined(const std::vector<std::string>& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + list[i];
    return out;
}

std::vector<std::string> TextsOf(const engine::JsonValue& list) {
    std::vector<std::string> out;
    if (!list.IsArray()) return out;  // an absent list counts as empty
    out.reserve(list.Count());
    for (size_t i = 0; i < list.Count(); ++i) out.push_back(list[i].AsString());
    return out;
}

// The member of this application in a configuration document: an object with members, or an
// invalid value (also for a text that is no JSON document at all).
engine::JsonValue AppEntry(const std::string& text, const std::string& appId) {
    engine::JsonValue doc = engine::JsonValue::Parse(text);
    if (!doc.IsObject()) return {};
    engine::JsonValue entry = doc[appId];
    // An empty object counts as no entry, which makes CheckAds fall back to the default document.
    if (!entry.IsObject() || entry.Count() == 0) return {};
    return entry;
}

}  // namespace

// ---------------------------------------------------------------- fields

void AppManager::Fields(engine::FieldVisitor& v) {
    v("bodypanel", bodypanel);
    v("bantPanel", bantPanel);
    v("anacanvas", anacanvas);
    v("bannerAdsImgObj", bannerAdsImgObj);
    v("acilisLoadingCanvas", acilisLoadingCanvas);
    v("defaultReklamYuzdesi", defaultReklamYuzdesi);
    v("reklamyuzdesi", reklamyuzdesi);
    v("reklamsayisi", reklamsayisi);
    v("reklamsuresi", reklamsuresi);
    v("currentreklamsuresi", currentreklamsuresi);
    v("uygulamasaniyesi", uygulamasaniyesi);
    v("toplamOynamaSuresi", toplamOynamaSuresi);
    v("toplamGunlukOynamaSuresi", toplamGunlukOynamaSuresi);
    v("minpix", minpix);
    v("checkbanneryuksekligi", checkbanneryuksekligi);
    v("admbM", admbM);
    v("vornaxM", vornaxM);
    v("reklamFirmalariBanner", reklamFirmalariBanner);
    v("reklamFirmalariGecis", reklamFirmalariGecis);
    v("reklamFirmalariOdullu", reklamFirmalariOdullu);
    v("uygulamaAcildiMi", uygulamaAcildiMi);
    v("odulluReklamiAcikMi", odulluReklamiAcikMi);
    v("isBackground", isBackground);
    v("country", country);
    v("city", city);
    v("region", region);
    v("timezone", timezone);
    v("text", text);
    v("isPaused", isPaused);
    v("veriGonderme", veriGonderme);
    v("ipAddress", ipAddress);
    v("timer", timer);
    v("acilisReklamiZamaniGectiMi", acilisReklamiZamaniGectiMi);
    v("acilisReklamiTimeout", acilisReklamiTimeout);
    v("dontDestroyObjects", dontDestroyObjects);
}

void AppManager::Bindings(engine::BindingVisitor& b) {
    b("SunucuyaVeriGonder", &AppManager::SunucuyaVeriGonder);
    b("AcilisReklamGoster", &AppManager::AcilisReklamGoster);
    b("BannerReklamGoster", &AppManager::BannerReklamGoster);
    b("BannerReklamGizle", &AppManager::BannerReklamGizle);
    b("GecisReklamGoster", &AppManager::GecisReklamGoster);
    b("OdulluReklamGoster", &AppManager::OdulluReklamGoster);
    b("ReklamSifirla", &AppManager::ReklamSifirla);
    b("BantAyarla", &AppManager::BantAyarla);
    b("BantKaldir", &AppManager::BantKaldir);
    b("LoadingPanelAc", &AppManager::LoadingPanelAc);
    b("CanvasObjeUcur", &AppManager::CanvasObjeUcur);
}

// While the start scene loads again, two objects can carry the tag for a moment. The one kept
// across loads wins at once; otherwise the first live one with a manager is returned, or null when
// there is none.
AppManager* AppManager::Bul(engine::World& world) {
    AppManager* first = nullptr;
    for (engine::SceneObject* o : world.FindAllWithTag("appObj")) {
        if (o->destroyRequested()) continue;
        AppManager* m = o->GetComponent<AppManager>();
        if (!m) continue;
        if (o->keptAcrossLoads()) return m;
        if (!first) first = m;
    }
    return first;
}

// Looks the component up again whenever the reference is empty, so one attached after creation is
// found too. The result may be null and callers have to check it.
AdmobManager* AppManager::Admob() {
    if (!admbM) admbM = engine::Ref<AdmobManager>(GetComponent<AdmobManager>());
    return admbM.get();
}

VornaxAdManager* AppManager::Vornax() {
    if (!vornaxM) vornaxM = engine::Ref<VornaxAdManager>(GetComponent<VornaxAdManager>());
    return vornaxM.get();
}

// ---------------------------------------------------------------- creation

void AppManager::OnCreate() {
    // A second application object (the start scene loaded again, or a level that carries its
    // own copy) goes before it touches the stored counters, so it cannot count a session.
    for (engine::SceneObject* other : world().FindAllWithTag("appObj")) {
        if (other != &object() && other->GetComponent<AppManager>()) {
            log().Info("AppManager: an application object already exists; this copy removes itself");
            // The return has to follow directly: the method would otherwise run on after Destroy
            // and raise the stored session count.
            world().Destroy(&object());
            return;
        }
    }

    engine::Prefs& prefs = world().prefs();
    for (auto& keep : dontDestroyObjects)
        if (keep) world().KeepAcrossLoads(keep.get());

    // The totals continue from the last stored values; OnUpdate adds to them and ToplamlariKaydet
    // writes them back.
    toplamOynamaSuresi = prefs.GetFloat("toplamOynamaSuresi");
    toplamGunlukOynamaSuresi = prefs.GetFloat("toplamGunlukOynamaSuresi");
    veriGonderme = engine::Ref<VeriGonderme>(GetComponent<VeriGonderme>());
    // The networks send their typed events through it; scenes need not place it.
    if (!GetComponent<Telemetry>()) object().AddComponent<Telemetry>();
    kullaniciVeri = VeriGonderme::KullaniciVeri{};
    VeriGonderme::KullaniciVeri& k = kullaniciVeri;

    // An empty "ilkGiris" marks the first launch. The record says "1" for that run only, and the
    // version stored beside it is not rewritten by later launches.
    if (prefs.GetString("ilkGiris").empty()) {
        k.ilk_giris = "1";
        prefs.SetString("ilkGiris", "1");
        prefs.SetString("ilkVersiyon", GetAppVersion());
    } else {
        k.ilk_giris.clear();
    }
    k.screen_width = std::to_string(world().screenWidth());
    k.screen_height = std::to_string(world().screenHeight());
    // These three take the values known at creation; the remote configuration is fetched only
    // after OnStart.
    k.reklam_yuzdesi = std::to_string(reklamyuzdesi);
    k.reklam_suresi = std::to_string(reklamsuresi);
    k.reklam_firmalari = ReklamFirmalariStr();
    k.uygulama_adi = world().device().ProductName();

    // The record carries the number before the increment: the first launch reports "0" and stores
    // 1, the second reports "1" and stores 2.
    int oturum = prefs.GetInt("oturum");
    k.oturum = std::to_string(oturum);
    prefs.SetInt("oturum", oturum + 1);

    const std::string onceki = prefs.GetString("onceki_giris_tarihi");
    k.onceki_giris_tarihi = onceki;
    const std::string bugun = LocalDate();
    // Dates are compared as text for inequality only, so a clock set back to another day also
    // counts as a new launch day.
    if (bugun != onceki) {
        prefs.SetInt("gun", prefs.GetInt("gun") + 1);
        prefs.SetString("onceki_giris_tarihi", bugun);
        // A new launch day restarts the daily total; the overall total keeps growing.
        if (!onceki.empty()) {
            toplamGunlukOynamaSuresi = 0;
            prefs.SetFloat("toplamGunlukOynamaSuresi", 0);
        }
    }
    int gun = prefs.GetInt("gun");
    // Counts days with a launch, not calendar days, and reports them from zero: the first launch
    // stores 1 and reports "0", the third launch day stores 3 and reports "2".
    k.gun = gun < 1 ? "0" : std::to_string(gun - 1);

    // Generated once and then read from the preferences, so the identity stays the same for as
    // long as they are kept, whatever the device reports later.
    if (prefs.GetString("cihazKimligi").empty()) prefs.SetString("cihazKimligi", GenerateDeviceID(world()));
    k.cihaz_kimligi = prefs.GetString("cihazKimligi");
    log().Info("Cihaz Kimligi" + k.cihaz_kimligi);
    k.ilk_versiyon = prefs.GetString("ilkVersiyon");
    // The counters are written now rather than at the first one-second save, so a run that
    // ends within its first second still counts.
    prefs.Flush();

    // Comes after the duplicate check, so only the surviving object is kept; Bul relies on this
    // mark to prefer it over a fresh copy.
    world().KeepAcrossLoads(&object());
    admbM = engine::Ref<AdmobManager>(GetComponent<AdmobManager>());
    Vornax();
}

// ---------------------------------------------------------------- first frame, every frame

void AppManager::OnStart() {
    // Started before any network request, so the time-out does not depend on an answer arriving.
    Schedule(&AppManager::AcilisReklamiTimeout, acilisReklamiTimeout);
    log().Info("Phone Name: " + world().device().Name());

    engine::Prefs& prefs = world().prefs();
    // A stored country saves the lookup and goes straight to CheckAds. The other branch reaches
    // CheckAds as well, at the end of the lookup or on its failure, so the configuration is
    // requested either way.
    if (prefs.GetString("ulke").empty()) {
        StartRoutine(GetLocation());
    } else {
        // Has to run before the reads below, or the record would get city and region in the old,
        // swapped order.
        YerKaydiniDuzelt(prefs);
        kullaniciVeri.ulke = prefs.GetString("ulke");
        kullaniciVeri.sehir = prefs.GetString("sehir");
        kullaniciVeri.bolge = prefs.GetString("bolge");
        kullaniciVeri.zaman_dilimi = prefs.GetString("zaman_dilimi");
        StartRoutine(CheckAds());
    }

    kullaniciVeri.dil = GetLanguage();
    kullaniciVeri.uygulama_versiyonu = GetAppVersion();
    kullaniciVeri.paket_adi = GetPackageName();
    kullaniciVeri.isletim_sistemi = GetOSName();
    kullaniciVeri.android_versiyonu = GetAndroidVersion();
    UnityEditorMu();
    isPaused = false;

    // Set before subscribing, because the listener may run on another thread at once and
    // OnAppStateChanged takes the SDK from this pointer.
    sdk_ = &world().GetSystem<engine::AdsSdk>();
    // The listener holds only a weak reference; it expires when OnDestroy resets alive_, which
    // tells a late call that the manager is gone.
    std::weak_ptr<bool> alive = alive_;
    appStateListener_ = sdk_->appState().Subscribe([alive, this](engine::AppState state) {
        // May arrive on the SDK's thread: only the forwarding happens here.
        if (alive.expired()) return;
        OnAppStateChanged(static_cast<int>(state));
    });
}

void AppManager::OnDestroy() {
    *alive_ = false;
    // Expires the weak copies held by the listener and by work already queued on the main-thread
    // executor, so that work returns without touching this object.
    alive_.reset();
    // Zero stands for no subscription, so nothing is unsubscribed twice.
    if (appStateListener_) {
        if (sdk_) sdk_->appState().Unsubscribe(appStateListener_);
        appStateListener_ = 0;
    }
}

void AppManager::OnUpdate() {
    // A pause stops the dispatcher's time together with the play-time counters, and no totals are
    // saved meanwhile.
    if (isPaused) return;
    const float dt = time().deltaTime();
    dispatch_.Advance(dt);
    uygulamasaniyesi += dt;
    timer += dt;
    toplamOynamaSuresi += dt;
    toplamGunlukOynamaSuresi += dt;
    // The timer restarts from zero and drops the overshoot: with frames of 0.4 s the save comes at
    // 1.2 s. The totals lose nothing by it, since they add up every frame on their own.
    if (timer >= 1.0f) {
        ToplamlariKaydet();
        timer = 0;
    }
}

void AppManager::ToplamlariKaydet() {
    engine::Prefs& prefs = world().prefs();
    prefs.SetFloat("toplamOynamaSuresi", toplamOynamaSuresi);
    prefs.SetFloat("toplamGunlukOynamaSuresi", toplamGunlukOynamaSuresi);
    // A failed write is only logged; the totals stay in memory and the next save tries again with
    // newer values.
    if (!prefs.Flush()) log().Warning("AppManager: the play-time totals could not be written to disk");
}

std::string AppManager::LocalDate() { return world().clock().LocalDate(); }

// ---------------------------------------------------------------- start-up and app state

void AppManager::AcilisReklamiTimeout() {
    // Recorded even when there is no AdmobManager to take the cover down.
    acilisReklamiZamaniGectiMi = true;
    if (AdmobManager* a = Admob()) a->AcilisLoadingCanvasKapat();
    else log().Warning("AppManager: no AdmobManager on the application object; the loading cover stays");
}

void AppManager::AcilisReklamGoster() {
    if (AdmobManager* a = Admob()) a->ShowAppOpenAd();
    else log().Warning("AppManager: no AdmobManager on the application object; no app-open advert");
}

void AppManager::OnAppStateChanged(int state) {
    // Called from whatever thread the SDK uses: touch nothing but the log and the executor.
    log().Info(std::string("xxx OnAppStateChanged - state=") + (state == 0 ? "Background" : "Foreground"));
    // Checked again when the work runs, because the manager can be destroyed between the queueing
    // here and the main thread's turn.
    std::weak_ptr<bool> alive = alive_;
    auto work = [alive, this, state] {
        if (alive.expired()) return;
        UygulamaDurumunuIsle(state);
    };
    // The fallback serves a call made before OnStart has stored the SDK.
    engine::AdsSdk* sdk = sdk_ ? sdk_ : &world().GetSystem<engine::AdsSdk>();
    sdk->mainThread().Run(std::move(work));
}

void AppManager::UygulamaDurumunuIsle(int state) {
    AdmobManager* a = Admob();
    VornaxAdManager* vx = Vornax();
    // Quiet means that the start-up app-open phase is over and neither network has a full-screen
    // advert open. Without an AdmobManager it is false, so neither branch reports anything or
    // touches the banner.
    bool quiet = a && a->ilkAcilisBittiMi && !a->reklamAcikMi && !(vx && vx->reklamAcikMi);
    // A full-screen advert sends the application to the background when it opens and back when
    // it closes; its close handler may already have run when this work does, so the return that
    // ends an advert's own background is not a player's return either.
    const bool reklamEkranda = sdk_ && sdk_->fullScreenShowing();
    if (state == 1) {
        log().Info("Uygulama Foreground oldu.");
        // Example: an advert opens and the background event sets reklamArkaPlani_. Its close
        // handler then clears reklamAcikMi before the return is handled, so quiet alone would be
        // true; the remembered flag still marks this return as the advert's.
        if (reklamArkaPlani_ || reklamEkranda) quiet = false;
        // Cleared on every return, also on one that is skipped, so an advert's background
        // suppresses one return and not the player's next.
        reklamArkaPlani_ = false;
        if (!quiet) return;
        TelemetriOlayi(wire::Event::Foreground);
        BannerReklamGizle("");
        // The app-open advert is asked for 0.2 seconds after the return, once the banner has been
        // told to hide.
        Schedule(&AppManager::AcilisReklamGoster, 0.2);
    } else {
        log().Info("Uygulama Background oldu.");
        if (reklamEkranda) {
            // Set before the early exit below, so the mark is left also when the advert had
            // already made quiet false.
            reklamArkaPlani_ = true;
            quiet = false;
        }
        if (!quiet) return;
        BannerReklamGizle("");
        TelemetriOlayi(wire::Event::Background);
    }
}

void AppManager::TelemetriOlayi(wire::Event olay) {
    kullaniciVeri.olay = wire::EventText(olay);
    // The empty argument makes SunucuyaVeriGonder keep the event name set just above.
    SunucuyaVeriGonder("");
}

// ---------------------------------------------------------------- telemetry

void AppManager::SunucuyaVeriGonder(const std::string& olay) {
    if (!olay.empty()) kullaniciVeri.olay = olay;
    // The three times are turned into text at each send, because the counters move on every frame
    // and the record holds only text.
    kullaniciVeri.uygulama_saniyesi = WholeSeconds(uygulamasaniyesi);
    kullaniciVeri.toplam_oynama_suresi = WholeSeconds(toplamOynamaSuresi);
    kullaniciVeri.toplam_gunluk_oynama_suresi = WholeSeconds(toplamGunlukOynamaSuresi);
    // A sender attached by code after this manager was created is found here.
    if (!veriGonderme) veriGonderme = engine::Ref<VeriGonderme>(GetComponent<VeriGonderme>());
    veriGonderme->VeriGonder(kullaniciVeri);
}

// ---------------------------------------------------------------- device facts

std::string AppManager::GetLanguage() { return world().device().LanguageName(); }
std::string AppManager::GetAppVersion() { return world().device().AppVersion(); }
std::string AppManager::GetPackageName() { return world().device().AppIdentifier(); }
std::string AppManager::GetOSName() { return world().device().OperatingSystem(); }
std::string AppManager::GetAndroidVersion() { return world().device().AndroidRelease(); }
std::string AppManager::UnityEditorMu() {
    // The record field is the effect OnStart wants; it ignores the returned text.
    kullaniciVeri.unity_editor = "0";
    return "0";
}
std::string AppManager::GenerateDeviceID(engine::World& world) { return world.device().UniqueIdentifier(); }

// ---------------------------------------------------------------- geolocation

engine::Routine AppManager::GetLocation() {
    const std::string url = BaseUrl(world().settings(), "ipEchoUrl") + "?format=text";
    auto istek = world().http().Get(url);
    co_await engine::Await(istek);
    // A reference into the request object, so istek has to stay alive for as long as the result is
    // read.
    const engine::HttpResult& sonuc = istek->Result();
    std::string hata = sonuc.Ok() ? "" : sonuc.error;
    // A line break after the address would make the check below refuse it.
    std::string adres = Trim(sonuc.body);
    // A successful answer with other content, such as an HTML page, joins the same failure path as
    // a failed request.
    if (hata.empty() && !IsIpAddress(adres)) hata = "the answer is not an IP address";
    if (!hata.empty()) {
        log().Warning("IP adresi alınamadı: " + hata);
        // Without an address there is no place to look up, but the advertising configuration
        // (the default document) and the house lists still come.
        StartRoutine(CheckAds());
        co_return;
    }
    // Has to be set before GetLocationData starts, which builds its request path from this member.
    ipAddress = adres;
    kullaniciVeri.ip = adres;
    StartRoutine(GetLocationData());
}

engine::Routine AppManager::GetLocationData() {
    const std::string url = BaseUrl(world().settings(), "geoUrl") + "/" + ipAddress + "/json";
    auto istek = world().http().Get(url);
    co_await engine::Await(istek);
    const engine::HttpResult& sonuc = istek->Result();
    // A failed request leaves the place fields of the record as they are and sends nothing; only
    // an answer without a usable place is reported as "UnKnow".
    if (sonuc.Ok()) {
        log().Info("Cihazın coğrafi konumu: " + ForLog(sonuc.body));
        LocationData yer;
        bool kayitVar = engine::FromJson(sonuc.body, yer);
        // The country names a document on the configuration server: anything but a plain code
        // is treated as no answer.
        if (kayitVar && !yer.country.empty() && !GecerliUlkeKodu(yer.country)) kayitVar = false;
        // An empty country passes the check above and is stored empty, so OnStart finds no country
        // at the next launch and looks the place up again.
        if (kayitVar) {
            country = yer.country;
            region = yer.region;
            city = yer.city;
            timezone = yer.timezone;
            kullaniciVeri.ulke = country;
            // sehir is the city and bolge the region, as their names say (earlier versions
            // stored them the other way round; YerKaydiniDuzelt turns such a place once).
            kullaniciVeri.sehir = city;
            kullaniciVeri.bolge = region;
            kullaniciVeri.zaman_dilimi = timezone;
            engine::Prefs& prefs = world().prefs();
            prefs.SetString("ulke", country);
            prefs.SetString("sehir", city);
            prefs.SetString("bolge", region);
            prefs.SetString("zaman_dilimi", timezone);
            // Marks the place as stored in the right order. Without the mark, YerKaydiniDuzelt
            // would swap a correct city and region at the next launch.
            prefs.SetInt(kYerSurumuKey, kYerSurumu);
            prefs.Flush();
            SunucuyaVeriGonder("");
            log().Info("Ülke: " + country);
        } else {
            // Goes into the record only. The preferences keep no country, so the next launch tries
            // the lookup again.
            kullaniciVeri.ulke = kullaniciVeri.sehir = kullaniciVeri.bolge = kullaniciVeri.zaman_dilimi = "UnKnow";
            SunucuyaVeriGonder("");
            log().Warning("Ülke bilgisi çıkarılamadı.");
        }
    } else {
        log().Warning("Coğrafi konum alınamadı: " + sonuc.error);
    }
    // Runs after every outcome, and only after the country is stored, because CheckAds reads it
    // from the preferences.
    StartRoutine(CheckAds());
}

void AppManager::YerKaydiniDuzelt(engine::Prefs& prefs) {
    // The swap undoes itself when run twice, so the stored version number has to limit it to one
    // run.
    if (prefs.GetInt(kYerSurumuKey) >= kYerSurumu) return;
    // Held in a local because the next line overwrites the stored value. A place stored as sehir =
    // R, bolge = C becomes sehir = C, bolge = R.
    const std::string bolge = prefs.GetString("bolge");
    prefs.SetString("bolge", prefs.GetString("sehir"));
    prefs.SetString("sehir", bolge);
    prefs.SetInt(kYerSurumuKey, kYerSurumu);
    prefs.Flush();
    log().Info("AppManager: the stored place had its city and region the other way round; turned");
}

bool AppManager::GecerliUlkeKodu(const std::string& code) { return UlkeKoduGecerli(code); }

// ---------------------------------------------------------------- remote configuration

engine::Routine AppManager::CheckAds() {
    const std::string base = BaseUrl(world().settings(), "configUrl");
    const std::string varsayilan = base + "/adManager.txt";
    // Read from the preferences because GetLocationData fills the member country only in the run
    // that does the lookup; later runs have just the stored value.
    std::string ulke = world().prefs().GetString("ulke");
    // The stored text becomes part of a document name, so it is checked again here and not only
    // when it was received.
    if (!ulke.empty() && !GecerliUlkeKodu(ulke)) {
        log().Warning("AppManager: the stored country is no country code; the default configuration is used");
        ulke.clear();
    }
    const std::string appId = GetPackageName();

    // A stored "TR" asks for adManagerTR.txt. An empty country asks for adManager.txt, the default
    // document itself, and the fallback below is then a second try at it.
    auto istek = world().http().Get(base + "/adManager" + ulke + ".txt");
    co_await engine::Await(istek);
    bool varsayilanGerek = true;
    // A successful answer is not enough: a country document without an entry for this application
    // also leads to the default one.
    if (istek->Result().Ok() && AppEntry(istek->Result().body, appId).IsValid()) {
        ReklamFirmaveYuzdeCek(istek->Result().body);
        varsayilanGerek = false;
    }
    // Releases the first request before the second starts; its body was used above and must not be
    // read after this point.
    istek.reset();
    if (varsayilanGerek) {
        auto ikinci = world().http().Get(varsayilan);
        co_await engine::Await(ikinci);
        // No check for an entry is needed here, as ReklamFirmaveYuzdeCek logs a missing one and
        // leaves the current values in place.
        if (ikinci->Result().Ok()) ReklamFirmaveYuzdeCek(ikinci->Result().body);
        else
            log().Warning("AppManager: the default advertising configuration could not be fetched: " +
                          ikinci->Result().error);
    }

    // The house network loads last and whatever became of the configuration, so a server that
    // fails does not keep it from loading.
    if (VornaxAdManager* vx = Vornax()) {
        vx->LoadInterstitial();
        vx->InitializeVideoInterstitial();
        vx->LoadBanner();
    } else {
        log().Warning("AppManager: no VornaxAdManager on the application object; the house network is not present");
    }
}

void AppManager::ReklamFirmaveYuzdeCek(const std::string& AlinanWebText) {
    engine::JsonValue entry = AppEntry(AlinanWebText, GetPackageName());
    // Leaves before any member is written, so a bad document cannot replace only part of the
    // configuration.
    if (!entry.IsValid()) {
        log().Warning("AppManager: the advertising configuration has no entry for " + GetPackageName());
        return;
    }
    // A list missing from the entry comes back empty and replaces the earlier one; it does not
    // keep the old networks.
    std::vector<std::string> banner = TextsOf(entry["firmaBanner"]);
    std::vector<std::string> gecis = TextsOf(entry["firmaGecis"]);
    std::vector<std::string> odullu = TextsOf(entry["firmaOdullu"]);
    // A missing or non-numeric member becomes 0. For reklamYuzdesi that selects the default below,
    // while reklamSuresi stays 0.
    auto number = [](const engine::JsonValue& v) { return v.IsNumber() ? v.AsInt(0) : 0; };
    reklamyuzdesi = number(entry["reklamYuzdesi"]);
    reklamsuresi = number(entry["reklamSuresi"]);
    // Accepts 1 to 15 inclusive: 15 is kept, 0 and 16 both give defaultReklamYuzdesi.
    if (reklamyuzdesi < 1 || reklamyuzdesi > 15) reklamyuzdesi = defaultReklamYuzdesi;
    reklamFirmalariBanner = std::move(banner);
    reklamFirmalariGecis = std::move(gecis);
    reklamFirmalariOdullu = std::move(odullu);
    // The running values start from the new settings: a reklamSuresi of 60 and a reklamYuzdesi of
    // 4 set them to 60.0 and 4.
    currentreklamsuresi = static_cast<float>(reklamsuresi);
    reklamsayisi = reklamyuzdesi;
    log().Info("xxx  ftpler yüklendi ");
}

// Writes the three orders into one text, for example "Banner=(admob),Gecis=(),Odullu=()" when only
// the banner has a network. Names are not escaped.
std::string AppManager::ReklamFirmalariStr() const {
    return "Banner=(" + Joined(reklamFirmalariBanner) + ")," + "Gecis=(" + Joined(reklamFirmalariGecis) + ")," +
           "Odullu=(" + Joined(reklamFirmalariOdullu) + ")";
}

// ---------------------------------------------------------------- dispatch (the dispatcher's)

void AppManager::BannerReklamGoster() { dispatch_.BannerReklamGoster(); }
// These forwarders stay on the manager because Bindings registers them by name and AdsManager
// calls them here. The work is done in dispatch_, whose time runs only through OnUpdate.
void AppManager::BannerReklamGizle(const std::string& istisnaFirma) { dispatch_.BannerReklamGizle(istisnaFirma); }
void AppManager::GecisReklamGoster() { dispatch_.GecisReklamGoster(); }
void AppManager::OdulluReklamGoster() { dispatch_.OdulluReklamGoster(); }
void AppManager::ReklamSifirla() { dispatch_.ReklamSifirla(); }
// The height is in pixels, as AdsManager passes it from the banner's GetHeightInPixels.
void AppManager::BantAyarla(float bannerpix) { dispatch_.BantAyarla(bannerpix); }
void AppManager::BantKaldir() { dispatch_.BantKaldir(); }
void AppManager::LoadingPanelAc() { dispatch_.LoadingPanelAc(); }
void AppManager::CanvasObjeUcur(engine::Ref<engine::SceneObject> prefGo) { dispatch_.CanvasObjeUcur(prefGo); }
