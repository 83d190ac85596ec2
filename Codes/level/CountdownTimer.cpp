// Level countdown. The fail panel's own flow (sound, extra-time button, telemetry) runs in its
// behaviours when it is activated here; this file only creates, shows and hides it.
#include "Codes/level/CountdownTimer.h"

#include <cmath>
#include <cstdio>

#include "Codes/level/ButonSliderGeriSayim.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

using namespace engine;

// Lowers kalanSure by frame time while sayacAktif is set and zamanBitti is not, and keeps label,
// bar and fail panel in step. OnStart copies sure into baslangicSure, which then serves as the
// bar's full length and the cap on added time. Durdur and SureDondur clear only sayacAktif;
// running out also sets zamanBitti, which only ResetTimer and KalanSureEkle clear.
void CountdownTimer::Fields(FieldVisitor& v) {
    v("sure", sure);
    v("baslangicSure", baslangicSure);
    v("kalanSure", kalanSure);
    v("geriSayimText", geriSayimText);
    v("zamanSlider", zamanSlider);
    v("failPanelPrefab", failPanelPrefab);
    v("gamePanelObj", gamePanelObj);
    v("donmaPanelObj", donmaPanelObj);
}

void CountdownTimer::Bindings(BindingVisitor& v) {
    v("ResetTimer", &CountdownTimer::ResetTimer);
    v("UpdateTimerText", &CountdownTimer::UpdateTimerText);
    v("Durdur", &CountdownTimer::Durdur);
    v("DevamEt", &CountdownTimer::DevamEt);
    v("KalanSureEkle", &CountdownTimer::KalanSureEkle);
    v("SureDondur", &CountdownTimer::SureDondur);
}

void CountdownTimer::OnStart() {
    baslangicSure = sure;
    ResetTimer();
}

void CountdownTimer::ResetTimer() {
    sayacAktif = true;
    zamanBitti = false;
    kalanSure = static_cast<float>(sure);
    // The bar works in fractions of the starting time, so 1 means full.
    if (zamanSlider) zamanSlider->setValue(1);
    FailPaneliGizle();
    UpdateTimerText();
}

void CountdownTimer::OnUpdate() {
    if (!sayacAktif || zamanBitti) return;
    kalanSure -= time().deltaTime();
    // A zero starting time would divide by zero; the bar then simply reads empty.
    if (zamanSlider) zamanSlider->setValue(baslangicSure > 0 ? kalanSure / static_cast<float>(baslangicSure) : 0.0f);
    if (kalanSure > 0) {
        UpdateTimerText();
        return;
    }
    // The last step usually lands below zero. Without this reset the label would floor a small
    // negative to minute -1.
    kalanSure = 0;
    sayacAktif = false;
    zamanBitti = true;
    UpdateTimerText();
    // The instance is kept in failPanelObj, so a later time-out only activates it again. Without a
    // template or parent the countdown still ends, just with no panel.
    if (!failPanelObj && failPanelPrefab && gamePanelObj)
        failPanelObj = world().Instantiate(*failPanelPrefab, &gamePanelObj->transform());
    if (failPanelObj) failPanelObj->SetActive(true);
}

std::string CountdownTimer::Yazi(int dakika, int saniye) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", dakika, saniye);
    return buf;
}

std::string CountdownTimer::SureYazisi(float kalan) {
    // Example: 125.7 gives floor(2.095) = 2 minutes and floor(5.7) = 5 seconds, so "02:05".
    int dakika = static_cast<int>(std::floor(kalan / 60.0f));
    int saniye = static_cast<int>(std::floor(std::fmod(kalan, 60.0f)));
    return Yazi(dakika, saniye);
}

void CountdownTimer::UpdateTimerText() {
    Text* text = geriSayimText.get();
    if (!text) return;
    int dakika = static_cast<int>(std::floor(kalanSure / 60.0f));
    int saniye = static_cast<int>(std::floor(std::fmod(kalanSure, 60.0f)));
    // yaziVar forces the first formatting; sonDakika and sonSaniye start at 0 and would otherwise
    // match a real 00:00 while sonYazi is still empty.
    if (!yaziVar || dakika != sonDakika || saniye != sonSaniye) {
        sonYazi = Yazi(dakika, saniye);
        sonDakika = dakika;
        sonSaniye = saniye;
        yaziVar = true;
    }
    text->text = sonYazi;
}

void CountdownTimer::Durdur() { sayacAktif = false; }

void CountdownTimer::DevamEt() {
    // After time-out a resume must not restart the count; it then only hides the freeze panel.
    if (!zamanBitti) sayacAktif = true;
    if (donmaPanelObj) donmaPanelObj->SetActive(false);
}

void CountdownTimer::KalanSureEkle() {
    kalanSure += 60;
    // With a start of 60 and 30 left, 90 is cut back to 60.
    if (kalanSure > static_cast<float>(baslangicSure)) kalanSure = static_cast<float>(baslangicSure);
    // Only a timed-out countdown is set running again; one that was merely stopped stays stopped.
    if (zamanBitti) {
        sayacAktif = true;
        zamanBitti = false;
        FailPaneliGizle();
    }
    UpdateTimerText();
}

void CountdownTimer::SureDondur(Ref<SceneObject> go) {
    Text* hakText = nullptr;
    int hak = 0;
    // Without a positive count nothing is frozen or spent. Past this line hakText is not null.
    if (!ButonSliderGeriSayim::HakVarMi(go.get(), log(), "SureDondur", hakText, hak)) return;
    sayacAktif = false;
    Schedule(&CountdownTimer::DevamEt, 15);
    if (donmaPanelObj) donmaPanelObj->SetActive(true);
    hakText->text = std::to_string(hak - 1);
}

void CountdownTimer::FailPaneliGizle() {
    if (failPanelObj) failPanelObj->SetActive(false);
}
