// Every behaviour of Codes/ by its type name: the one list to extend when a behaviour is added,
// and where a renamed one keeps its old name as an alias (AddAlias) for scenes written before.
#include "Codes/CodesTypes.h"

#include "Codes/effects/ColliderLogger.h"
#include "Codes/effects/Content.h"
#include "Codes/effects/Degiskenler.h"
#include "Codes/effects/DestroyImageSlowly.h"
#include "Codes/effects/DestroyYourSelf.h"
#include "Codes/effects/EkranRawImg.h"
#include "Codes/effects/FlipFlop.h"
#include "Codes/effects/SiyahBeyazEkranRawImg.h"
#include "Codes/feedback/AudioPool.h"
#include "Codes/feedback/OyunYoneticisi.h"
#include "Codes/feedback/Titret.h"
#include "Codes/layout/DaireselDizici.h"
#include "Codes/layout/DaireselDiziciOverlay.h"
#include "Codes/level/ButonSliderGeriSayim.h"
#include "Codes/level/CameraFollowWithDelay.h"
#include "Codes/level/ContentKartlarEmty.h"
#include "Codes/level/CountdownTimer.h"
#include "Codes/level/DelikTextTakip.h"
#include "Codes/level/DelikTrigger.h"
#include "Codes/level/Hole.h"
#include "Codes/level/HoleHandler.h"
#include "Codes/level/HoleyiTakipEt.h"
#include "Codes/level/Miknatis.h"
#include "Codes/level/PrefDegiskenler.h"
#include "Codes/level/PrefPopupMoveToTarget.h"
#include "Codes/level/PusulaBak.h"
#include "Codes/level/PusulaOklar.h"
#include "Codes/level/SceneChanger.h"
#include "Codes/level/ScorePopupMovement.h"
#include "Codes/level/YutulmaHareketi.h"
#include "Codes/loading/AcilincaCagir.h"
#include "Codes/loading/ImageLoader.h"
#include "Codes/loading/SahneAc.h"
#include "Codes/loading/SliderLoader.h"
#include "Codes/panels/FailPanel.h"
#include "Codes/panels/FotoGalerisi.h"
#include "Codes/panels/GamePanel.h"
#include "Codes/panels/GetCoinsPanel.h"
#include "Codes/panels/MainMenuPanel.h"
#include "Codes/panels/PanelManager.h"
#include "Codes/panels/PhotoPanel.h"
#include "Codes/panels/ScrollPanelDikey.h"
#include "Codes/panels/SesAyari.h"
#include "Codes/panels/SeviyeYazisi.h"
#include "Codes/panels/Variants.h"
#include "Codes/panels/WaitPanel.h"
#include "Codes/panels/WinPanel.h"
#include "Codes/services/ads/AdmobManager.h"
#include "Codes/services/ads/AdsManager.h"
#include "Codes/services/ads/AyarlarPanel.h"
#include "Codes/services/ads/BannerAdsImg.h"
#include "Codes/services/ads/ConsentController.h"
#include "Codes/services/app/AcilisLoadingCanvas.h"
#include "Codes/services/app/AppManager.h"
#include "Codes/services/app/BannerCanvas.h"
#include "Codes/services/app/RestartSameScene.h"
#include "Codes/services/app/StartSceneManager.h"
#include "Codes/services/app/VideoAdsCanvas.h"
#include "Codes/services/house/VornaxAdManager.h"
#include "Codes/services/house/VornaxGecisImage.h"
#include "Codes/services/house/VornaxReklamButonu.h"
#include "Codes/services/house/VornaxVideoGecisRawImg.h"
#include "Codes/services/telemetry/ButtonClickSunucuyaGonder.h"
#include "Codes/services/telemetry/Telemetry.h"
#include "Codes/services/telemetry/VeriGonderme.h"
#include "Codes/slime/BaslangicSahne.h"
#include "Codes/slime/ButtonSound.h"
#include "Codes/slime/Buttons.h"
#include "Codes/slime/ColorChange.h"
#include "Codes/slime/HayvanSesCal.h"
#include "Codes/slime/KureyiSurukle.h"
#include "Codes/slime/Rotation.h"
#include "Codes/slime/Touch.h"
#include "Codes/slime/VirtualJoystick.h"
#include "Codes/tools/HiResScreenShots2.h"
#include "Codes/tools/ScreenshotManager.h"
#include "Codes/widgets/GridPanel.h"
#include "Codes/widgets/ImageSpriteAnimator.h"
#include "Codes/widgets/PhoneScaler.h"
#include "Codes/widgets/ScrollImage.h"
#include "Codes/widgets/SignMover.h"
#include "Codes/widgets/SquareRawImage.h"
#include "engine/ads/AdsTypes.h"
#include "engine/audio/AudioTypes.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/ui/UiTypes.h"
#include "engine/video/VideoTypes.h"

