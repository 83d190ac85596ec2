// Win sequence, in the order the level's other parts expect: the level index is raised on every
// opening, so each win records exactly one level.
#include "Codes/panels/WinPanel.h"

#include "Codes/level/CountdownTimer.h"
#include "Codes/level/SceneChanger.h"
#include "engine/core/World.h"
#include "wire/Events.h"

using namespace engine;

void WinPanel::Fields(FieldVisitor& v) {
    SonucPaneli::Fields(v);
    v("geriSayimTxtObj", geriSayimTxtObj);
    v("puanTimerTxt", puanTimerTxt);
    v("yildizlarEmpty", yildizlarEmpty);
    v("yuzde", yuzde);
}

int WinPanel::YildizIndex(float y) {
    if (y < 0.33f) return 0;
    if (y < 0.66f) return 1;
    return 2;
}

void WinPanel::OnEnable() {
    Schedule(&WinPanel::InvokeSunucuyaMesajGonder, 0.2);
    EffectPlaywithPitch(0, 1.0f);
    CountdownTimer* timer = geriSayimTxtObj ? geriSayimTxtObj->GetComponent<CountdownTimer>() : nullptr;
    if (timer) {
        timer->Durdur();
        // A zero starting time has no share to show: no time left, one star.
        yuzde = timer->baslangicSure > 0 ? timer->kalanSure / static_cast<float>(timer->baslangicSure) : 0.0f;
    } else {
        log().Warning("WinPanel: no CountdownTimer on geriSayimTxtObj");
    }
    if (yildizlarEmpty && yildizlarEmpty->children().size() >= 3) {
        const auto& yildizlar = yildizlarEmpty->children();
        for (int i = 0; i < 3; ++i) yildizlar[static_cast<size_t>(i)]->SetActive(false);
        yildizlar[static_cast<size_t>(YildizIndex(yuzde))]->SetActive(true);
    } else {
        log().Warning("WinPanel: yildizlarEmpty needs three star children");
    }
    Text* label = geriSayimTxtObj ? geriSayimTxtObj->GetComponent<Text>() : nullptr;
    if (puanTimerTxt && label) puanTimerTxt->text = label->text;
    if (SceneChanger* changer = SahneDegistirici()) changer->LevelArttir();
}

void WinPanel::InvokeSunucuyaMesajGonder() { Gonder(wire::EventText(wire::Event::WinPanelOpened)); }
