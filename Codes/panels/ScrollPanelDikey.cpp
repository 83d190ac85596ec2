// Side menu slide. The slide advances by the frame time before it places the menu, so it
// reaches its end on the first frame at which 0.1 s have added up.
#include "Codes/panels/ScrollPanelDikey.h"

#include <algorithm>

#include "engine/core/World.h"

using namespace engine;

// Slides the menu between x = 0 and its starting x with one routine at a time. TogglePanel picks
// the direction from isClosed and flips that flag as the slide starts, not when it ends, so a
// second toggle in mid-slide turns the menu round. OnCreate has to run first, as it supplies the
// rectangle and the x to return to.
void ScrollPanelDikey::Fields(FieldVisitor& v) {
    v("isClosed", isClosed);
    v("MenuKapaRawImg", MenuKapaRawImg);
    v("MenuAcRawImg", MenuAcRawImg);
}

void ScrollPanelDikey::Bindings(BindingVisitor& v) {
    v("TogglePanel", &ScrollPanelDikey::TogglePanel);
    v("AnimateXToZero", &ScrollPanelDikey::AnimateXToZero);
    v("AnimateXToStart", &ScrollPanelDikey::AnimateXToStart);
}

void ScrollPanelDikey::OnCreate() {
    rectTransform = Ref<RectTransform>(AsRectTransform(&transform()));
    if (!rectTransform) {
        log().Warning("ScrollPanelDikey on '" + name() + "': no screen rectangle");
        return;
    }
    originalX = rectTransform->anchoredPosition().x;
}

void ScrollPanelDikey::AnimateXToZero() { Kaydir(0); }
void ScrollPanelDikey::AnimateXToStart() { Kaydir(originalX); }

void ScrollPanelDikey::Kaydir(float hedef) {
    if (!rectTransform) return;
    // Two slides running together would both write x on every frame, so the old one ends before
    // the new one reads its start.
    StopAllRoutines();
    StartRoutine(Kayma(rectTransform->anchoredPosition().x, hedef, animationDuration));
}

Routine ScrollPanelDikey::Kayma(float a, float c, float t) {
    float e = 0;
    while (e < t) {
        e += time().deltaTime();
        // The position is read again on each frame so that only x is driven and a y changed
        // elsewhere is kept.
        Vec2 p = rectTransform->anchoredPosition();
        // From a = -200 to c = 0 over 0.1 s, a first frame of 0.02 s gives -200 + 200 * 0.2 =
        // -160. The clamp stops a long frame from overshooting c.
        rectTransform->setAnchoredPosition({a + (c - a) * std::clamp(e / t, 0.0f, 1.0f), p.y});
        co_await NextFrame{};
    }
    // Lands on c exactly, free of rounding, and also covers a duration of zero, for which the loop
    // never runs.
    rectTransform->setAnchoredPosition({c, rectTransform->anchoredPosition().y});
}

void ScrollPanelDikey::TogglePanel() {
    if (isClosed) {
        AnimateXToStart();
        isClosed = false;
        if (MenuKapaRawImg) MenuKapaRawImg->SetActive(true);
        if (MenuAcRawImg) MenuAcRawImg->SetActive(false);
    } else {
        AnimateXToZero();
        isClosed = true;
        if (MenuKapaRawImg) MenuKapaRawImg->SetActive(false);
        if (MenuAcRawImg) MenuAcRawImg->SetActive(true);
    }
}
