// Scene restart through the World's scene list.
#include "Codes/services/app/RestartSameScene.h"

#include "engine/core/World.h"

void RestartSameScene::Restart() {
    const int index = world().activeScene().buildIndex;
    if (index < 0) {
        log().Warning("RestartSameScene: the active scene has no build index");
        return;
    }
    world().LoadScene(index);
}
