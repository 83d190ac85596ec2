// The main menu: a button press plays a squash, overshoot and settle animation of the button's
// rectangle (0.15 s each), marks the button as pressed in the preferences, then after 0.3 s
// asks for an interstitial and brings the button's panel to the front (or opens the
// slime-making entry). Presses are not blocked while an animation runs; they overlap.
#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Controls.h"

class OyunYoneticisi;
class PanelManager;

class MainMenuPanel : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "MainMenuPanel";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& v) override;

    void OnEnable() override;

    void AnimasyonlaPanelAc(int buttonIndex);
    void MakeSlimeAc();

    static constexpr float kYarimSure = 0.15f;    // each phase of the press
    static constexpr double kPanelBekleme = 0.3;  // after the settle, before the panel switch
    static constexpr const char* kButonAnahtari = "MainMenuPanelButton_";
    static constexpr const char* kMakeSlimeAnahtari = "PrefMakeSlimeBtn";

    std::vector<engine::Ref<engine::Button>> buttons;
    std::vector<std::shared_ptr<engine::Sprite>> renkliIcons;
    engine::Ref<OyunYoneticisi> OY;

private:
    engine::Routine Basma(int i, engine::Ref<engine::Button> b);
    PanelManager* Paneller();
    void GecisReklamiIste();
};
