// Pointer events of the screen UI. A component that also derives from PointerHandler gets the
// press, drags and release of the primary pointer when it is the nearest handler at or above the
// topmost raycast graphic under the pointer; drags and the release go to the pressed handler,
// and a click follows the release when it lands on that same handler.
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"

namespace engine {

struct PointerEvent {
    Vec2 position;             // screen pixels
    Vec2 delta;                // since the previous event of this press
    Vec2 pressPosition;        // where the press began
    Ref<SceneObject> hit;      // object of the topmost raycast graphic under the pointer, if any
    Ref<SceneObject> pressed;  // object whose handler got the press
};

class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnPointerClick(const PointerEvent&) {}
};

}  // namespace engine
