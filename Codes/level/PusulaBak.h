// One compass arrow: when enabled it picks, in container order, the first group whose current
// object shows the same picture (the same texture object, not an equal name) as the arrow, and
// every frame turns about the vertical axis toward it. No match keeps the previous target.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class PusulaBak : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "PusulaBak";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    void OnEnable() override { HedefBul(); }
    void OnUpdate() override;
    void HedefBul();

    engine::Ref<engine::SceneObject> malzemelerObj;
    engine::Ref<engine::SceneObject> targetObj;
};
