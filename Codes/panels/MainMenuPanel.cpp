// Main-menu press animation and panel switch. The scene services (panel switcher, advert facade)
// are looked up on the object tagged "sceneObj" when needed, so a menu works before and after
// the facade's first frame; missing ones are logged. The interstitial is the application
// manager's, reached through the facade.
#include "Codes/panels/MainMenuPanel.h"

#include <algorithm>
#include <string>

#include "Codes/feedback/OyunYoneticisi.h"
#include "Codes/panels/PanelManager.h"
#include "Codes/panels/Variants.h"
#include "Codes/services/ads/AdsManager.h"
#include "engine/core/World.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/Graphic.h"

using namespace engine;

void MainMenuPanel::Fields(FieldVisitor& v) {
    v("buttons", buttons);
    v("renkliIcons", renkliIcons);
}

void MainMenuPanel::Bindings(BindingVisitor& v) {
    v("AnimasyonlaPanelAc", &MainMenuPanel::AnimasyonlaPanelAc);
    v("MakeSlimeAc", &MainMenuPanel::MakeSlimeAc);
}

void MainMenuPanel::OnEnable() {
    SceneObject* sceneObj = world().FindWithTag("sceneObj");
    OY = Ref<OyunYoneticisi>(sceneObj ? sceneObj->GetComponent<OyunYoneticisi>() : nullptr);
}

void MainMenuPanel::AnimasyonlaPanelAc(int buttonIndex) {
    // Basma relies on this check: it tests its index only against the upper end of renkliIcons, so
    // a negative one must be stopped here.
    if (buttonIndex < 0 || buttonIndex >= static_cast<int>(buttons.size()) ||
        !buttons[static_cast<size_t>(buttonIndex)]) {
        log().Warning("MainMenuPanel.AnimasyonlaPanelAc: buttons[" + std::to_string(buttonIndex) + "] yok");
        return;
    }
    StartRoutine(Basma(buttonIndex, buttons[static_cast<size_t>(buttonIndex)]));
}

// Runs across many frames: three scale phases, a wait, then the panel switch. The button reference
// is taken by value, so the routine keeps its own copy after AnimasyonlaPanelAc has returned.
Routine MainMenuPanel::Basma(int i, Ref<Button> b) {
    Ref<RectTransform> r(AsRectTransform(&b->transform()));
    if (!r) {
        log().Warning("MainMenuPanel: button '" + b->name() + "' has no screen rectangle");
        co_return;
    }
    const Vec3 s = r->localScale();
    // Both poses are multiples of the scale found at the start, so a button with a scale other
    // than 1 keeps its proportions. From x = y = 2 the squash is 2.6 by 1.4 and the overshoot 1.9
    // by 2.1.
    const Vec3 q{1.3f * s.x, 0.7f * s.y, s.z};
    const Vec3 o{0.95f * s.x, 1.05f * s.y, s.z};
    const Vec3 fazlar[3][2] = {{s, q}, {q, o}, {o, s}};  // squash, overshoot, settle

    for (int faz = 0; faz < 3; ++faz) {
        const Vec3 from = fazlar[faz][0], to = fazlar[faz][1];
        // The time check comes before the advance: a phase ends on the first frame at which
        // the accumulated frame time reaches the half duration.
        float e = 0;
        while (e < kYarimSure) {
            e += time().deltaTime();
            // The clamp stops a long frame from carrying the scale past the target. With frames of
            // 0.1 s the first step goes two thirds of the way, and the second, at 0.2 s, stops at
            // the target.
            r->setLocalScale(from + (to - from) * std::clamp(e / kYarimSure, 0.0f, 1.0f));
            co_await NextFrame{};
        }
        r->setLocalScale(to);
        // The coloured icon and the stored mark come at the end of the squash, while the button is
        // at its flattest. Button 2 stores 1 under "MainMenuPanelButton_2". A missing icon leaves
        // the sprite as it is, but the mark is still written.
        if (faz == 0) {
            if (i < static_cast<int>(renkliIcons.size()) && renkliIcons[static_cast<size_t>(i)]) {
                if (auto* img = b->GetComponent<UIImage>()) img->sprite = renkliIcons[static_cast<size_t>(i)];
            }
            world().prefs().SetInt(kButonAnahtari + std::to_string(i), 1);
            world().prefs().Flush();
        }
    }

    auto* variants = b->GetComponent<Variants>();
    // Zero stands for the slime-making entry, and a button without Variants falls back to it too.
    // The index is read before the wait, so a change made during the wait has no effect on this
    // press.
    int index = variants ? variants->panelOneGetirIndex : 0;
    if (!variants) log().Warning("MainMenuPanel: button '" + b->name() + "' has no Variants");
    co_await WaitSeconds{kPanelBekleme};

    if (index != 0) {
        // The interstitial is requested before the switch, and the panel opens whether or not the
        // request could be made. The slime-making branch requests none.
        GecisReklamiIste();
        if (PanelManager* pm = Paneller()) pm->PanelOneGetir(index);
    } else {
        MakeSlimeAc();
    }
}

void MainMenuPanel::MakeSlimeAc() {
    Prefs& prefs = world().prefs();
    int once = prefs.GetInt(kMakeSlimeAnahtari);
    // While the stored value is 0, panel 2 opens; the value then becomes 1, so later calls open
    // panel 1. The value has to be read before it is overwritten below.
    if (PanelManager* pm = Paneller()) pm->PanelOneGetir(once == 0 ? 2 : 1);
    prefs.SetInt(kMakeSlimeAnahtari, 1);
    prefs.Flush();
}

// Searches afresh on each call and logs a failure itself, so callers only need to test for null.
PanelManager* MainMenuPanel::Paneller() {
    SceneObject* sceneObj = world().FindWithTag("sceneObj");
    PanelManager* pm = sceneObj ? sceneObj->GetComponent<PanelManager>() : nullptr;
    if (!pm) log().Warning("MainMenuPanel: no PanelManager on an object tagged sceneObj");
    return pm;
}

void MainMenuPanel::GecisReklamiIste() {
    SceneObject* sceneObj = world().FindWithTag("sceneObj");
    AdsManager* ads = sceneObj ? sceneObj->GetComponent<AdsManager>() : nullptr;
    AppManager* appM = ads ? ads->appM.get() : nullptr;
    if (!appM) {
        log().Warning("MainMenuPanel: no application manager behind the sceneObj facade; no interstitial");
        return;
    }
    appM->GecisReklamGoster();
}
