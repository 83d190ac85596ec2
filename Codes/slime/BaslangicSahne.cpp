/*
 * Fills the colour table from ColorChange::Renk, then paints the object's own material with the
 * entry whose index is stored under CarRenk. ColorChange::Sec writes that index, so both sides
 * depend on the same key and the same table order.
 */
#include "Codes/slime/BaslangicSahne.h"

#include "Codes/slime/ColorChange.h"
#include "engine/core/World.h"
#include "engine/platform/Prefs.h"
#include "engine/render/MeshRenderer.h"

using namespace engine;

void BaslangicSahne::OnStart() {
    // The table only grows here: a longer one keeps its extra entries, and the range check below
    // accepts their indexes too.
    if (arabarengi.size() < static_cast<size_t>(ColorChange::kRenkSayisi)) arabarengi.resize(ColorChange::kRenkSayisi);
    for (int i = 0; i < ColorChange::kRenkSayisi; ++i) arabarengi[static_cast<size_t>(i)] = ColorChange::Renk(i);
    int index = world().prefs().GetInt("CarRenk");
    if (index < 0 || index >= static_cast<int>(arabarengi.size())) {
        // A damaged store: an index past the table would read outside it.
        log().Warning("BaslangicSahne: stored CarRenk " + std::to_string(index) + " is not a colour; black used");
        index = 0;
    }
    if (auto* r = GetComponent<MeshRenderer>())
        r->material().SetColor("_Color", arabarengi[static_cast<size_t>(index)]);
}
