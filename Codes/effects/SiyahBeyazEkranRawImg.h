// Black-and-white flash: while its object is active the raw image turns black (70 %) or white
// every 0.05 s of game time, and the object deactivates itself after 0.5-1 s.
#pragma once
#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"

class SiyahBeyazEkranRawImg : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "SiyahBeyazEkranRawImg";
    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& b) override { b("KendiniKapat", &SiyahBeyazEkranRawImg::KendiniKapat); }
    void OnEnable() override;
    void KendiniKapat();

private:
    engine::Routine Flash();
    engine::Ref<engine::RawImage> rawImage;
    float flashInterval = 0.05f;
};
