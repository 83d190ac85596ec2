// The in-level panel: 0.2 s after it is enabled it reports the level being played,
// "(Level n) " with n = ("levelIndex" mod level count) + 1, through the scene's facade.
#pragma once

#include "engine/core/Component.h"

class GamePanel : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "GamePanel";
    const char* TypeName() const override { return kTypeName; }

    void OnEnable() override;
    void InvokeSunucuyaLevelGonder();

    // The event text for a stored level index: "(Level 13) " after 12 wins.
    static std::string LevelMesaji(int levelIndex, int levelSayisi);
};
