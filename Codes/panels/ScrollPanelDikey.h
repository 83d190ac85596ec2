// The side menu that slides horizontally: TogglePanel slides it to x = 0 or back to the x it had
// when created, over 0.1 seconds, swapping the open/close icons when they are set. A new slide
// stops the running one where it is and starts from there.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"

class ScrollPanelDikey : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ScrollPanelDikey";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& v) override;

    void OnCreate() override;

    void TogglePanel();
    void AnimateXToZero();
    void AnimateXToStart();

    engine::Ref<engine::RectTransform> rectTransform;
    float originalX = 0;
    static constexpr float animationDuration = 0.1f;
    bool isClosed = false;
    engine::Ref<engine::SceneObject> MenuKapaRawImg;
    engine::Ref<engine::SceneObject> MenuAcRawImg;

private:
    void Kaydir(float hedef);
    engine::Routine Kayma(float a, float c, float t);
};
