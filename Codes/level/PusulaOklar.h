// The compass power-up on the arrow container (tagged "pusulaOklarEmpty"): shows every arrow for
// 15 s when the button still has uses. Arrows of removed cards are gone from the container.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class PusulaOklar : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "PusulaOklar";
    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& v) override;

    void PusulaOklarAltObjeAc(engine::Ref<engine::SceneObject> go);
    void PusulaOklarAltObjeKapat();
};
