// The start scene's hand-over: one second after its first frame it opens build index 1,
// whatever the state of the advert start-up.
#pragma once
#include "engine/core/Component.h"

class StartSceneManager : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "StartSceneManager";
    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& b) override { b("SceneAc", &StartSceneManager::SceneAc); }
    void OnStart() override { Schedule(&StartSceneManager::SceneAc, 1.0); }
    void SceneAc();
};
