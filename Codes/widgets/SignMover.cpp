// Finger-following sign on a screen-overlay canvas.
#include "Codes/widgets/SignMover.h"

#include "engine/core/World.h"
#include "engine/input/Input.h"

using namespace engine;

void SignMover::OnStart() {
    rectTransform = Ref<RectTransform>(AsRectTransform(&transform()));
    if (!rectTransform) log().Warning("SignMover on '" + name() + "': no screen rectangle");
}

void SignMover::OnUpdate() {
    if (!rectTransform) return;
    Input& input = world().GetSystem<Input>();
    if (!input.PointerHeld()) return;
    // The parent is fetched on each held frame, so the sign keeps working after being moved under
    // another parent.
    RectTransform* parent = AsRectTransform(rectTransform->parent());
    if (!parent) return;
    Vec2 local;
    // The position is set only when the conversion succeeds; otherwise the sign keeps its last
    // place.
    if (parent->ScreenPointToLocalPoint(input.PointerPosition(), local)) rectTransform->setAnchoredPosition(local);
}
