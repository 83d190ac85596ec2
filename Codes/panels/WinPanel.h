// The win panel, opened when the last target card goes: stops the clock, shows one to three
// stars by the share of time left (below 0.33 one, below 0.66 two, else three), copies the time
// label, records the next level and reports "Win Panel Acildi. " 0.2 s later.
#pragma once

#include "Codes/panels/SonucPaneli.h"
#include "engine/ui/Graphic.h"

class WinPanel : public SonucPaneli {
public:
    static constexpr const char* kTypeName = "WinPanel";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    void OnEnable() override;
    void InvokeSunucuyaMesajGonder();

    // Index of the star child (0, 1 or 2) for a share of time left.
    static int YildizIndex(float yuzde);

    engine::Ref<engine::SceneObject> geriSayimTxtObj;
    engine::Ref<engine::Text> puanTimerTxt;
    engine::Ref<engine::SceneObject> yildizlarEmpty;
    float yuzde = 0;
};
