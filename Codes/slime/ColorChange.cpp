// The choice is flushed at once: it is the player's, and must survive the process ending.
#include "Codes/slime/ColorChange.h"

#include "engine/core/World.h"
#include "engine/platform/Prefs.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

using namespace engine;

Color ColorChange::Renk(int index) {
    // The order is part of the saved data: CarRenk holds a position in this table, so moving an
    // entry would change the colour of choices already stored.
    static const Color kTablo[kRenkSayisi] = {{0, 0, 0, 1}, {0, 1, 0, 1}, {1, 0.92156863f, 0.015686275f, 1},
                                              {1, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}};
    // An index outside the table, such as -1, gives entry 0, black.
    return kTablo[index >= 0 && index < kRenkSayisi ? index : 0];
}

void ColorChange::Bindings(BindingVisitor& b) {
    b("RenkDegistirBlack", &ColorChange::RenkDegistirBlack);
    b("RenkDegistirGreen", &ColorChange::RenkDegistirGreen);
    b("RenkDegistirYellow", &ColorChange::RenkDegistirYellow);
    b("RenkDegistirRed", &ColorChange::RenkDegistirRed);
    b("RenkDegistirPink", &ColorChange::RenkDegistirPink);
    b("RenkDegistirWhite", &ColorChange::RenkDegistirWhite);
}

void ColorChange::Sec(int index) {
    MeshRenderer* r = govde ? govde->GetComponent<MeshRenderer>() : nullptr;
    if (r) r->material().SetColor("_Color", Renk(index));
    else log().Warning("ColorChange: govde has no renderer");
    // The choice is stored even when there was no renderer to paint, so BaslangicSahne can still
    // apply it at its next start.
    world().prefs().SetInt("CarRenk", index);
    world().prefs().Flush();
}
