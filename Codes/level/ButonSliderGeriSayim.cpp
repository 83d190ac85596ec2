// Cooldown bar of a power-up button and the shared count reading of the power-up button layout.
// The bar only shows the cooldown; it does not block the button.
#include "Codes/level/ButonSliderGeriSayim.h"

#include "engine/core/World.h"

#include <algorithm>
#include <charconv>

#include "engine/core/Time.h"
#include "engine/platform/Logger.h"

using namespace engine;

// Runs a countdown that SayaciBaslat starts: it reads the count text and, when that is positive,
// loads kalanSure and the slider, which OnUpdate then drains by frame time. sayacBasladi is not
// cleared again here, so kalanSure reaching zero is what ends a run. The static helpers get the
// logger and caller name passed in, so other behaviours can read a button's count with them.
void ButonSliderGeriSayim::Fields(FieldVisitor& v) {
    v("sure", sure);
    v("zamanSlider", zamanSlider);
    v("hakText", hakText);
}

void ButonSliderGeriSayim::Bindings(BindingVisitor& v) { v("SayaciBaslat", &ButonSliderGeriSayim::SayaciBaslat); }

void ButonSliderGeriSayim::OnStart() {
    if (zamanSlider) zamanSlider->setValue(0);
}

void ButonSliderGeriSayim::SayaciBaslat() {
    if (!hakText) {
        log().Warning("ButonSliderGeriSayim: hakText atanmadı: " + name());
        return;
    }
    int hak = 0;
    if (!TamSayiOku(hakText->text, hak)) {
        log().Warning("ButonSliderGeriSayim: hak sayısı tam sayı değil: '" + hakText->text + "'");
        return;
    }
    // The count is only read here, not lowered. Zero or less leaves a run in progress untouched.
    if (hak <= 0) return;
    kalanSure = sure;
    sayacBasladi = true;
    if (zamanSlider) {
        // With the maximum at the full duration, the slider's value is simply the seconds left:
        // with sure = 10, it holds 7.5 after 2.5 s.
        zamanSlider->setMaxValue(sure);
        zamanSlider->setValue(sure);
    }
}

void ButonSliderGeriSayim::OnUpdate() {
    if (!sayacBasladi || kalanSure <= 0) return;
    kalanSure = std::max(0.0f, kalanSure - time().deltaTime());
    if (zamanSlider) zamanSlider->setValue(kalanSure);
}

bool ButonSliderGeriSayim::TamSayiOku(const std::string& text, int& value) {
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return false;
    size_t e = text.find_last_not_of(" \t\r\n") + 1;
    const char* first = text.data() + b;
    const char* last = text.data() + e;
    // from_chars takes a leading minus but no plus, so the plus is stepped over first.
    if (*first == '+') ++first;
    if (first == last) return false;
    int v = 0;
    auto [ptr, ec] = std::from_chars(first, last, v);
    // from_chars stops at the first character it cannot use, so ptr must reach the end: "3a"
    // yields 3 but fails here. A number beyond int's range sets ec. value stays unwritten on
    // failure.
    if (ec != std::errc() || ptr != last) return false;
    value = v;
    return true;
}

Text* ButonSliderGeriSayim::HakTexti(SceneObject* go, Logger& log, const char* who) {
    if (!go) {
        log.Warning(std::string(who) + ": buton verilmedi");
        return nullptr;
    }
    const auto& kids = go->children();
    if (kids.size() < 2 || kids[1]->children().empty()) {
        log.Warning(std::string(who) + ": butonun hak yazısı yok (child 1 → child 0): " + go->name());
        return nullptr;
    }
    Text* t = kids[1]->children()[0]->GetComponent<Text>();
    if (!t) log.Warning(std::string(who) + ": hak yazısında Text yok: " + go->name());
    return t;
}

bool ButonSliderGeriSayim::HakVarMi(SceneObject* go, Logger& log, const char* who, Text*& text, int& count) {
    text = HakTexti(go, log, who);
    if (!text) return false;
    if (!TamSayiOku(text->text, count)) {
        log.Warning(std::string(who) + ": hak sayısı tam sayı değil: '" + text->text + "'");
        return false;
    }
    return count > 0;
}
