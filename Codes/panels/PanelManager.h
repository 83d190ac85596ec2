// The panel switcher on the object tagged "sceneObj": brings one panel of a set to the front
// (all others off), opens one on top, or brings one to the front after a second of game time.
// An index outside the set is logged and changes nothing.
#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class OyunYoneticisi;

class PanelManager : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "PanelManager";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("panellerObj", panellerObj); }
    void Bindings(engine::BindingVisitor& v) override;

    void OnStart() override;

    void PanelOneGetir(int index);
    void PanelAc(int index);
    void PanelOneGetirWithDelay(int index);

    std::vector<engine::Ref<engine::SceneObject>> panellerObj;
    engine::Ref<OyunYoneticisi> OY;

private:
    bool Gecerli(int index, const char* who);
};
