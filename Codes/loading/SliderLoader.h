// Loading screen with real progress: LoadScene loads a scene by build index in the background
// and shows the load's own progress on a fill bar and a "Loading % N" label each frame, full
// once the engine reports 0.9. The routine ends with the scene switch; a failed load is logged.
#pragma once
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/World.h"
#include "engine/ui/Graphic.h"

class SliderLoader : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "SliderLoader";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& v) override;

    void LoadScene(int sceneId);

    // "Loading % " and p x 100 rounded to the nearest integer, halves to the even neighbour.
    static std::string YuzdeYazisi(float p);

    // The way from one scene to another behind a progress bar: the first active SliderLoader of
    // the scene (a loading panel brought to the front) loads sceneId, or else a copy of the
    // template "LoadingScreen" over the current scene does. Without either the scene is loaded
    // directly (logged). Returns false when no such scene exists.
    static bool YuklemeEkraniyla(engine::World& world, int sceneId);

    engine::Ref<engine::UIImage> LoadingBarFill;
    engine::Ref<engine::Text> YuzdeTxt;

    // The background load started by the latest LoadScene (none before).
    const std::shared_ptr<engine::SceneLoad>& yukleme() const { return load; }

private:
    std::shared_ptr<engine::SceneLoad> load;
    engine::Routine Yukleme(int sceneId);
};
