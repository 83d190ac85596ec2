// Reads its screen rectangle's local X and Y scale on its first frame.
#pragma once
#include "engine/core/Component.h"

class ScaleAl : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ScaleAl";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override {
        v("scalex", scalex);
        v("scaley", scaley);
    }
    void OnStart() override {
        scalex = transform().localScale().x;
        scaley = transform().localScale().y;
    }
    float scalex = 0, scaley = 0;
};
