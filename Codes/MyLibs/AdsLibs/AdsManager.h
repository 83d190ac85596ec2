// The per-scene advert facade on the object tagged "sceneObj": scenes and buttons reach the
// application manager through it. This unit holds the lookup of the application object and
// the click report; the advert operations join it as the dispatch is built.
#pragma once
#include <string>

#include "Codes/MyLibs/AdsLibs/AppManager.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class AdsManager : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "AdsManager";
    const char* TypeName() const override { return kTypeName; }

    engine::Ref<AppManager> appM;  // the application manager of the object tagged "appObj"

    void Fields(engine::FieldVisitor& v) override { v("appM", appM); }
    void Bindings(engine::BindingVisitor& b) override {
        b("SunucuyaTıklamaVerisiGonder", &AdsManager::SunucuyaTıklamaVerisiGonder);
    }
    void OnStart() override;

    // Sends the telemetry event info: olay := info, send with the empty name, olay := "".
    void SunucuyaTıklamaVerisiGonder(const std::string& info);

private:
    // Finds the application object by its tag; false (logged) when there is none.
    bool UygulamaNesnesiniBul();

    engine::Ref<engine::SceneObject> appObj;
};
