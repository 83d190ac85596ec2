// Time-driven loading indicator that loads nothing: its bar follows the logistic curve of
// elapsed time, starting at half full and approaching full, with a "Loading % N" label. Runs
// from its first frame for as long as its object is active.
#pragma once
#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"

class ImageLoader : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ImageLoader";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    void OnStart() override;
    void OnUpdate() override;

    static float Sigmoid(float x);

    bool loadingStarted = false;
    engine::Ref<engine::UIImage> imgFillObj;
    float elapsedTime = 0;
    float speed = 1.0f;
    engine::Ref<engine::UIImage> LoadingBarFill;
    engine::Ref<engine::Text> YuzdeTxt;
};
