/*
 * Loads the scene at sahneIndex, or logs a warning and stays when out of range.
 */
#include "Codes/loading/SahneAc.h"

#include "engine/core/World.h"

void SahneAc::Ac() {
    if (sahneIndex < 0 || sahneIndex >= world().sceneCount()) {
        log().Warning("SahneAc: no scene at build index " + std::to_string(sahneIndex));
        return;
    }
    world().LoadScene(sahneIndex);
}
