/*
 * Physics steps lower m_Transparancy, and Uygula copies it into the image's alpha every frame.
 */
#include "Codes/effects/DestroyImageSlowly.h"

#include "engine/core/World.h"
#include "engine/ui/Graphic.h"

using namespace engine;

void DestroyImageSlowly::Uygula() {
    if (auto* img = GetComponent<UIImage>()) img->color.a = m_Transparancy;
}

void DestroyImageSlowly::OnFixedUpdate() {
    // From 1 at a speed of 0.25, four steps reach 0 and the fifth hides the object.
    if (m_Transparancy > 0) {
        if (!tetikleyici || !tetikleyici->activeInHierarchy()) m_Transparancy -= yokolmahizi;
        return;
    }
    object().SetActive(false);
    m_Transparancy = 1;
}

void DestroyImageSlowly::TransparantFull() {
    m_Transparancy = 1;
    Uygula();
}
