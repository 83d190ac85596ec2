// VornaxGecisImage: the size table of the image interstitial.
#include "Codes/services/house/VornaxGecisImage.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace {
void Size(engine::SceneObject* o, float w, float h) {
    if (!o) return;
    if (auto* rect = engine::AsRectTransform(&o->transform())) rect->SetSize({w, h});
}
engine::SceneObject* Child(engine::SceneObject& o, size_t i) {
    // An object with fewer children gives null here, which Size ignores, so a missing control is
    // simply not sized.
    return i < o.children().size() ? o.children()[i] : nullptr;
}
}  // namespace

bool VornaxGecisImage::FitToScreen(engine::RectTransform* rect, float W, float H, float r) {
    const float A = W / H;
    const bool wider = r < A;
    if (rect) {
        // With r = 0.5625, a 1920 x 1080 screen has A of about 1.78 and the rect becomes 607.5 x
        // 1080; a 1080 x 2400 screen has A = 0.45 and it becomes 1080 x 1920.
        if (r == A) rect->SetSize({W, H});
        else if (wider) rect->SetSize({r * H, H});
        else rect->SetSize({W, (1 / r) * W});
    }
    return wider;
}

void VornaxGecisImage::OnUpdate() {
    const float W = static_cast<float>(world().screenWidth());
    const float H = static_cast<float>(world().screenHeight());
    // FitToScreen divides by H, so a frame without a usable screen size is skipped and the sizes
    // stay as they were.
    if (W <= 0 || H <= 0) return;
    const bool wider = FitToScreen(engine::AsRectTransform(&transform()), W, H, reklamCozunurlukOran);
    if (wider) {
        Size(Child(object(), 0), 0.06f * H, 0.06f * H);
        Size(Child(object(), 1), 0.06f * H, 0.03f * H);
    } else {
        Size(Child(object(), 0), 0.1f * W, 0.1f * W);
        Size(Child(object(), 1), 0.1f * W, 0.05f * W);
    }
}
