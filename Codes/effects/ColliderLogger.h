// A 2D region of the interface that lights up, plays a looped sound and pulses the vibration
// while the object tagged "plazmaKuresi" is inside it. Needs an image on its parent; without one
// it never changes anything.
#pragma once
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"

class ColliderLogger : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ColliderLogger";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    void OnTriggerStay2D(engine::Collider2D& other) override;
    void OnTriggerLeave2D(engine::Collider2D& other) override;

    bool isInside = false;
    std::shared_ptr<engine::AudioClip> myClip;
    engine::Ref<engine::SceneObject> defaultSimsekImgObj;
    engine::Ref<engine::SceneObject> sabitSimsekImgObj;

private:
    static bool IsSphere(engine::Collider2D& other);
    void UpdateRegion();
    void SetLightning(bool on);
    engine::Routine VibrationLoop();

    engine::Ref<engine::UIImage> parentImage;
    engine::Color originalColor = engine::Color::White();
    engine::Ref<engine::AudioSource> audioSource;
    float minInterval = 0.1f, maxInterval = 0.1f;
};
