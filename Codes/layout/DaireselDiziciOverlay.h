// Designer overlay for the layout tool: a text panel listing one DaireselDizici's numeric fields,
// with function keys to pick a field and step its value (the tool rebuilds on the next frame).
// Limits: keys only (no pointer editing); one tool shown at a time; gone with its scene.
#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace engine {
class Text;
class World;
}  // namespace engine
class DaireselDiziciAyarlari;

class DaireselDiziciOverlay : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "DaireselDiziciOverlay";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("visible", visible); }

    // Keys no other part of the game uses (shape keys are letters, captures use K).
    static constexpr const char* kToggleKey = "F2";
    static constexpr const char* kPreviousFieldKey = "F3";
    static constexpr const char* kNextFieldKey = "F4";
    static constexpr const char* kDecreaseKey = "F5";
    static constexpr const char* kIncreaseKey = "F6";
    static constexpr const char* kNextToolKey = "F7";

    // The world's overlay, made (shown, on its own screen canvas) when there is none yet.
    static DaireselDiziciOverlay& Ensure(engine::World& world);

    void OnCreate() override;
    void OnUpdate() override;

    bool visible = true;

    const std::string& readout() const { return readout_; }
    int selectedField() const { return field_; }
    static int fieldCount();

private:
    void Step(DaireselDiziciAyarlari& tool, int direction);
    void Refresh(DaireselDiziciAyarlari* tool, int toolIndex, int toolCount);

    engine::Ref<engine::SceneObject> panel_;
    engine::Ref<engine::Text> text_;
    int field_ = 0;
    int tool_ = 0;
    std::string readout_;
};
