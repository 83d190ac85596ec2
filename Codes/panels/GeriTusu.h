// Escape as the player's way back. In a level (seviyede set by the scene) Escape, or the window
// losing the focus, opens the pause panel, and Escape again closes it; a win or fail panel on
// screen, or an advert holding the game, leaves it alone. Elsewhere Escape presses the "Geri"
// button on screen (the one drawn last when several are up).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class DuraklatmaPaneli;

class GeriTusu : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "GeriTusu";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void OnUpdate() override;

    bool seviyede = false;  // this scene is a level

    // The pause panel, made from its template under the level's body panel on first use.
    DuraklatmaPaneli* DuraklatmaPaneliniAc();
    bool GeriBas();  // presses the "Geri" button on screen; false when there is none

private:
    bool SonucPaneliAcik() const;
    engine::Ref<engine::SceneObject> duraklatma_;
};
