// The settings panel's sound switch: sound on or off for the whole run (the audio system's
// master volume), kept in the preferences under "sesKapali" so the choice survives a restart,
// with an icon for each state. Applied as soon as the object is created.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"

class SesAyari : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "SesAyari";
    static constexpr const char* kAnahtar = "sesKapali";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& v) override;

    void OnCreate() override;
    void OnEnable() override { Goster(); }

    void SesAcKapat();
    bool SesAcik() const;

    engine::Ref<engine::SceneObject> acikObj;    // shown while sound is on
    engine::Ref<engine::SceneObject> kapaliObj;  // shown while sound is off
    engine::Ref<engine::Text> durumTxt;

private:
    void Uygula();
    void Goster();
};
