// A power-up button's cooldown bar: once the button is used while it still has uses left, the bar
// fills to the cooldown length and drains in game time. Also home of the shared reading of a
// power-up button's count (button → child 1 → child 0 holds a decimal integer).
#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"

class ButonSliderGeriSayim : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ButonSliderGeriSayim";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& v) override;

    void OnStart() override;
    void OnUpdate() override;
    void SayaciBaslat();

    float sure = 10;
    engine::Ref<engine::Slider> zamanSlider;
    engine::Ref<engine::Text> hakText;

    float GetKalanSure() const { return kalanSure; }
    bool GetSayacBasladi() const { return sayacBasladi; }

    // A whole text as a decimal integer (blanks around it allowed); false when it is not one.
    static bool TamSayiOku(const std::string& text, int& value);
    // The count text of a power-up button (go → child 1 → child 0), or null with a log line.
    static engine::Text* HakTexti(engine::SceneObject* go, engine::Logger& log, const char* who);
    // Reads the button's count; true (and the text) only when it is a positive integer.
    // A text that is no integer is logged and treated as no uses left.
    static bool HakVarMi(engine::SceneObject* go, engine::Logger& log, const char* who, engine::Text*& text,
                         int& count);

private:
    float kalanSure = 0;
    bool sayacBasladi = false;
};
