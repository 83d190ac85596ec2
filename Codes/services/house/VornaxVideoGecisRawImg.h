// The house video interstitial's view: fits the video to the screen like the image view, and
// holds back the close control for countdownTime seconds of real time after it opens (the game
// is paused meanwhile, so game time cannot be used). Keeps the screen awake while open.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class VornaxVideoGecisRawImg : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "VornaxVideoGecisRawImg";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

    engine::Ref<engine::SceneObject> ExitImgObj;  // the close control
    engine::Ref<engine::SceneObject> AdImgObj;    // the advert marker

private:
    engine::Routine Countdown();

    float reklamCozunurlukOran = 0.5625f;
    float countdownTime = 3;
    engine::RoutineId countdown_ = 0;
};
