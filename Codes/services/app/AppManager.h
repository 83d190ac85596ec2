// The application manager on the object tagged "appObj", alive for the whole run: sessions,
// launch days, play-time totals and device identity in the preference store, the run's one
// telemetry record, the country lookup, the remote advertising configuration, the start-up
// time-out and app-state handling. The advert dispatch is its AdDispatcher's; the dispatch's
// fields and operations keep their names here for scenes and callers. Main thread only; the
// SDK's app-state call is forwarded to it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Codes/services/ads/AdDispatcher.h"
#include "Codes/services/ads/AdNetwork.h"
#include "Codes/services/telemetry/Telemetry.h"
#include "Codes/services/telemetry/VeriGonderme.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"
#include "wire/Events.h"

class AdmobManager;
class VornaxAdManager;
namespace engine {
class AdsSdk;
class Prefs;
class Text;
}  // namespace engine

class AppManager : public engine::Behaviour, public AdHost, public TelemetrySink {
public:
    static constexpr const char* kTypeName = "AppManager";
    const char* TypeName() const override { return kTypeName; }

private:
    AdDispatcher dispatch_{*this};  // owns the network order, the pacing and the band

public:
    // ---- fields, in the order the dumps show them (the dispatch's under their own names)
    engine::Ref<engine::SceneObject>& bodypanel = dispatch_.state.bodypanel;
    engine::Ref<engine::SceneObject>& bantPanel = dispatch_.state.bantPanel;
    engine::Ref<engine::SceneObject>& anacanvas = dispatch_.state.anacanvas;
    engine::Ref<engine::SceneObject> bannerAdsImgObj;      // the house banner image
    engine::Ref<engine::SceneObject> acilisLoadingCanvas;  // the start-up loading cover

private:
    int& defaultReklamYuzdesi = dispatch_.state.defaultReklamYuzdesi;

public:
    int& reklamyuzdesi = dispatch_.state.reklamyuzdesi;
    int& reklamsayisi = dispatch_.state.reklamsayisi;
    int& reklamsuresi = dispatch_.state.reklamsuresi;
    float& currentreklamsuresi = dispatch_.state.currentreklamsuresi;
    float uygulamasaniyesi = 0;  // seconds of this run

private:
    float toplamOynamaSuresi = 0;        // total play seconds, persisted
    float toplamGunlukOynamaSuresi = 0;  // play seconds of the current launch day, persisted
    float& minpix = dispatch_.state.minpix;
    float checkbanneryuksekligi = 0;
    engine::Ref<AdmobManager> admbM;       // the SDK network on the same object
    engine::Ref<VornaxAdManager> vornaxM;  // the house network on the same object

public:
    std::vector<std::string>& reklamFirmalariBanner = dispatch_.state.reklamFirmalariBanner;
    std::vector<std::string>& reklamFirmalariGecis = dispatch_.state.reklamFirmalariGecis;
    std::vector<std::string>& reklamFirmalariOdullu = dispatch_.state.reklamFirmalariOdullu;
    bool uygulamaAcildiMi = false;  // the loading cover has served in this run
    bool odulluReklamiAcikMi = false;
    bool isBackground = false;
    std::string country, city, region, timezone;  // the geolocation answer
    engine::Ref<engine::Text> text;

private:
    bool isPaused = false;  // while true the per-frame accounting is skipped

public:
    engine::Ref<VeriGonderme> veriGonderme;  // the sender on the same object

private:
    std::string ipAddress;

public:
    VeriGonderme::KullaniciVeri kullaniciVeri;  // the one record of the run

private:
    float timer = 0;  // seconds since the totals were last saved

public:
    bool acilisReklamiZamaniGectiMi = false;  // the start-up app-open time is over

private:
    float acilisReklamiTimeout = 15;

public:
    std::vector<engine::Ref<engine::SceneObject>> dontDestroyObjects;

    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& b) override;
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

    // ---- telemetry
    // Sends one telemetry event named olay; the empty name keeps the olay already in the record.
    void SunucuyaVeriGonder(const std::string& olay) override;

    // ---- start-up and app state
    void AcilisReklamiTimeout();
    void AcilisReklamGoster();
    // Background (0) or foreground (1); may be called from any thread.
    void OnAppStateChanged(int state);

    // ---- device facts
    std::string GetLanguage();
    std::string GetAppVersion();
    std::string GetPackageName();
    std::string GetOSName();
    std::string GetAndroidVersion();
    std::string UnityEditorMu();
    static std::string GenerateDeviceID(engine::World& world);

    // ---- geolocation and remote configuration (routines)
    engine::Routine GetLocation();
    engine::Routine GetLocationData();
    engine::Routine CheckAds();
    void ReklamFirmaveYuzdeCek(const std::string& AlinanWebText);
    std::string ReklamFirmalariStr() const;
    // A country code fit to become part of a document name (LocationData's UlkeKoduGecerli).
    static bool GecerliUlkeKodu(const std::string& code);
    // The preference saying how the stored place is laid out: from 1 on, "sehir" holds the city
    // and "bolge" the region; a place stored without it has them the other way round.
    static constexpr const char* kYerSurumuKey = "yerKaydiSurumu";
    static constexpr int kYerSurumu = 1;

    // ---- dispatch
    void BannerReklamGoster();
    void BannerReklamGizle(const std::string& istisnaFirma);
    void GecisReklamGoster();
    void OdulluReklamGoster();
    void ReklamSifirla();
    void BantAyarla(float bannerpix);
    // The layout without a band, for when the SDK banner hides, goes or fails to load.
    void BantKaldir();
    void LoadingPanelAc();
    void CanvasObjeUcur(engine::Ref<engine::SceneObject> prefGo);

    // The run's application manager: the one kept across scene loads when there are several
    // objects tagged "appObj" (a new copy exists until the end of its first frame).
    static AppManager* Bul(engine::World& world);

    // The network managers on the same object, looked up again when attached later (or null).
    AdmobManager* Admob();
    VornaxAdManager* Vornax();
    AdDispatcher& dispatch() { return dispatch_; }

    // ---- what the advert networks read of the application
    AdOutcomes& Outcomes() override { return dispatch_; }
    bool StartupTimeOver() const override { return acilisReklamiZamaniGectiMi; }
    engine::SceneObject* LoadingCover() const override { return acilisLoadingCanvas.get(); }
    engine::SceneObject* BodyPanel() const override { return bodypanel.get(); }
    engine::SceneObject* BannerImage() const override { return bannerAdsImgObj.get(); }

private:
    void UygulamaDurumunuIsle(int state);
    void TelemetriOlayi(wire::Event olay);
    void ToplamlariKaydet();
    // Turns a place stored by an earlier version (city and region swapped) once.
    void YerKaydiniDuzelt(engine::Prefs& prefs);
    std::string LocalDate();

    engine::AdsSdk* sdk_ = nullptr;  // found on the first frame; the World outlives this manager
    int appStateListener_ = 0;
    bool reklamArkaPlani_ = false;  // the last background was a full-screen advert's own
    // Still true in callbacks queued by the SDK thread after this manager went away.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
