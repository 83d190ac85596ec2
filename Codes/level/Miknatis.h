// The magnet power-up on the object tagged "miknatis": its active flag is the magnet's on/off
// state, its trigger volume gives every swallowable object that enters one follower.
// Two uses within 15 s each schedule their own switch-off; the first one ends it.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class Miknatis : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Miknatis";
    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& v) override;

    void MiknatisAc(engine::Ref<engine::SceneObject> go);
    void MiknatisKapat();
    void OnTriggerEnter(engine::Collider& other) override;
};
