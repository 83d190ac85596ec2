// A colour taken from a button: the body (the object tagged "body") takes the button image's colour.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class Buttons : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Buttons";
    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& b) override { b("RenkDegistir", &Buttons::RenkDegistir); }
    void RenkDegistir(engine::Ref<engine::SceneObject> btn);
};
