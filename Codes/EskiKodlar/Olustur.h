// Kept for scenes that still carry it: a template field and an operation that do nothing.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class Olustur : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Olustur";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("soapbubbler", soapbubbler); }
    void Bindings(engine::BindingVisitor& b) override { b("Yarat", &Olustur::Yarat); }
    void Yarat() {}
    engine::Ref<engine::SceneObject> soapbubbler;
};
