// The photo panel: each time it becomes active it takes the get-coins panel down and runs the
// game manager's save-photo hook (which saves a photo, brings the get-coins panel back and asks
// for an interstitial). The next button has no effect.
#pragma once
#include "engine/core/Component.h"

class OyunYoneticisi;

class PhotoPanel : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "PhotoPanel";
    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& v) override;

    void OnEnable() override;
    void PhotoPanelNextBtnClick() {}

    engine::Ref<OyunYoneticisi> OY;
};
