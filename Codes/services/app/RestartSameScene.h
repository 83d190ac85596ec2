// Reloads the active scene by its build index (bound to a button).
#pragma once
#include "engine/core/Component.h"

class RestartSameScene : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "RestartSameScene";
    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& b) override { b("Restart", &RestartSameScene::Restart); }
    void Restart();
};
