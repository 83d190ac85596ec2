// Level order: the reached level ("levelIndex" in the preference store), the scene that belongs
// to it ((index mod levelSayisi) + 2, wrapping to the first level after the last) and restarting
// the active scene. Lives on the object tagged "sceneObj" of level and menu scenes.
#pragma once

#include "engine/core/Component.h"

class SceneChanger : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "SceneChanger";
    static constexpr const char* kLevelKey = "levelIndex";
    static constexpr int kIlkLevelSahnesi = 2;  // build index of the first level scene

    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& v) override;

    int GetLevelSayisi() const { return levelSayisi; }
    void LevelArttir();
    void KaldiginLeveleGit();
    void Restart();

    // The build index that level index i plays.
    int LevelSahnesi(int levelIndex) const;

private:
    int levelSayisi = 40;
};
