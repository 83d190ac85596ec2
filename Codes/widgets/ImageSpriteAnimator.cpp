// Sprite cycling; the timer accumulates in single precision, as the step count depends on it.
#include "Codes/widgets/ImageSpriteAnimator.h"

#include "engine/core/World.h"

using namespace engine;

void ImageSpriteAnimator::Fields(FieldVisitor& v) {
    v("image", image);
    v("sprites", sprites);
    v("frameRate", frameRate);
}

void ImageSpriteAnimator::OnUpdate() {
    if (sprites.empty()) return;
    timer += time().deltaTime();
    if (timer < frameRate) return;
    timer = 0;
    currentFrame = (currentFrame + 1) % static_cast<int>(sprites.size());
    if (image) image->sprite = sprites[static_cast<size_t>(currentFrame)];
}
