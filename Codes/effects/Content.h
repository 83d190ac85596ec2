// Selection marker of a list: every item's first child is the marker; choosing an item hides
// the others' markers and shows its own.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class Content : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Content";
    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& b) override {
        b("DisableFirstChildOfChildren", &Content::DisableFirstChildOfChildren);
    }
    void DisableFirstChildOfChildren(engine::Ref<engine::SceneObject> go);
};
