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
    prefs.SetInt(kLevelKey, prefs.GetInt(kLevelKey) + 1);
    prefs.Flush();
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
