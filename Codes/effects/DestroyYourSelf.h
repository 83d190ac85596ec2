// An object that removes itself one second of game time after it becomes active.
#pragma once
#include "engine/core/Component.h"

class DestroyYourSelf : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "DestroyYourSelf";
    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& b) override { b("KendiniYokEt", &DestroyYourSelf::KendiniYokEt); }
    void OnEnable() override { Schedule(&DestroyYourSelf::KendiniYokEt, 1.0); }
    void KendiniYokEt();
};
