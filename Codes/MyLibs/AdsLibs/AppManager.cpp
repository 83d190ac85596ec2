// The application manager: the telemetry entry and the record it sends. The totals are read
// from the preference store at creation; advancing and saving them belongs to the per-frame
// bookkeeping.
#include "Codes/MyLibs/AdsLibs/AppManager.h"

#include <cmath>
#include <limits>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/platform/Prefs.h"

ENGINE_REGISTER_COMPONENT(AppManager);

namespace {

// Whole seconds: cut towards zero. Out-of-range or non-finite values are held at the bounds
// instead of being undefined.
std::string WholeSeconds(float seconds) {
    if (std::isnan(seconds)) return "0";
    constexpr double kMost = 9.2e18;  // inside the range of long long
    double s = std::fmax(-kMost, std::fmin(kMost, static_cast<double>(seconds)));
    return std::to_string(static_cast<long long>(s));
}

}  // namespace

void AppManager::OnCreate() {
    engine::Prefs& prefs = world().prefs();
    toplamOynamaSuresi = prefs.GetFloat("toplamOynamaSuresi");
    toplamGunlukOynamaSuresi = prefs.GetFloat("toplamGunlukOynamaSuresi");
    veriGonderme = engine::Ref<VeriGonderme>(GetComponent<VeriGonderme>());
    kullaniciVeri = VeriGonderme::KullaniciVeri{};
}

void AppManager::SunucuyaVeriGonder(const std::string& olay) {
    if (!olay.empty()) kullaniciVeri.olay = olay;
    kullaniciVeri.uygulama_saniyesi = WholeSeconds(uygulamasaniyesi);
    kullaniciVeri.toplam_oynama_suresi = WholeSeconds(toplamOynamaSuresi);
    kullaniciVeri.toplam_gunluk_oynama_suresi = WholeSeconds(toplamGunlukOynamaSuresi);
    // A sender attached by code after this manager was created is found here.
    if (!veriGonderme) veriGonderme = engine::Ref<VeriGonderme>(GetComponent<VeriGonderme>());
    veriGonderme->VeriGonder(kullaniciVeri);
}
