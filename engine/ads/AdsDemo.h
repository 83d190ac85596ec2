// A small hands-on page for the SDK stand-in: buttons that load and show each format, open the
// consent and privacy-options forms and forget the stored answer, and a list of the last events.
// Placed by game/scenes/adsdemo.json (not in the build list); builds its page by code.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/ads/Adverts.h"
#include "engine/core/Component.h"

namespace engine {

class AdsSdk;
class Text;

class AdsDemo : public Behaviour {
public:
    static constexpr const char* kTypeName = "AdsDemo";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;
    void Bindings(BindingVisitor& b) override;
    void OnCreate() override;
    void OnStart() override;

    void LoadBanner();
    void ToggleBanner();
    void DestroyBanner();
    void LoadAppOpen();
    void ShowAppOpen();
    void LoadInterstitial();
    void ShowInterstitial();
    void LoadRewarded();
    void ShowRewarded();
    void GatherConsent();
    void PrivacyOptions();
    void ResetConsent();

    int lastLines = 14;  // event lines kept on the page
    std::vector<std::string> events;

private:
    AdsSdk& sdk();
    void Note(const std::string& line);
    std::string Unit(const char* setting, const char* fallback);
    void Watch(FullScreenAd& ad, const std::string& name);
    template <class T> void LoadInto(std::shared_ptr<T> AdsDemo::*slot, const char* setting, const char* fallback,
                                     const std::string& name);

    std::shared_ptr<BannerView> banner_;
    std::shared_ptr<AppOpenAd> appOpen_;
    std::shared_ptr<InterstitialAd> interstitial_;
    std::shared_ptr<RewardedAd> rewarded_;
    Ref<Text> log_;
};

}  // namespace engine
