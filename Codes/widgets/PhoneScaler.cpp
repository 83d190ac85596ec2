// Phone frame fit. The ratio comes from the first child, so a frame without children (or with
// a flat child) is logged and left as it is.
#include "Codes/widgets/PhoneScaler.h"

#include <vector>

#include "engine/core/World.h"

using namespace engine;

void PhoneScaler::Bindings(BindingVisitor& v) { v("ScalePhoneToFitPanel", &PhoneScaler::ScalePhoneToFitPanel); }

void PhoneScaler::ScalePhoneToFitPanel() {
    if (!panelRectTransform) {
        log().Warning("PhoneScaler on '" + name() + "': panelRectTransform is not set");
        return;
    }
    RectTransform* child =
        object().children().empty() ? nullptr : AsRectTransform(&object().children()[0]->transform());
    if (!child) {
        log().Warning("PhoneScaler on '" + name() + "': no first child with a screen rectangle");
        return;
    }
    panelRectTransform->Refresh();
    child->Refresh();
    Vec2 panel = panelRectTransform->size();
    Vec2 c = child->size();
    if (!(c.x > 0 && c.y > 0)) {
        log().Warning("PhoneScaler on '" + name() + "': the first child has no area");
        return;
    }
    float aw = 0.9f * panel.x, ah = 0.9f * panel.y;
    float r = c.x / c.y;
    float w, h;
    if (r > aw / ah) {
        w = aw;
        h = aw / r;
    } else {
        w = ah * r;
        h = ah;
    }
    std::vector<RectTransform*> rects;
    object().GetComponentsInChildren<RectTransform>(rects, true);
    for (RectTransform* rt : rects)
        if (rt != panelRectTransform.get()) rt->SetSize({w, h});
}
