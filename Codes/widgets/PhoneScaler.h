// Fits a phone-shaped frame into a panel: the largest rectangle with the aspect ratio of the
// object's first child inside 90 % of the panel, given to the object's own rectangle and to
// every rectangle below it (inactive ones too), the panel's own excepted. Anchors are kept.
#pragma once
#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"

class PhoneScaler : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "PhoneScaler";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("panelRectTransform", panelRectTransform); }
    void Bindings(engine::BindingVisitor& v) override;

    void OnStart() override { ScalePhoneToFitPanel(); }
    void ScalePhoneToFitPanel();

    engine::Ref<engine::RectTransform> panelRectTransform;
};
