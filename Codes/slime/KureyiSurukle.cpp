/*
 * Adds the joystick's reading, scaled by speed and frame time, to the element's anchored position
 * each update, then limits the result.
 */
#include "Codes/slime/KureyiSurukle.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"

using namespace engine;

void KureyiSurukle::OnUpdate() {
    auto* rt = AsRectTransform(&transform());
    if (!joystick || !rt) return;
    // The readings lie within +-1/3; three times them is the deflection.
    Vec2 p =
        rt->anchoredPosition() + Vec2{joystick->Horizontal(), joystick->Vertical()} * (3 * hiz * time().deltaTime());
    if (auto* parent = rt->object().parent() ? AsRectTransform(&rt->object().parent()->transform()) : nullptr) {
        // A 400 by 300 parent gives half = {200, 150}, limiting x to -200..200 and y to -150..150.
        const Vec2 half = parent->size() * 0.5f;
        p = {std::clamp(p.x, -half.x, half.x), std::clamp(p.y, -half.y, half.y)};
    }
    rt->setAnchoredPosition(p);
}
