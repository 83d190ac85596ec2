// Every behaviour of Codes/ by its type name: the one list to extend when a behaviour is added,
// and where a renamed one keeps its old name as an alias (AddAlias) for scenes written before.
#include "Codes/CodesTypes.h"

#include "Codes/ButonSliderGeriSayim.h"
#include "Codes/CameraFollowWithDelay.h"
#include "Codes/ContentKartlarEmty.h"
#include "Codes/CountdownTimer.h"
#include "Codes/DaireselDizici.h"
#include "Codes/DaireselDiziciOverlay.h"
#include "Codes/DelikTextTakip.h"
#include "Codes/DelikTrigger.h"
#include "Codes/EskiKodlar/AcilincaCagir.h"
#include "Codes/EskiKodlar/AudioPool.h"
#include "Codes/EskiKodlar/BaslangicSahne.h"
#include "Codes/EskiKodlar/ButtonSound.h"
#include "Codes/EskiKodlar/Buttons.h"
#include "Codes/EskiKodlar/ColliderLogger.h"
#include "Codes/EskiKodlar/ColorChange.h"
#include "Codes/EskiKodlar/Content.h"
#include "Codes/EskiKodlar/Degiskenler.h"
#include "Codes/EskiKodlar/DestroyImageSlowly.h"
#include "Codes/EskiKodlar/DestroyYourSelf.h"
#include "Codes/EskiKodlar/EkranRawImg.h"
#include "Codes/EskiKodlar/FlipFlop.h"
#include "Codes/EskiKodlar/FotoGalerisi.h"
#include "Codes/EskiKodlar/GetCoinsPanel.h"
#include "Codes/EskiKodlar/GridPanel.h"
#include "Codes/EskiKodlar/HayvanSesCal.h"
#include "Codes/EskiKodlar/ImageLoader.h"
#include "Codes/EskiKodlar/ImageSpriteAnimator.h"
#include "Codes/EskiKodlar/KureyiSurukle.h"
#include "Codes/EskiKodlar/MainMenuPanel.h"
#include "Codes/EskiKodlar/Olustur.h"
#include "Codes/EskiKodlar/OyunYoneticisi.h"
#include "Codes/EskiKodlar/PanelManager.h"
#include "Codes/EskiKodlar/PhoneScaler.h"
#include "Codes/EskiKodlar/PhotoPanel.h"
#include "Codes/EskiKodlar/Rotation.h"
#include "Codes/EskiKodlar/SahneAc.h"
#include "Codes/EskiKodlar/ScaleAl.h"
#include "Codes/EskiKodlar/ScrollImage.h"
#include "Codes/EskiKodlar/ScrollPanelDikey.h"
#include "Codes/EskiKodlar/SesAyari.h"
#include "Codes/EskiKodlar/SeviyeYazisi.h"
#include "Codes/EskiKodlar/SignMover.h"
#include "Codes/EskiKodlar/SiyahBeyazEkranRawImg.h"
#include "Codes/EskiKodlar/SliderLoader.h"
#include "Codes/EskiKodlar/SquareRawImage.h"
#include "Codes/EskiKodlar/Titret.h"
#include "Codes/EskiKodlar/Touch.h"
#include "Codes/EskiKodlar/Variants.h"
#include "Codes/EskiKodlar/VirtualJoystick.h"
#include "Codes/EskiKodlar/WaitPanel.h"
#include "Codes/FailPanel.h"
#include "Codes/GamePanel.h"
#include "Codes/Hole.h"
#include "Codes/HoleHandler.h"
#include "Codes/HoleyiTakipEt.h"
#include "Codes/Miknatis.h"
#include "Codes/MyLibs/AdsLibs/AcilisLoadingCanvas.h"
#include "Codes/MyLibs/AdsLibs/AdmobManager.h"
#include "Codes/MyLibs/AdsLibs/AdsManager.h"
#include "Codes/MyLibs/AdsLibs/AppManager.h"
#include "Codes/MyLibs/AdsLibs/AyarlarPanel.h"
#include "Codes/MyLibs/AdsLibs/BannerAdsImg.h"
#include "Codes/MyLibs/AdsLibs/BannerCanvas.h"
#include "Codes/MyLibs/AdsLibs/ButtonClickSunucuyaGonder.h"
#include "Codes/MyLibs/AdsLibs/ConsentController.h"
#include "Codes/MyLibs/AdsLibs/RestartSameScene.h"
#include "Codes/MyLibs/AdsLibs/StartSceneManager.h"
#include "Codes/MyLibs/AdsLibs/VeriGonderme.h"
#include "Codes/MyLibs/AdsLibs/VideoAdsCanvas.h"
#include "Codes/MyLibs/AdsLibs/VornaxAdManager.h"
#include "Codes/MyLibs/AdsLibs/VornaxGecisImage.h"
#include "Codes/MyLibs/AdsLibs/VornaxReklamButonu.h"
#include "Codes/MyLibs/AdsLibs/VornaxVideoGecisRawImg.h"
#include "Codes/MyLibs/HiResScreenShots2.h"
#include "Codes/MyLibs/ScreenshotManager.h"
#include "Codes/PrefDegiskenler.h"
#include "Codes/PrefPopupMoveToTarget.h"
#include "Codes/PusulaBak.h"
#include "Codes/PusulaOklar.h"
#include "Codes/SceneChanger.h"
#include "Codes/ScorePopupMovement.h"
#include "Codes/WinPanel.h"
#include "Codes/YutulmaHareketi.h"
#include "engine/ads/AdsTypes.h"
#include "engine/audio/AudioTypes.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/ui/UiTypes.h"
#include "engine/video/VideoTypes.h"

