// Flying picture of a swallowed object. The count falls on arrival, not at the swallow, so a
// card can vanish while pictures are still on their way to it; those then vanish too.
#include "Codes/level/PrefPopupMoveToTarget.h"

#include "Codes/level/ButonSliderGeriSayim.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Graphic.h"

using namespace engine;

void PrefPopupMoveToTarget::Fields(FieldVisitor& v) {
    v("moveSpeed", moveSpeed);
    v("destroyDistance", destroyDistance);
    v("targetObj", targetObj);
}

// Found by tag; when nothing carries it, Vardi still removes the card, just without an arrow.
void PrefPopupMoveToTarget::OnStart() { pusulaOklarEmptyObj = world().FindWithTag("pusulaOklarEmpty"); }

void PrefPopupMoveToTarget::OnUpdate() {
    if (!targetObj) {
        world().Destroy(&object());
        return;
    }
    Vec3 hedef = targetObj->transform().position();
    // Scaling by frame time keeps the speed steady: 1000 at 0.016 s gives a 16 pixel step, and
    // MoveTowards stops at the target instead of overshooting.
    Vec3 yeni = MoveTowards(transform().position(), hedef, moveSpeed * time().deltaTime());
    transform().setPosition(yeni);
    if (Distance(yeni, hedef) <= destroyDistance) Vardi();
}

void PrefPopupMoveToTarget::Vardi() {
    SceneObject* kart = targetObj->parent();
    Text* sayiText = nullptr;
    // The target hangs under its card, whose second child holds the count.
    if (kart && kart->children().size() > 1) sayiText = kart->children()[1]->GetComponent<Text>();
    int n = 0;
    // A non-null sayiText implies a non-null kart, so the later branches use kart unchecked.
    if (!sayiText || !ButonSliderGeriSayim::TamSayiOku(sayiText->text, n)) {
        log().Warning("PrefPopupMoveToTarget: kartın sayı yazısı yok ya da tam sayı değil: " +
                      (kart ? kart->name() : targetObj->name()));
    } else if (n - 1 <= 0) {
        if (pusulaOklarEmptyObj) {
            // Arrows pair with cards by position: the card at sibling index 2 takes arrow 2 with
            // it.
            int index = kart->siblingIndex();
            const auto& oklar = pusulaOklarEmptyObj->children();
            if (index >= 0 && index < static_cast<int>(oklar.size()))
                world().Destroy(oklar[static_cast<size_t>(index)]);
        }
        world().Destroy(kart);
    } else {
        sayiText->text = std::to_string(n - 1);
    }
    // Reached from every branch; otherwise the picture would arrive again next frame.
    world().Destroy(&object());
}
