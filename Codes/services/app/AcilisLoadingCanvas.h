// The start-up loading cover (tag "acilisLoadingCanvas"): one per run, shown only the first
// time the start scene loads; the app-open phase removes it through AppManager.
#pragma once
#include "Codes/services/app/AppManager.h"
#include "engine/core/Component.h"

class AcilisLoadingCanvas : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "AcilisLoadingCanvas";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override {
        v("appM", appM);
        v("appObj", appObj);
    }
    void OnCreate() override;

private:
    engine::Ref<AppManager> appM;
    engine::Ref<engine::SceneObject> appObj;
};
