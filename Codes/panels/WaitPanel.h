// The short wait cover shown just before an interstitial: Geciktir shows its own object for
// 1.2 seconds of game time. The cover itself (a full-screen graphic catching the pointer) is
// scene data; a second call within the 1.2 seconds does not extend the first.
#pragma once
#include "engine/core/Component.h"

class WaitPanel : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "WaitPanel";
    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& v) override;

    static constexpr double kBeklemeSuresi = 1.2;

    void Geciktir();
    void WaitEnded();
};
