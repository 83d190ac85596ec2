// Canvas scaling and registration with the World's UI system.
#include "engine/ui/Canvas.h"

#include <cmath>

#include "engine/core/World.h"
#include "engine/ui/UI.h"

namespace engine {

void Canvas::Fields(FieldVisitor& v) {
    v("sortingOrder", sortingOrder);
    v("referenceResolution", referenceResolution);
    v("matchWidthOrHeight", matchWidthOrHeight);
    v("scaleFactor", scaleFactor);
}

void Canvas::OnCreate() { creationOrder_ = world().GetSystem<UI>().NextCanvasOrder(); }
void Canvas::OnEnable() { world().GetSystem<UI>().AddCanvas(this); }
void Canvas::OnDisable() { world().GetSystem<UI>().RemoveCanvas(this); }

float Canvas::ScaleFor(int screenWidth, int screenHeight) const {
    float s = scaleFactor;
    if (referenceResolution.x > 0 && referenceResolution.y > 0 && screenWidth > 0 && screenHeight > 0) {
        // Blending the logarithms keeps a screen twice as wide and half as tall neutral at 0.5.
        float lw = std::log2(screenWidth / referenceResolution.x);
        float lh = std::log2(screenHeight / referenceResolution.y);
        s = std::exp2(Lerp(lw, lh, Clamp01(matchWidthOrHeight)));
    }
    return (s > 0 && std::isfinite(s)) ? s : 1.0f;
}

float Canvas::currentScale() const { return ScaleFor(world().screenWidth(), world().screenHeight()); }

}  // namespace engine
