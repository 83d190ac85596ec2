// What a main-menu button opens: the index of the panel it brings to the front, 0 meaning the
// slime-making entry. Data only; MainMenuPanel reads it after the press animation.
#pragma once
#include "engine/core/Component.h"

class Variants : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Variants";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("panelOneGetirIndex", panelOneGetirIndex); }

    int panelOneGetirIndex = 0;
};
