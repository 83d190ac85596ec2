// Background scene load with progress. The progress read each frame is the engine's own report
// (0.1 once the file is read, then up to 0.9 as objects are built, 1 at the switch).
#include "Codes/loading/SliderLoader.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"

using namespace engine;

void SliderLoader::Fields(FieldVisitor& v) {
    v("LoadingBarFill", LoadingBarFill);
    v("YuzdeTxt", YuzdeTxt);
}

void SliderLoader::Bindings(BindingVisitor& v) { v("LoadScene", &SliderLoader::LoadScene); }

std::string SliderLoader::YuzdeYazisi(float p) {
    // nearbyint follows the default rounding mode, round-half-to-even.
    return "Loading % " + std::to_string(static_cast<long>(std::nearbyint(p * 100.0f)));
}

void SliderLoader::LoadScene(int sceneId) { StartRoutine(Yukleme(sceneId)); }

Routine SliderLoader::Yukleme(int sceneId) {
    load = world().LoadSceneInBackground(sceneId);
    std::shared_ptr<SceneLoad> op = load;
    if (LoadingBarFill) {
        LoadingBarFill->setEnabled(true);
        LoadingBarFill->object().SetActive(true);
    }
    if (YuzdeTxt) {
        YuzdeTxt->setEnabled(true);
        YuzdeTxt->object().SetActive(true);
    }
    while (!op->Done()) {
        float p = std::clamp(op->progress / 0.9f, 0.0f, 1.0f);
        if (LoadingBarFill) LoadingBarFill->fillAmount = p;
        if (YuzdeTxt) YuzdeTxt->text = YuzdeYazisi(p);
        co_await NextFrame{};
    }
    // A successful load has replaced this scene (and ended this routine) before it gets here.
    if (op->failed) log().Error("SliderLoader: scene " + std::to_string(sceneId) + " could not be loaded");
}

bool SliderLoader::YuklemeEkraniyla(World& world, int sceneId) {
    if (sceneId < 0 || sceneId >= world.sceneCount()) {
        world.log().Error("SliderLoader: no scene at build index " + std::to_string(sceneId));
        return false;
    }
    SliderLoader* loader = nullptr;
    for (SliderLoader* l : world.FindComponents<SliderLoader>())
        if (l->isActiveAndEnabled()) {
            loader = l;
            break;
        }
    SceneObject* tmpl = loader ? nullptr : world.LoadTemplate("LoadingScreen");
    if (tmpl) {
        Ref<SceneObject> copy = world.Instantiate(*tmpl);
        loader = copy ? copy->GetComponentInChildren<SliderLoader>() : nullptr;
    }
    if (!loader) {
        world.log().Warning("SliderLoader: no LoadingScreen template with a SliderLoader; loading scene " +
                            std::to_string(sceneId) + " directly");
        world.LoadScene(sceneId);
        return true;
    }
    loader->LoadScene(sceneId);
    return true;
}
