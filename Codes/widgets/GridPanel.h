// Shows one group of a set: MaterialSec(Index) switches every child of the groups object off and
// then its child number Index on. An index outside the children only switches them off (logged).
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class GridPanel : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "GridPanel";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("gruplarObj", gruplarObj); }
    void Bindings(engine::BindingVisitor& v) override;

    void MaterialSec(int Index);

    engine::Ref<engine::SceneObject> gruplarObj;
};
