// Interactive screen controls: the button (click handlers from scenes and code, an interactable
// flag) and the slider (value between a minimum and a maximum shown by a fill and a handle).
// Limits: no colour transitions or keyboard navigation; a slider runs left to right only.
#pragma once
#include "engine/core/Component.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Button : public Component, public PointerHandler {
public:
    static constexpr const char* kTypeName = "Button";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;
    void OnPointerClick(const PointerEvent&) override { Click(); }

    // Runs the click (scene entries, then code listeners) when interactable and active.
    void Click();

    Event onClick;
    bool interactable = true;
};

class Slider : public Component, public PointerHandler {
public:
    static constexpr const char* kTypeName = "Slider";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;
    void OnEnable() override { UpdateVisuals(); }
    void OnPointerDown(const PointerEvent& e) override { SetFromPointer(e.position); }
    void OnDrag(const PointerEvent& e) override { SetFromPointer(e.position); }

    float value() const { return value_; }
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    // Clamped into [min, max] (and rounded with wholeNumbers); onValueChanged runs on a change.
    void setValue(float v);
    void setMinValue(float v);
    void setMaxValue(float v);
    float normalizedValue() const;
    void setNormalizedValue(float n);

    // The fill's image fraction (a Filled image) or its right anchor, and the handle's anchors,
    // follow the value; the UI calls this every layout so scene-set values show too.
    void UpdateVisuals();

    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    bool wholeNumbers = false;
    bool interactable = true;
    Event onValueChanged;

private:
    float Constrain(float v) const;
    void SetFromPointer(Vec2 screenPoint);

    float minValue_ = 0, maxValue_ = 1, value_ = 0;
};

}  // namespace engine
