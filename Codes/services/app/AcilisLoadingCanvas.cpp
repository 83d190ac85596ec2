// The loading cover's once-per-run check against AppManager.uygulamaAcildiMi.
#include "Codes/services/app/AcilisLoadingCanvas.h"

#include "Codes/services/app/TekKopya.h"

void AcilisLoadingCanvas::OnCreate() {
    if (!TekKopyaKal(*this, "acilisLoadingCanvas")) return;
    appM = engine::Ref<AppManager>(AppManager::Bul(world()));
    appObj = appM ? appM->objectRef() : engine::Ref<engine::SceneObject>();
    if (!appM) {
        log().Warning("AcilisLoadingCanvas: no AppManager on an object tagged appObj; the cover stays up");
        return;
    }
    // The flag lives on the manager, which is kept across scene loads, so a cover created when the
    // start scene loads again finds it true and removes itself.
    if (appM->uygulamaAcildiMi) {
        world().Destroy(&object());
        log().Info("Acilis Destroy Oldu");
        return;
    }
    appM->uygulamaAcildiMi = true;
    // Without this the cover would go away with the start scene.
    world().KeepAcrossLoads(&object());
}
