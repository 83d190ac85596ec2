// The fail panel, opened by the countdown at time-out: fail sound, the extra-time button's
// advert marker (child 0) shown again at every opening, "Fail Panel Acildi. " 0.2 s later, and
// the buttons: restart, interstitial, rewarded unlock of a button, and up to 60 s more time.
#pragma once

#include "Codes/panels/SonucPaneli.h"

class FailPanel : public SonucPaneli {
public:
    static constexpr const char* kTypeName = "FailPanel";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& v) override;

    void OnEnable() override;
    void InvokeSunucuyaMesajGonder();

    void RestartSameScene();
    void GecisReklamGoster();
    void OdulleKilitAc(engine::Ref<engine::SceneObject> go);
    void KalanSureEkle();

    engine::Ref<engine::SceneObject> FreeBtnObj;
};
