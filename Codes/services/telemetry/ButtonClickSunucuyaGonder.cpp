// Click reporter: listens on the Button of its own object (listeners are not copied with
// templates, so each copy hooks its own) and reports through the scene's AdsManager.
#include "Codes/services/telemetry/ButtonClickSunucuyaGonder.h"

#include "Codes/services/ads/AdsManager.h"
#include "engine/core/World.h"
#include "wire/Events.h"

namespace {

// Only ASCII letters need folding: "panel" has no letter that another script lowercases to.
bool ContainsPanel(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower.find("panel") != std::string::npos;
}

}  // namespace

void ButtonClickSunucuyaGonder::ButonaBaglan() {
    if (bagliButon_) return;
    engine::Button* buton = GetComponent<engine::Button>();
    if (!buton) return;
    bagliButon_ = engine::Ref<engine::Button>(buton);
    engine::Ref<ButtonClickSunucuyaGonder> self(this);
    // The button ran its click on an active object; an earlier action of the same click may
    // have hidden that object, and the click is still reported, so only the own flag counts.
    buton->onClick.AddListener([self] {
        if (ButtonClickSunucuyaGonder* b = self.get(); b && b->enabled()) b->TiklamaBildir(b->object());
    });
}

void ButtonClickSunucuyaGonder::OnPointerClick(const engine::PointerEvent& e) {
    ButonaBaglan();
    engine::Button* buton = bagliButon_.get();
    if (buton && buton->isActiveAndEnabled() && buton->interactable) {
        buton->Click();
        return;
    }
    if (engine::SceneObject* basilan = e.pressed.get()) TiklamaBildir(*basilan);
}

std::optional<std::string> ButtonClickSunucuyaGonder::FindPanelInParent(engine::Transform* parent) {
    for (engine::Transform* t = parent; t; t = t->parent())
        if (ContainsPanel(t->object().name())) return t->object().name();
    return std::nullopt;
}

void ButtonClickSunucuyaGonder::TiklamaBildir(engine::SceneObject& basilan) {
    const std::string ad = basilan.name();
    const std::optional<std::string> panel = FindPanelInParent(basilan.transform().parent());
    if (panel) log().Info("ccc Tıklanan Buton Adı: " + ad + "\nPanel İçeren Nesnenin Adı: " + *panel);
    else log().Info("ccc Tıklanan Buton Adı: " + ad + "\nPanel İçeren Bir Üst Nesne Bulunamadı.");

    engine::SceneObject* sceneObj = world().FindWithTag("sceneObj");
    AdsManager* ads = sceneObj ? sceneObj->GetComponent<AdsManager>() : nullptr;
    if (!ads) {
        log().Warning("ccc no AdsManager on an object tagged sceneObj; click not sent");
        return;
    }
    ads->SunucuyaTıklamaVerisiGonder(wire::EventText(wire::Event::ButtonClicked, panel.value_or(""), ad));
}
