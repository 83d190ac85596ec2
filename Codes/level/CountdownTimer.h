// The level's countdown: remaining time as "mm:ss" and as a bar, the fail panel at time-out
// (created once from its template, reused later), stop, 15 s freeze and capped extra time.
// Counts game time; the label shows whole seconds rounded down.
#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"

class CountdownTimer : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "CountdownTimer";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& v) override;

    void OnStart() override;
    void OnUpdate() override;

    void ResetTimer();
    void UpdateTimerText();
    void Durdur();
    void DevamEt();
    void KalanSureEkle();
    void SureDondur(engine::Ref<engine::SceneObject> go);

    // "{0:00}:{1:00}" of floor(minutes) and floor(seconds mod 60).
    static std::string SureYazisi(float kalan);

    int sure = 60;
    int baslangicSure = 60;
    float kalanSure = 0;
    engine::Ref<engine::Text> geriSayimText;
    engine::Ref<engine::Slider> zamanSlider;
    engine::Ref<engine::SceneObject> failPanelPrefab;
    engine::Ref<engine::SceneObject> gamePanelObj;
    engine::Ref<engine::SceneObject> donmaPanelObj;

    bool GetSayacAktif() const { return sayacAktif; }
    bool GetZamanBitti() const { return zamanBitti; }
    engine::Ref<engine::SceneObject> GetFailPanelObj() const { return failPanelObj; }

private:
    void FailPaneliGizle();
    static std::string Yazi(int dakika, int saniye);

    engine::Ref<engine::SceneObject> failPanelObj;
    bool sayacAktif = true;
    bool zamanBitti = false;
    // The label changes once a second: the text is formatted again only then.
    std::string sonYazi;
    int sonDakika = 0, sonSaniye = 0;
    bool yaziVar = false;
};
