// Fading image: its alpha falls by yokolmahizi per physics step while tetikleyici is inactive;
// at 0 the object hides itself and is opaque again for its next showing. TransparantFull starts
// a fade; an object shown without it hides at its first physics step.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class DestroyImageSlowly : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "DestroyImageSlowly";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override {
        v("yokolmahizi", yokolmahizi);
        v("tetikleyici", tetikleyici);
    }
    void Bindings(engine::BindingVisitor& b) override { b("TransparantFull", &DestroyImageSlowly::TransparantFull); }
    void OnUpdate() override { Uygula(); }
    void OnFixedUpdate() override;
    void TransparantFull();

    float yokolmahizi = 0;
    engine::Ref<engine::SceneObject> tetikleyici;
    float alpha() const { return m_Transparancy; }

private:
    void Uygula();
    float m_Transparancy = 0;
};
