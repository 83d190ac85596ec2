// A control on the persistent house-advert canvases (close, click-through): the canvases outlive
// the scene whose advert facade they must call, so the facade is looked up at click time on the
// object tagged "sceneObj" and its operation named by `islem` runs (no argument).
#pragma once
#include <string>

#include "engine/core/Component.h"

class VornaxReklamButonu : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "VornaxReklamButonu";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("islem", islem); }
    void Bindings(engine::BindingVisitor& b) override { b("Tikla", &VornaxReklamButonu::Tikla); }

    std::string islem;  // e.g. "VornaxVideoGecisReklamKapat", "VornaxAdsVideoGecisUrlAc"

    void Tikla();
};
