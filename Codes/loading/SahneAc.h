// A button's way to another scene by build index (the slime scene's way back to the menu).
#pragma once
#include "engine/core/Component.h"

class SahneAc : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "SahneAc";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("sahneIndex", sahneIndex); }
    void Bindings(engine::BindingVisitor& b) override { b("Ac", &SahneAc::Ac); }
    void Ac();
    int sahneIndex = 1;
};