void RegisterCodesTypes(engine::TypeRegistry& types) {
    types.Include(engine::RegisterPhysicsTypes);
    types.Include(engine::RegisterAudioTypes);
    types.Include(engine::RegisterUiTypes);
    types.Include(engine::RegisterVideoTypes);
    types.Include(engine::RegisterAdsTypes);
    types.Add<ButonSliderGeriSayim>();
    types.Add<CameraFollowWithDelay>();
    types.Add<ContentKartlarEmty>();
    types.Add<CountdownTimer>();
    types.Add<DaireselDizici>();
    types.Add<DaireselDiziciOverlay>();
    types.Add<DelikTextTakip>();
    types.Add<DelikTrigger>();
    types.Add<FailPanel>();
    types.Add<GamePanel>();
    types.Add<Hole>();
    types.Add<HoleHandler>();
    types.Add<HoleyiTakipEt>();
    types.Add<Miknatis>();
    types.Add<PrefDegiskenler>();
    types.Add<PrefPopupMoveToTarget>();
    types.Add<PusulaBak>();
    types.Add<PusulaOklar>();
    types.Add<SceneChanger>();
    types.Add<ScorePopupMovement>();
    types.Add<WinPanel>();
    types.Add<YutulmaHareketi>();
    types.Add<AcilincaCagir>();
    types.Add<AudioPool>();
    types.Add<BaslangicSahne>();
    types.Add<Buttons>();
    types.Add<ButtonSound>();
    types.Add<ColliderLogger>();
    types.Add<ColorChange>();
    types.Add<Content>();
    types.Add<Degiskenler>();
    types.Add<DestroyImageSlowly>();
    types.Add<DestroyYourSelf>();
    types.Add<EkranRawImg>();
    types.Add<FlipFlop>();
    types.Add<FlipFlopTwo>();
    types.Add<FotoGalerisi>();
    types.Add<GetCoinsPanel>();
    types.Add<GridPanel>();
    types.Add<HayvanSesCal>();
    types.Add<ImageLoader>();
    types.Add<ImageSpriteAnimator>();
    types.Add<KureyiSurukle>();
    types.Add<MainMenuPanel>();
    types.Add<Olustur>();
    types.Add<OyunYoneticisi>();
    types.Add<PanelManager>();
    types.Add<PhoneScaler>();
    types.Add<PhotoPanel>();
    types.Add<Rotation>();
    types.Add<SahneAc>();
    types.Add<ScaleAl>();
    types.Add<ScrollImage>();
    types.Add<ScrollPanelDikey>();
    types.Add<SesAyari>();
    types.Add<SeviyeYazisi>();
    types.Add<SignMover>();
    types.Add<SiyahBeyazEkranRawImg>();
    types.Add<SliderLoader>();
    types.Add<SquareRawImage>();
    types.Add<Titret>();
    types.Add<Touch>();
    types.Add<Variants>();
    types.Add<VirtualJoystick>();
    types.Add<WaitPanel>();
    types.Add<HiResScreenShots2>();
    types.Add<ScreenshotManager>();
    types.Add<AcilisLoadingCanvas>();
    types.Add<AdmobManager>();
    types.Add<AdsManager>();
    types.Add<AppManager>();
    types.Add<AyarlarPanel>();
    types.Add<BannerAdsImg>();
    types.Add<BannerCanvas>();
    types.Add<ButtonClickSunucuyaGonder>();
    types.Add<ConsentController>();
    types.Add<RestartSameScene>();
    types.Add<StartSceneManager>();
    types.Add<VeriGonderme>();
    types.Add<VideoAdsCanvas>();
    types.Add<VornaxAdManager>();
    types.Add<VornaxGecisImage>();
    types.Add<VornaxReklamButonu>();
    types.Add<VornaxVideoGecisRawImg>();
}
