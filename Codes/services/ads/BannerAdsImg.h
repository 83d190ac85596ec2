// A hook on the banner placeholder image: when its object is deactivated it asks for an
// app-open advert (AppManager.AcilisReklamGoster). Activation only logs.
#pragma once
#include "Codes/services/app/AppManager.h"
#include "engine/core/Component.h"

class BannerAdsImg : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "BannerAdsImg";
    const char* TypeName() const override { return kTypeName; }
    engine::Ref<AppManager> appM;  // not used by the operations; kept for the scene data
    void Fields(engine::FieldVisitor& v) override { v("appM", appM); }
    void OnEnable() override;
    void OnDisable() override;
};
