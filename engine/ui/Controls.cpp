// Button clicks and slider values.
#include "engine/ui/Controls.h"

#include <cmath>

#include "engine/core/World.h"
#include "engine/ui/Graphic.h"

namespace engine {

// Turns clicks and pointer positions into calls to listeners. A pointer position becomes a
// fraction of the slider's own rectangle, then a value that setValue constrains, stores, shows
// through the fill and handle, and announces last. The limit setters take the same path, so
// listeners also hear of a value pushed along by a moved limit.
void Button::Fields(FieldVisitor& v) {
    v("onClick", onClick);
    v("interactable", interactable);
}

void Button::Click() {
    if (!interactable || !isActiveAndEnabled()) return;
    onClick.Invoke(world());
}

void Slider::Fields(FieldVisitor& v) {
    v("minValue", minValue_);
    v("maxValue", maxValue_);
    v("wholeNumbers", wholeNumbers);
    v("value", value_);
    v("interactable", interactable);
    v("fillRect", fillRect);
    v("handleRect", handleRect);
    v("onValueChanged", onValueChanged);
    // Constrained last because the result depends on the limits and wholeNumbers visited above;
    // onValueChanged does not run here.
    value_ = Constrain(value_);
}

float Slider::Constrain(float v) const {
    float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    // NaN and both infinities become the lower limit.
    if (!std::isfinite(v)) v = lo;
    v = Clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::setValue(float v) {
    float nv = Constrain(v);
    bool changed = nv != value_;
    value_ = nv;
    // Redrawn even when the value stays the same, since a moved limit shifts its fraction. The
    // event comes last so listeners see the new value and visuals.
    UpdateVisuals();
    if (changed) onValueChanged.Invoke(world());
}

void Slider::setMinValue(float v) {
    minValue_ = v;
    setValue(value_);
}
void Slider::setMaxValue(float v) {
    maxValue_ = v;
    setValue(value_);
}

float Slider::normalizedValue() const {
    if (maxValue_ == minValue_) return 0;
    // Swapped limits work too: min 10, max 0 and value 3 give -7 / -10 = 0.7.
    return Clamp01((value_ - minValue_) / (maxValue_ - minValue_));
}

void Slider::setNormalizedValue(float n) { setValue(Lerp(minValue_, maxValue_, Clamp01(n))); }

void Slider::UpdateVisuals() {
    float n = normalizedValue();
    if (RectTransform* fill = fillRect.get()) {
        UIImage* img = fill->image();
        if (img && img->type == ImageType::Filled) {
            img->fillAmount = n;
        } else {
            Vec2 a = fill->anchorMin(), b = fill->anchorMax();
            if (a.x != 0) fill->setAnchorMin({0, a.y});
            if (b.x != n) fill->setAnchorMax({n, b.y});
        }
    }
    if (RectTransform* h = handleRect.get()) {
        Vec2 a = h->anchorMin(), b = h->anchorMax();
        if (a.x != n) h->setAnchorMin({n, a.y});
        if (b.x != n) h->setAnchorMax({n, b.y});
    }
}

void Slider::SetFromPointer(Vec2 screenPoint) {
    if (!interactable) return;
    auto* rt = AsRectTransform(&transform());
    Vec2 local;
    if (!rt || !rt->ScreenPointToLocalPoint(screenPoint, local)) return;
    UiRect r = rt->rect();
    if (r.width <= 0) return;
    setNormalizedValue((local.x - r.x) / r.width);
}

}  // namespace engine
