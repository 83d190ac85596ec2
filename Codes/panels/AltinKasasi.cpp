// Coin purse. The balance is flushed at once, like the level index: a reward is never lost to
// a closed game.
#include "Codes/panels/AltinKasasi.h"

#include <string>

#include "engine/core/World.h"
#include "engine/platform/Prefs.h"

using namespace engine;

void AltinKasasi::Fields(FieldVisitor& v) {
    v("altinYazisi", altinYazisi);
    v("odulluButonObj", odulluButonObj);
    v("odulMiktari", odulMiktari);
}

void AltinKasasi::Bindings(BindingVisitor& v) { v("OdulEkle", &AltinKasasi::OdulEkle); }

void AltinKasasi::OnStart() { Goster(); }

int AltinKasasi::Bakiye() { return world().prefs().GetInt(kAltinAnahtari); }

void AltinKasasi::OdulEkle() {
    Prefs& prefs = world().prefs();
    prefs.SetInt(kAltinAnahtari, Bakiye() + odulMiktari);
    prefs.Flush();
    log().Info("AltinKasasi: +" + std::to_string(odulMiktari) + " altın, bakiye " + std::to_string(Bakiye()));
    Goster();
    // The next press asks for a new advert.
    if (SceneObject* b = odulluButonObj.get(); b && !b->children().empty())
        if (SceneObject* marker = b->children().back(); marker->CompareTag("odulluImg")) marker->SetActive(true);
}

void AltinKasasi::Goster() {
    if (Text* t = altinYazisi.get()) t->text = "Altın: " + std::to_string(Bakiye());
}
