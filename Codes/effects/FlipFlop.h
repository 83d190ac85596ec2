// Blinking alpha of the image (FlipFlop) or text (FlipFlopTwo) on the same object: the alpha
// moves by yanipSonmeHizi every frame (not per second) between 0 and 1.
#pragma once
#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"

// The blink itself, shared by the two behaviours.
struct YanipSonme {
    float yanipSonmeHizi = 0.04f;
    float m_Transparancy = 0;
    bool renkKoyult = true;
    void Adim(engine::Graphic* g);
};

class FlipFlop : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "FlipFlop";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override {
        v("yanipSonmeHizi", blink.yanipSonmeHizi);
        v("renkKoyult", blink.renkKoyult);
    }
    void OnStart() override { blink.renkKoyult = true; }
    void OnUpdate() override { blink.Adim(GetComponent<engine::UIImage>()); }
    float alpha() const { return blink.m_Transparancy; }

private:
    YanipSonme blink;
};

class FlipFlopTwo : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "FlipFlopTwo";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override {
        v("yanipSonmeHizi", blink.yanipSonmeHizi);
        v("renkKoyult", blink.renkKoyult);
    }
    void OnStart() override { blink.renkKoyult = true; }
    void OnUpdate() override { blink.Adim(GetComponent<engine::Text>()); }
    float alpha() const { return blink.m_Transparancy; }

private:
    YanipSonme blink;
};
