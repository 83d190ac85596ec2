// A spinning object: 240 degrees per second per unit of rotationsPerMinute about the local axis
// named "x", "y" or "z"; any other name leaves it still.
#pragma once
#include <string>

#include "engine/core/Component.h"

class Rotation : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Rotation";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override {
        v("rotationsPerMinute", rotationsPerMinute);
        v("rotationdirection", rotationdirection);
    }
    void OnUpdate() override;

    float rotationsPerMinute = 0;
    std::string rotationdirection;
};
