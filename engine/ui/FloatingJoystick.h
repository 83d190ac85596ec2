// The floating on-screen joystick: its object's rectangle is the touch area; the background
// appears where the finger goes down inside it and the handle follows the finger within
// handleRange of the background's radius. Axes lie in [-1, 1] while held; when released they
// come from the Input system's "Horizontal"/"Vertical" (keyboard, gamepad), else 0.
// Needs a raycast graphic on its object (a clear image will do) to catch the press.
#pragma once
#include "engine/core/Component.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class FloatingJoystick : public Behaviour, public PointerHandler {
public:
    static constexpr const char* kTypeName = "FloatingJoystick";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;
    void OnStart() override;  // hides the background until the first press
    void OnDisable() override { Release(false); }

    void OnPointerDown(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent&) override { Release(true); }

    float Horizontal() const;
    float Vertical() const;
    Vec2 Direction() const { return {Horizontal(), Vertical()}; }
    bool held() const { return held_; }

    Ref<RectTransform> background;
    Ref<RectTransform> handle;
    float handleRange = 1;  // share of the background radius the handle may travel
    float deadZone = 0;     // deflections below this share read as 0
    bool hideWhenReleased = true;

private:
    // The background is hidden only outside lifecycle call-backs (the hierarchy may be changing).
    void Release(bool hide);
    bool held_ = false;
    Vec2 stick_{};
};

}  // namespace engine
