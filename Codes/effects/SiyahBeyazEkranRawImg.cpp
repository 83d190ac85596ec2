/*
 * Each enable starts the random flash and a one-shot timer whose deactivation of the object is
 * also what ends the flash.
 */
#include "Codes/effects/SiyahBeyazEkranRawImg.h"

#include "engine/core/Random.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

using namespace engine;

void SiyahBeyazEkranRawImg::OnEnable() {
    // Looked up before the routine starts, because Flash tints through this reference; without a
    // RawImage nothing is tinted, but the timer still runs.
    rawImage = GetComponent<RawImage>();
    StartRoutine(Flash());
    Schedule(&SiyahBeyazEkranRawImg::KendiniKapat, world().random().Range(0.5f, 1.0f));
}

// Deactivating the object stops this routine.
Routine SiyahBeyazEkranRawImg::Flash() {
    while (object().activeInHierarchy()) {
        const bool black = world().random().Value() > 0.3f;
        if (rawImage) rawImage->color = black ? Color{0, 0, 0, 1} : Color::White();
        co_await WaitSeconds{flashInterval};
    }
}

void SiyahBeyazEkranRawImg::KendiniKapat() { object().SetActive(false); }
