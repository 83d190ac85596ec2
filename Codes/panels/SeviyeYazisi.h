// The menu's reached-level label: "Seviye " and the number of the level the play button
// continues at (counted from 1, wrapping after the last level as SceneChanger does), written
// when the label becomes active. Needs the SceneChanger of the object tagged "sceneObj".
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
};
