// Reports clicks of the button it sits on as telemetry events "<panel>><button>", where the
// panel is the nearest ancestor whose name contains "panel" in any letter case. Sent through
// the AdsManager of the object tagged "sceneObj"; without one the click is only logged.
#pragma once
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Pointer.h"

class ButtonClickSunucuyaGonder : public engine::Behaviour, public engine::PointerHandler {
public:
    static constexpr const char* kTypeName = "ButtonClickSunucuyaGonder";
    const char* TypeName() const override { return kTypeName; }

    void OnCreate() override { ButonaBaglan(); }
    void OnEnable() override { ButonaBaglan(); }
    void OnStart() override { ButonaBaglan(); }  // a button added by code after this one
    // The UI hands a click to one handler per object: when that is this behaviour, the button
    // on the same object still gets its click (and the report comes through its listener).
    void OnPointerClick(const engine::PointerEvent& e) override;

    // The click report for the pressed object: a "ccc " log line, then the event.
    void TiklamaBildir(engine::SceneObject& basilan);
    // The name of parent or of its nearest ancestor whose lower-case name contains "panel".
    static std::optional<std::string> FindPanelInParent(engine::Transform* parent);

private:
    void ButonaBaglan();

    engine::Ref<engine::Button> bagliButon_;
};
