// Start colour of the body: on its first frame the object's material takes the colour stored
// under "CarRenk" (black when nothing is stored).
#pragma once
#include <vector>

#include "engine/core/Component.h"

class BaslangicSahne : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "BaslangicSahne";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("arabarengi", arabarengi); }
    void OnStart() override;

    std::vector<engine::Color> arabarengi;
};