// Fills the caller's registry and keeps no state of its own. A class can be a template argument
// here only because a header included above defines it; the compiler does not report the reverse
// case, a header included but its class never added. Add receives no text, so no scene name is
// spelled out in this list: classes such as FlipFlop and ColliderLogger carry theirs in kTypeName,
// and renaming the C++ class while leaving that string alone keeps the string that scenes were
// written with.
void RegisterCodesTypes(engine::TypeRegistry& types) {
    // Each Include hands over a library's registering function itself rather than calling it here,
    // so the registry decides when it runs. The behaviours further down build on these libraries:
    // ColliderLogger, for one, reacts to Collider2D triggers, plays an AudioSource and recolours a
    // UIImage.
    types.Include(engine::RegisterPhysicsTypes);
    types.Include(engine::RegisterAudioTypes);
    types.Include(engine::RegisterUiTypes);
    types.Include(engine::RegisterVideoTypes);
    types.Include(engine::RegisterAdsTypes);
    // The entries form four runs, each alphabetical when case is ignored. This first one, down to
    // YutulmaHareketi, holds every class from the level and layout folders plus FailPanel,
    // GamePanel and WinPanel from panels.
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
    // The alphabet starts again here and runs to WaitPanel, covering effects, feedback, loading,
    // slime, widgets and the remaining ten panels. Because the thirteen panels headers are split
    // between this run and the one before, look through both before concluding that a panel has no
    // entry.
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
    // Defined in FlipFlop.h beside FlipFlop, so no include bears its name. That is why 82
    // behaviour headers lead to 83 Add calls, and a check that pairs includes with entries has to
    // allow for it. It needs its own entry because it is a separate class that blinks a Text,
    // where FlipFlop blinks a UIImage.
    types.Add<FlipFlopTwo>();
    types.Add<FotoGalerisi>();
    types.Add<GetCoinsPanel>();
    types.Add<GridPanel>();
    types.Add<HayvanSesCal>();
    types.Add<ImageLoader>();
    types.Add<ImageSpriteAnimator>();
    types.Add<KureyiSurukle>();
    types.Add<MainMenuPanel>();
    types.Add<OyunYoneticisi>();
    types.Add<PanelManager>();
    types.Add<PhoneScaler>();
    types.Add<PhotoPanel>();
    types.Add<Rotation>();
    types.Add<SahneAc>();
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
    // The two classes from tools form a short run of their own.
    types.Add<HiResScreenShots2>();
    types.Add<ScreenshotManager>();
    // The last run holds the eighteen classes from services. Its ads, app, house and telemetry
    // folders are merged into one alphabetical order, so neighbours need not share a folder:
    // AppManager comes from app, AyarlarPanel right after it from ads.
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
    types.Add<Telemetry>();
    types.Add<VeriGonderme>();
    types.Add<VideoAdsCanvas>();
    types.Add<VornaxAdManager>();
    types.Add<VornaxGecisImage>();
    types.Add<VornaxReklamButonu>();
    types.Add<VornaxVideoGecisRawImg>();
}
