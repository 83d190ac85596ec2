// Level order and restarts. The raised index is flushed at once, so a player who closes the game
// right after a win continues at the next level.
#include "Codes/level/SceneChanger.h"

#include "Codes/loading/SliderLoader.h"
#include "engine/core/World.h"
#include "engine/platform/Prefs.h"

using namespace engine;

void SceneChanger::Bindings(BindingVisitor& v) {
    v("LevelArttir", &SceneChanger::LevelArttir);
    v("KaldiginLeveleGit", &SceneChanger::KaldiginLeveleGit);
    v("Restart", &SceneChanger::Restart);
}

int SceneChanger::LevelSahnesi(int levelIndex) const {
    if (levelSayisi <= 0) return kIlkLevelSahnesi;
    // A negative stored index (a damaged store) still lands on a level, never below scene 2.
    int m = levelIndex % levelSayisi;
    if (m < 0) m += levelSayisi;
    return m + kIlkLevelSahnesi;
}

void SceneChanger::LevelArttir() {
    Prefs& prefs = world().prefs();
    const int stored = prefs.GetInt(kLevelKey);
    // Only a win of the stored level moves on: winning a replayed earlier level (Tekrar after a
    // win) must not skip the next one.
    const int playing = world().activeScene().buildIndex;
    if (IsLevelScene(playing) && playing != LevelSahnesi(stored)) {
        log().Info("SceneChanger: scene " + std::to_string(playing) + " is not the stored level " +
                   std::to_string(stored) + "; the level index stays");
        return;
    }
    prefs.SetInt(kLevelKey, stored + 1);
    prefs.Flush();
}

bool SceneChanger::IsLevelScene(int buildIndex) const {
    return buildIndex >= kIlkLevelSahnesi && buildIndex < kIlkLevelSahnesi + levelSayisi;
}

int SceneChanger::OynananLevel() const {
    const int stored = world().prefs().GetInt(kLevelKey);
    const int playing = world().activeScene().buildIndex;
    if (!IsLevelScene(playing) || playing == LevelSahnesi(stored)) return stored;
    return playing - kIlkLevelSahnesi;
}

void SceneChanger::KaldiginLeveleGit() {
    // Behind a progress bar: a large level takes several frames to build.
    SliderLoader::YuklemeEkraniyla(world(), LevelSahnesi(world().prefs().GetInt(kLevelKey)));
}

void SceneChanger::Restart() {
    int index = world().activeScene().buildIndex;
    if (index < 0) {
        log().Warning("SceneChanger: the active scene has no build index to restart");
        return;
    }
    world().LoadScene(index);
}
