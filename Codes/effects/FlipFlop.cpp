/*
 * Adim steps the alpha and reverses its direction at either bound, even when g is null.
 */
#include "Codes/effects/FlipFlop.h"

#include "engine/core/World.h"

void YanipSonme::Adim(engine::Graphic* g) {
    if (renkKoyult) {
        m_Transparancy += yanipSonmeHizi;
        // Tested after the step, so a speed of 0.3 reaches 1.2 before turning.
        if (m_Transparancy >= 1) renkKoyult = false;
    } else {
        m_Transparancy -= yanipSonmeHizi;
        if (m_Transparancy <= 0) renkKoyult = true;
    }
    if (g) g->color.a = m_Transparancy;
}
