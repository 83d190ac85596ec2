/*
 * Each frame advances the phase timer, may begin a black pause, then picks one colour and writes
 * it to the image. A pause outranks the child count, which outranks the flicker. With 12 or more
 * children outside a flicker phase nothing is assigned, so the previous colour holds.
 */
#include "Codes/effects/EkranRawImg.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Random.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

using namespace engine;

namespace {
constexpr int kFlickerChildren = 12;
}

void EkranRawImg::OnStart() {
    ekranRawImage = GetComponent<Graphic>();
    currentColor = Color::White();
    if (ekranRawImage) ekranRawImage->color = currentColor;
    SetRandomShakeInterval();
}

void EkranRawImg::SetRandomShakeInterval() {
    shakeToggleInterval = world().random().Range(2.0f, 5.0f);
    shakeToggleTimer = shakeToggleInterval;
}

float EkranRawImg::FlickerGrey(int n, double t, float frequency) {
    // With n = 12 the grey swings between 0.24 and 0.64; from n = 20 the low end is clamped at 0.
    const float high = std::clamp(1.0f - 0.03f * static_cast<float>(n), 0.0f, 1.0f);
    const float low = std::clamp(1.0f - 0.03f * static_cast<float>(n) - 0.4f, 0.0f, 1.0f);
    // Triangle wave: 0 -> 1 -> 0 while t * frequency grows by 2.
    double phase = std::fmod(t * frequency, 2.0);
    // fmod keeps the sign of t, so a phase of -0.5 becomes 1.5 and p is 0.5.
    if (phase < 0) phase += 2.0;
    const float p = static_cast<float>(phase <= 1.0 ? phase : 2.0 - phase);
    return low + (high - low) * p;
}

void EkranRawImg::OnUpdate() {
    const int n = static_cast<int>(object().children().size());
    const float dt = time().deltaTime();
    shakeToggleTimer -= dt;
    // The timer keeps falling during a pause, but the phase can only change once the pause is
    // over.
    if (shakeToggleTimer <= 0 && !isBlackPause) {
        isShaking = !isShaking;
        SetRandomShakeInterval();
    }
    // The 0.01 chance is drawn per frame, so pauses come more often at higher frame rates.
    if (n >= kFlickerChildren && isShaking && !isBlackPause && world().random().Value() < 0.01f) {
        isBlackPause = true;
        blackPauseTimer = world().random().Range(0.5f, 2.0f);
    }
    if (isBlackPause) {
        blackPauseTimer -= dt;
        currentColor = {0, 0, 0, 1};
        if (blackPauseTimer <= 0) isBlackPause = false;  // the frame that ends it is still black
    } else if (n < kFlickerChildren) {
        currentColor = Color::White();
    } else if (isShaking) {
        const float g = FlickerGrey(n, time().time(), baseFrequency);
        currentColor = {g, g, g, 1};
    }
    if (ekranRawImage) ekranRawImage->color = currentColor;
}
