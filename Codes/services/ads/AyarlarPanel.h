// The settings panel's privacy button: shown only once the consent form has stored an IAB TCF
// purpose-consent string in the application's default preference store.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class AyarlarPanel : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "AyarlarPanel";
    const char* TypeName() const override { return kTypeName; }
    engine::Ref<engine::SceneObject> PrivacySettingsBtnObj;
    void Fields(engine::FieldVisitor& v) override { v("PrivacySettingsBtnObj", PrivacySettingsBtnObj); }
    void Bindings(engine::BindingVisitor& b) override {
        b("ConsetButonAyarlariniYap", &AyarlarPanel::ConsetButonAyarlariniYap);
    }
    void ConsetButonAyarlariniYap();
};
