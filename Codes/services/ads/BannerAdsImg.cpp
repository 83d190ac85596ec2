// Deactivating the banner placeholder asks the application manager for an app-open advert.
#include "Codes/services/ads/BannerAdsImg.h"

#include "engine/core/World.h"

void BannerAdsImg::OnEnable() { log().Log(engine::LogLevel::Debug, "BannerAdsImg: OnEnable"); }

void BannerAdsImg::OnDisable() {
    log().Log(engine::LogLevel::Debug, "BannerAdsImg: OnDisable");
    if (AppManager* m = AppManager::Bul(world())) m->AcilisReklamGoster();
    else log().Warning("BannerAdsImg: no AppManager on an object tagged appObj");
}
