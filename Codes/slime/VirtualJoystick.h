// The older on-screen stick: presses and drags on its background image give an input vector of
// length at most 1 and move the knob (child 0) to show it; Horizontal()/Vertical() read a third
// of it, or a third of the keyboard/gamepad axes while the stick is idle. It can turn with a
// camera's heading. Needs a raycast image on its object to catch the press.
#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Pointer.h"

class VirtualJoystick : public engine::Behaviour, public engine::PointerHandler {
public:
    static constexpr const char* kTypeName = "VirtualJoystick";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override {
        v("JoystickTur", JoystickTur);
        v("cam", cam);
        v("don", don);
    }
    void OnStart() override;
    void OnUpdate() override;
    void OnPointerDown(const engine::PointerEvent& e) override { OnDrag(e); }
    void OnDrag(const engine::PointerEvent& e) override;
    void OnPointerUp(const engine::PointerEvent& e) override;

    float Horizontal();
    float Vertical();
    engine::Vec3 input() const { return inputVector; }

    std::string JoystickTur;  // "dikey" vertical knob only, "yatay" horizontal only, else both
    engine::Ref<engine::SceneObject> cam;
    bool don = false;

private:
    engine::Ref<engine::UIImage> bgImg;
    engine::Ref<engine::UIImage> joystickImg;
    engine::Vec3 inputVector{};
};
