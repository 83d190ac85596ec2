// Flip-book animation of an image: every frameRate seconds (default 0.1) the image shows the
// next picture of the list, wrapping around; the time over the step is dropped. The scene's
// picture stays until the first switch. An empty list does nothing.
#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Graphic.h"

class ImageSpriteAnimator : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ImageSpriteAnimator";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    void OnUpdate() override;

    engine::Ref<engine::UIImage> image;
    std::vector<std::shared_ptr<engine::Sprite>> sprites;
    float frameRate = 0.1f;
    int currentFrame = 0;
    float timer = 0;
};
