// Sound switch.
#include "Codes/panels/SesAyari.h"

#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/platform/Prefs.h"

using namespace engine;

// Keeps the stored preference as the single source of truth: the toggle writes the opposite value,
// and volume, icons and label are then derived by reading it back. The write must therefore come
// before Uygula. Becoming active again redraws the display without touching the volume.
void SesAyari::Fields(FieldVisitor& v) {
    v("acikObj", acikObj);
    v("kapaliObj", kapaliObj);
    v("durumTxt", durumTxt);
}

void SesAyari::Bindings(BindingVisitor& v) { v("SesAcKapat", &SesAyari::SesAcKapat); }

// The key records the off state, so 0 means on and any other value means off.
bool SesAyari::SesAcik() const { return world().prefs().GetInt(kAnahtar) == 0; }

void SesAyari::OnCreate() { Uygula(); }

void SesAyari::SesAcKapat() {
    world().prefs().SetInt(kAnahtar, SesAcik() ? 1 : 0);
    world().prefs().Flush();
    Uygula();
}

void SesAyari::Uygula() {
    world().GetSystem<Audio>().setMasterVolume(SesAcik() ? 1.0f : 0.0f);
    Goster();
}

void SesAyari::Goster() {
    bool acik = SesAcik();
    if (acikObj) acikObj->SetActive(acik);
    if (kapaliObj) kapaliObj->SetActive(!acik);
    if (durumTxt) durumTxt->text = acik ? "Ses: Açık" : "Ses: Kapalı";
}
