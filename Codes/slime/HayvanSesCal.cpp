/*
 * Plays one listed clip by its index; a missing audio source, an index outside the list and an
 * empty slot all end in the same warning.
 */
#include "Codes/slime/HayvanSesCal.h"

#include "engine/core/World.h"

void HayvanSesCal::sesCal(int index) {
    if (!kaynak || index < 0 || index >= static_cast<int>(hayvanSesler.size()) ||
        !hayvanSesler[static_cast<size_t>(index)]) {
        log().Warning("HayvanSesCal.sesCal: hayvanSesler[" + std::to_string(index) + "] yok");
        return;
    }
    kaynak->PlayOneShot(hayvanSesler[static_cast<size_t>(index)]);
}
