// Opens the scene at build index 1.
#include "Codes/services/app/StartSceneManager.h"

#include "engine/core/World.h"

void StartSceneManager::SceneAc() { world().LoadScene(1); }
