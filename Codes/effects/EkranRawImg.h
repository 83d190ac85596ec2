// Flickering screen image: white below 12 children under its object; from 12 on it alternates
// phases of 2-5 s with and without a grey flicker that darkens with the child count, with rare
// black pauses inside flicker phases.
#pragma once
#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"

class EkranRawImg : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "EkranRawImg";
    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& b) override {
        b("SetRandomShakeInterval", &EkranRawImg::SetRandomShakeInterval);
    }
    void OnStart() override;
    void OnUpdate() override;
    void SetRandomShakeInterval();

    // The grey of a flicker phase at game time t with n children.
    static float FlickerGrey(int n, double t, float baseFrequency);
    engine::Color currentColorForTest() const { return currentColor; }
    bool isBlackPauseForTest() const { return isBlackPause; }

private:
    engine::Ref<engine::Graphic> ekranRawImage;
    float baseFrequency = 20;
    engine::Color currentColor = engine::Color::White();
    bool isShaking = true;
    bool isBlackPause = false;
    float shakeToggleTimer = 0, shakeToggleInterval = 0;
    float blackPauseTimer = 0;
};
