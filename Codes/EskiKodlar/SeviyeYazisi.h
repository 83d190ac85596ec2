// The menu's reached-level label: "Seviye " and the number of the level the play button
// continues at (the stored "levelIndex" within the level count, counted from 1), written when
// the label becomes active.
#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"

class SeviyeYazisi : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "SeviyeYazisi";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    void OnEnable() override { Yaz(); }
    void Yaz();

    engine::Ref<engine::Text> seviyeTxt;  // none: the text on this object
    std::string onEk = "Seviye ";
    int levelSayisi = 40;
};
