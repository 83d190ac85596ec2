/*
 * Trigger callbacks for the tagged sphere flip isInside, and UpdateRegion turns that flag into
 * image colour, sound and lightning. OnStart has to find the parent's image first, because
 * UpdateRegion returns at once without it. VibrationLoop polls the same flag, so leaving ends it
 * without an explicit stop.
 */
#include "Codes/effects/ColliderLogger.h"

#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/physics/Collider2D.h"
#include "engine/platform/Device.h"

using namespace engine;

void ColliderLogger::Fields(FieldVisitor& v) {
    v("isInside", isInside);
    v("myClip", myClip);
    v("defaultSimsekImgObj", defaultSimsekImgObj);
    v("sabitSimsekImgObj", sabitSimsekImgObj);
}

void ColliderLogger::OnStart() {
    if (SceneObject* parent = object().parent()) parentImage = parent->GetComponent<UIImage>();
    // Kept because leaving writes alpha 0 into the image; entering restores from this copy.
    if (parentImage) originalColor = parentImage->color;
}

bool ColliderLogger::IsSphere(Collider2D& other) { return other.CompareTag("plazmaKuresi"); }

void ColliderLogger::OnTriggerEnter2D(Collider2D& other) {
    if (!IsSphere(other)) return;
    isInside = true;
    UpdateRegion();
    log().Info("plazmaKuresi ColliderRawImg içine girdi.");
    StartRoutine(VibrationLoop());
}

// Catches a sphere already overlapping while the flag is false. Once the flag is set, later stay
// calls return early and do not restart the clip.
void ColliderLogger::OnTriggerStay2D(Collider2D& other) {
    if (!IsSphere(other) || isInside) return;
    isInside = true;
    UpdateRegion();
    log().Info("plazmaKuresi ColliderRawImg içinde.");
}

void ColliderLogger::OnTriggerLeave2D(Collider2D& other) {
    if (!IsSphere(other)) return;
    isInside = false;
    UpdateRegion();
    log().Info("plazmaKuresi ColliderRawImg dışına çıktı.");
}

void ColliderLogger::SetLightning(bool on) {
    // The default lightning is switched through its parent's Mask, the fixed one through its own
    // UIImage; a missing object or component is skipped.
    if (defaultSimsekImgObj)
        if (SceneObject* p = defaultSimsekImgObj->parent())
            if (auto* mask = p->GetComponent<Mask>()) mask->setEnabled(on);
    if (sabitSimsekImgObj)
        if (auto* img = sabitSimsekImgObj->GetComponent<UIImage>()) img->setEnabled(on);
}

void ColliderLogger::UpdateRegion() {
    if (!parentImage) return;
    if (isInside) {
        parentImage->color = originalColor;
        if (!audioSource) audioSource = GetComponent<AudioSource>();
        if (!audioSource) audioSource = &object().AddComponent<AudioSource>();
        audioSource->setPlayOnAwake(false);
        audioSource->setClip(myClip);
        audioSource->setLoop(true);
        audioSource->Play();
        SetLightning(true);
        return;
    }
    parentImage->color = {originalColor.r, originalColor.g, originalColor.b, 0};
    if (!audioSource) audioSource = GetComponent<AudioSource>();
    if (!audioSource) return;
    audioSource->Stop();  // removal is deferred to the end of the frame; silence it now
    world().Destroy(audioSource.get());
    // Cleared so that the next entry looks up or adds a source afresh.
    audioSource = {};
    SetLightning(false);
}

Routine ColliderLogger::VibrationLoop() {
    while (isInside) {
        world().device().Vibrate();
        // Both bounds are 0.1, so pulses come about 0.1 s apart, and the flag is tested again only
        // after the wait.
        co_await WaitSeconds{world().random().Range(minInterval, maxInterval)};
    }
}
