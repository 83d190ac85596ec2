/*
 * Converts pointer events on the background into a stored input vector, which the knob displays
 * and the axis readers return. The vector is kept between events, so a finger held still keeps its
 * deflection until release clears it.
 */
#include "Codes/slime/VirtualJoystick.h"

#include <cstdio>

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"

using namespace engine;

void VirtualJoystick::OnStart() {
    bgImg = GetComponent<UIImage>();
    if (!object().children().empty()) joystickImg = object().children().front()->GetComponent<UIImage>();
}

void VirtualJoystick::OnUpdate() {
    if (!don || !cam) return;
    // Only z follows the camera's y angle; x and y keep the object's own values.
    const Vec3 own = transform().eulerAngles();
    transform().setEulerAngles({own.x, own.y, cam->transform().eulerAngles().y});
}

void VirtualJoystick::OnDrag(const PointerEvent& e) {
    RectTransform* bg = bgImg ? bgImg->rectTransform() : nullptr;
    if (!bg) return;
    Vec2 local;
    if (!bg->ScreenPointToLocalPoint(e.position, local)) return;
    const Vec2 size = bg->size();
    if (size.x == 0 || size.y == 0) return;
    // On a 300 by 300 background, local {60, 90} gives x 0.2 and z 0.3, and the knob goes to {20,
    // 30}. The zero check above protects these divisions.
    inputVector = {local.x / size.x, 0, local.y / size.y};
    if (inputVector.Length() > 1) inputVector = inputVector.Normalized();
    RectTransform* knob = joystickImg ? joystickImg->rectTransform() : nullptr;
    if (!knob) return;
    if (JoystickTur == "dikey") knob->setAnchoredPosition({0, inputVector.z * size.y / 3});
    else if (JoystickTur == "yatay") knob->setAnchoredPosition({inputVector.x * size.x / 3, 0});
    else knob->setAnchoredPosition({inputVector.x * size.x / 3, inputVector.z * size.y / 3});
}

void VirtualJoystick::OnPointerUp(const PointerEvent&) {
    inputVector = {};
    if (RectTransform* knob = joystickImg ? joystickImg->rectTransform() : nullptr) knob->setAnchoredPosition({0, 0});
}

float VirtualJoystick::Horizontal() {
    // The fallback is decided per axis: with x at exactly 0 the input axis is read here, even if z
    // is deflected.
    if (inputVector.x == 0) return world().GetSystem<Input>().GetAxis("Horizontal") / 3;
    const float h = inputVector.x / 3;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", h);
    log().Log(LogLevel::Debug, buf);
    return h;
}

float VirtualJoystick::Vertical() {
    if (inputVector.z == 0) return world().GetSystem<Input>().GetAxis("Vertical") / 3;
    return inputVector.z / 3;
}
