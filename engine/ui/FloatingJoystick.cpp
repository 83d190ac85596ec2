// The floating joystick. Deflection is measured in screen pixels against the background's
// on-screen radius, so it reads the same at any canvas scale.
#include "engine/ui/FloatingJoystick.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"

namespace engine {

// Turns a press and its drags into a two-axis deflection. The press puts the background's pivot
// under the finger, drags are measured from that pivot, and the release clears the deflection.
// Horizontal and Vertical read it only while held_ is set and ask Input otherwise.
void FloatingJoystick::Fields(FieldVisitor& v) {
    v("background", background);
    v("handle", handle);
    v("handleRange", handleRange);
    v("deadZone", deadZone);
    v("hideWhenReleased", hideWhenReleased);
}

void FloatingJoystick::OnStart() {
    // Testing held_ keeps the background visible if a press came before the start.
    if (RectTransform* bg = background.get(); bg && hideWhenReleased && !held_) bg->object().SetActive(false);
}

void FloatingJoystick::OnPointerDown(const PointerEvent& e) {
    held_ = true;
    stick_ = {};
    if (RectTransform* bg = background.get()) {
        bg->object().SetActive(true);
        bg->setScreenPosition(e.position);
    }
    // Must follow the move: measured from the new pivot the deflection is about zero, which
    // recentres the handle.
    OnDrag(e);
}

void FloatingJoystick::OnDrag(const PointerEvent& e) {
    if (!held_) return;
    RectTransform* bg = background.get();
    if (!bg) return;
    UiRect box = bg->screenRect();
    Vec2 radius{box.width / 2, box.height / 2};
    if (radius.x <= 0 || radius.y <= 0) return;
    Vec2 d = e.position - bg->screenPosition();
    // Each axis is divided by its own half extent. In a box 200 pixels wide, 50 to the right gives
    // 0.5, and 150 gives 1.5, cut to length 1 below.
    Vec2 s{d.x / radius.x, d.y / radius.y};
    float m = s.Length();
    if (m < deadZone) s = {};
    else if (m > 1) s = s / m;
    stick_ = s;
    if (RectTransform* h = handle.get()) {
        // The handle moves in the background's local units, not pixels: a size of 100 and a
        // deflection of 0.5 put it at 25 when handleRange is 1.
        Vec2 localRadius = bg->size() / 2;
        h->setAnchoredPosition({s.x * localRadius.x * handleRange, s.y * localRadius.y * handleRange});
    }
}

void FloatingJoystick::Release(bool hide) {
    held_ = false;
    stick_ = {};
    if (RectTransform* h = handle.get()) h->setAnchoredPosition({0, 0});
    if (RectTransform* bg = background.get(); bg && hide && hideWhenReleased) bg->object().SetActive(false);
}

float FloatingJoystick::Horizontal() const {
    if (held_) return stick_.x;
    return world().GetSystem<Input>().GetAxis("Horizontal");
}

float FloatingJoystick::Vertical() const {
    if (held_) return stick_.y;
    return world().GetSystem<Input>().GetAxis("Vertical");
}

}  // namespace engine
