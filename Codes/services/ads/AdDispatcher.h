// The advert dispatch: which network serves each banner, interstitial and rewarded request, in
// the configured order ("admob", "vx"), the interstitial pacing (a request count and a minimum
// gap), the banner band of the current scene, and what each network's outcome means for them.
// Owned by the application manager, which shows its state under the system's field names.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Codes/services/ads/AdNetwork.h"
#include "engine/core/SceneObject.h"

namespace engine {
class Behaviour;
}

// The dispatch's settings (from the scene, then the remote configuration) and its counters.
struct DispatchState {
    engine::Ref<engine::SceneObject> bodypanel;      // current scene's body panel
    engine::Ref<engine::SceneObject> bantPanel;      // current scene's banner band panel
    engine::Ref<engine::SceneObject> anacanvas;      // current scene's main canvas
    int defaultReklamYuzdesi = 2;                    // spacing used when the configured one is out of range
    int reklamyuzdesi = 0;                           // interstitial requests per shown interstitial
    int reklamsayisi = 0;                            // interstitial requests since the last full-screen advert
    int reklamsuresi = 0;                            // least seconds between full-screen adverts
    float currentreklamsuresi = 0;                   // seconds since the last full-screen advert
    float minpix = 110;                              // smallest banner height the band makes room for
    std::vector<std::string> reklamFirmalariBanner;  // network order per format
    std::vector<std::string> reklamFirmalariGecis;
    std::vector<std::string> reklamFirmalariOdullu;
};

class AdDispatcher final : public AdOutcomes {
public:
    // The networks are the AdNetwork behaviours on owner's object, looked up at each request.
    explicit AdDispatcher(engine::Behaviour& owner) : owner_(owner) {}
    AdDispatcher(const AdDispatcher&) = delete;
    AdDispatcher& operator=(const AdDispatcher&) = delete;

    DispatchState state;

    void BannerReklamGoster();
    void BannerReklamGizle(const std::string& istisnaFirma);
    void GecisReklamGoster();
    void OdulluReklamGoster();
    void ReklamSifirla();
    void BantAyarla(float bannerpix);
    void BantKaldir();
    void LoadingPanelAc();
    void CanvasObjeUcur(engine::Ref<engine::SceneObject> prefGo);
    // Game time passes for the gap between full-screen adverts.
    void Advance(float dt) { state.currentreklamsuresi += dt; }

    void OnAdOutcome(AdNetwork& from, AdFormat format, AdOutcome outcome, float bannerPixels = 0) override;
    bool FullScreenOpenElsewhere(const AdNetwork& asking) const override;

    // The network with this key on the owner's object, or null.
    AdNetwork* Network(std::string_view key) const;

private:
    bool Paced() const;
    bool AnyFullScreenOpen() const;
    void PayReward(bool earned);

    engine::Behaviour& owner_;
    // A full-screen advert took the banners down; they come back when it ends.
    bool bannersDownForFullScreen_ = false;
};
