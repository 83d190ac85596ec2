// The level's pause panel (template "PausePanel"): while it is open the game's time is held, so
// the clock, physics and scheduled work stand still; Devam closes it, YenidenBasla restarts the
// level and AnaMenu goes to the menu (build index 1). Sits above the level like the result panels.
#pragma once

#include "Codes/panels/SonucPaneli.h"

class DuraklatmaPaneli : public SonucPaneli {
public:
    static constexpr const char* kTypeName = "DuraklatmaPaneli";
    static constexpr const char* kTemplate = "PausePanel";
    static constexpr int kMenuSahnesi = 1;
    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    void Devam();
    void YenidenBasla();
    void AnaMenu();

private:
    bool pauseHeld_ = false;
};
