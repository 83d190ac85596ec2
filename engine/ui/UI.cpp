// Layout, pointer routing and the screen draw list. Pointer events are routed against a hit
// list rebuilt whenever a handler ran since the last walk, so a press that opens a panel is
// seen by a release in the same frame.
#include "engine/ui/UI.h"

#include <algorithm>
#include <limits>

#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/platform/Device.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
bool ClipActive(Vec2 lo, Vec2 hi) { return lo.x <= hi.x && lo.y <= hi.y; }
}  // namespace

UI::UI(World& world) : world_(world), input_(world.GetSystem<Input>()) {
    input_.SetClickResolver([this](const std::string& path) { return ScreenCentreOf(path); });
}

void UI::AddCanvas(Canvas* c) {
    for (auto& r : canvases_)
        if (r.get() == c) return;
    canvases_.emplace_back(c);
    hitsStale_ = true;
}

void UI::RemoveCanvas(Canvas* c) {
    canvases_.erase(
        std::remove_if(canvases_.begin(), canvases_.end(), [c](const Ref<Canvas>& r) { return !r || r.get() == c; }),
        canvases_.end());
    hitsStale_ = true;
}

const std::vector<Canvas*>& UI::RootCanvases() {
    canvases_.erase(std::remove_if(canvases_.begin(), canvases_.end(), [](const Ref<Canvas>& r) { return !r; }),
                    canvases_.end());
    std::vector<Canvas*>& roots = roots_;
    roots.clear();
    for (auto& r : canvases_) {
        Canvas* c = r.get();
        auto* rt = AsRectTransform(&c->transform());
        if (rt && c->isActiveAndEnabled() && rt->drivingCanvas() == c) roots.push_back(c);
    }
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->creationOrder() < b->creationOrder();
    });
    return roots;
}

void UI::Walk(bool draw) {
    hits_.clear();
    layers_.clear();
    if (draw) drawList_.Clear();
    for (Canvas* c : RootCanvases()) {
        WalkLayersBelow(c->sortingOrder, draw);
        Visit(c->object(), nullptr, true, {1, 1}, {0, 0}, draw);
    }
    WalkLayersBelow(std::numeric_limits<long long>::max(), draw);
    roots_.clear();
    hitsStale_ = false;
}

// Layers met so far whose order is below `order`, lowest first (ties in the order met). A layer
// comes after the root canvas it sits in even when its order is lower.
void UI::WalkLayersBelow(long long order, bool draw) {
    for (;;) {
        auto next = layers_.end();
        for (auto it = layers_.begin(); it != layers_.end(); ++it)
            if (it->order < order && (next == layers_.end() || it->order < next->order)) next = it;
        if (next == layers_.end()) return;
        Layer layer = *next;
        layers_.erase(next);
        SceneObject* o = layer.object.get();
        if (!o) continue;
        layerRoot_ = o;
        Visit(*o, layer.hasParentRect ? &layer.parentRect : nullptr, false, layer.clipMin, layer.clipMax, draw);
        layerRoot_ = nullptr;
    }
}

void UI::Visit(SceneObject& o, const UiRect* parentRect, bool root, Vec2 clipMin, Vec2 clipMax, bool draw) {
    if (!o.activeInHierarchy() || o.destroyRequested()) return;
    auto* rt = AsRectTransform(&o.transform());
    if (rt && !root && &o != layerRoot_)
        if (Canvas* own = rt->canvas(); own && own->overrideSorting && own->enabled()) {
            layers_.push_back({Ref<SceneObject>(&o), parentRect ? *parentRect : UiRect{}, parentRect != nullptr,
                               clipMin, clipMax, own->sortingOrder});
            return;
        }
    UiRect r;
    if (rt) {
        // Below a root canvas no rectangle is driven by a canvas, so each one only needs its
        // parent's rectangle, laid out just before.
        if (root) {
            rt->ApplyLayout();
            r = rt->rect();
        } else {
            r = rt->ApplyLayoutBelow(parentRect);
        }
        // The slider moves its fill and handle, which are laid out below it.
        const RectTransform::WalkParts parts = rt->walkParts();
        if (Slider* s = parts.slider; s && s->enabled()) s->UpdateVisuals();

        Graphic* g = parts.graphic;
        Mask* mask = parts.mask;
        if (mask && !mask->enabled()) mask = nullptr;

        if (g && !draw && !mask) {
            // Hits keep only the graphic and the clip; its corners are read when a point is tested.
            if (g->raycastTarget) hits_.push_back({Ref<Graphic>(g), clipMin, clipMax});
        } else if (g || mask) {
            const RectTransform::ScreenQuad& sq = rt->ScreenQuadOf(r);
            const Vec2 lo = sq.lo, hi = sq.hi;
            if (g) {
                bool visible = g->color.a > 0 && !(mask && !mask->showMaskGraphic);
                if (draw && visible) {
                    GraphicPlacement at;
                    for (int i = 0; i < 4; ++i) at.corners[i] = sq.corners[i];
                    at.box = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
                    at.scale = sq.scale;
                    at.clipMin = clipMin;
                    at.clipMax = clipMax;
                    g->Draw(drawList_, at);
                }
                if (g->raycastTarget) hits_.push_back({Ref<Graphic>(g), clipMin, clipMax});
            }
            if (mask) {
                // Children are clipped to the mask's box, inside any outer clip.
                if (ClipActive(clipMin, clipMax)) {
                    clipMin = {std::max(clipMin.x, lo.x), std::max(clipMin.y, lo.y)};
                    clipMax = {std::min(clipMax.x, hi.x), std::min(clipMax.y, hi.y)};
                    if (!ClipActive(clipMin, clipMax)) clipMax = clipMin;  // empty, but still clipping
                } else {
                    clipMin = lo;
                    clipMax = hi;
                }
            }
        }
    }
    // Children are walked from a snapshot kept on a shared stack (no allocation per object).
    const size_t first = childStack_.size();
    childStack_.insert(childStack_.end(), o.children().begin(), o.children().end());
    const size_t last = childStack_.size();
    for (size_t i = first; i < last; ++i) Visit(*childStack_[i], rt ? &r : nullptr, false, clipMin, clipMax, draw);
    childStack_.resize(first);
}

SceneObject* UI::Raycast(Vec2 p) {
    if (hitsStale_) Walk(false);
    for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
        Graphic* g = it->graphic.get();
        if (!g || !g->isActiveAndEnabled() || !g->raycastTarget) continue;
        if (ClipActive(it->clipMin, it->clipMax) &&
            (p.x < it->clipMin.x || p.y < it->clipMin.y || p.x > it->clipMax.x || p.y > it->clipMax.y))
            continue;
        RectTransform* rt = g->rectTransform();
        if (rt && rt->ContainsScreenPoint(p)) return &g->object();
    }
    return nullptr;
}

Component* UI::HandlerAt(SceneObject* hit) const {
    for (SceneObject* o = hit; o; o = o->parent())
        for (auto& c : o->components())
            if (c->isActiveAndEnabled() && dynamic_cast<PointerHandler*>(c.get())) return c.get();
    return nullptr;
}

template <class F> void UI::Deliver(Component* handler, const char* what, F&& f) {
    auto* h = dynamic_cast<PointerHandler*>(handler);
    if (!h || !handler->isActiveAndEnabled()) return;
    world_.Guard(handler, what, [&] { f(*h); });
    hitsStale_ = true;  // the handler may have changed what is on screen
}

void UI::Route(const PointerSample& s) {
    PointerEvent e;
    e.position = s.position;
    switch (s.kind) {
        case PointerKind::Down: {
            SceneObject* hit = Raycast(s.position);
            Component* handler = HandlerAt(hit);
            pressing_ = true;
            pressed_ = Ref<Component>(handler);
            pressPosition_ = lastPosition_ = s.position;
            e.pressPosition = s.position;
            e.hit = Ref<SceneObject>(hit);
            e.pressed = handler ? handler->objectRef() : Ref<SceneObject>();
            Deliver(handler, "pointer down", [&](PointerHandler& h) { h.OnPointerDown(e); });
            break;
        }
        case PointerKind::Move: {
            if (!pressing_ || s.position == lastPosition_) {
                lastPosition_ = s.position;
                break;
            }
            Component* handler = pressed_.get();
            e.delta = s.position - lastPosition_;
            e.pressPosition = pressPosition_;
            lastPosition_ = s.position;
            if (!handler) break;
            e.pressed = handler->objectRef();
            Deliver(handler, "drag", [&](PointerHandler& h) { h.OnDrag(e); });
            break;
        }
        case PointerKind::Up: {
            if (!pressing_) break;
            pressing_ = false;
            Component* handler = pressed_.get();
            pressed_.reset();
            e.delta = s.position - lastPosition_;
            e.pressPosition = pressPosition_;
            lastPosition_ = s.position;
            if (!handler) break;
            e.pressed = handler->objectRef();
            Deliver(handler, "pointer up", [&](PointerHandler& h) { h.OnPointerUp(e); });
            SceneObject* hit = Raycast(s.position);
            e.hit = Ref<SceneObject>(hit);
            if (hit && HandlerAt(hit) == handler)
                Deliver(handler, "click", [&](PointerHandler& h) { h.OnPointerClick(e); });
            break;
        }
    }
}

// A page the player asked for (an advert's, the store's) that no browser opened is said on
// screen for a few seconds, above everything, in the device's language.
void UI::ShowFailedOpens() {
    const double now = world_.time().realtime();
    if (SceneObject* n = notice_.get(); n && now >= noticeUntil_) {
        world_.Destroy(n);
        notice_.reset();
    }
    std::vector<std::string> failed = world_.device().TakeFailedOpens();
    if (failed.empty()) return;
    const bool turkish = world_.device().LanguageName() == "Turkish";
    const std::string text = (turkish ? "Sayfa açılamadı: " : "The page could not be opened: ") + failed.back();
    if (!notice_) {
        Ref<SceneObject> o = world_.CreateObject("PageNotice");
        auto& rt = static_cast<RectTransform&>(o->ReplaceTransform(std::make_unique<RectTransform>()));
        o->AddComponent<Canvas>().sortingOrder = 32000;  // above the advert canvases
        world_.KeepAcrossLoads(o.get());
        Ref<SceneObject> band = world_.CreateObject("Band", &rt);
        auto& b = static_cast<RectTransform&>(band->ReplaceTransform(std::make_unique<RectTransform>()));
        b.setAnchorMin({0.05f, 0.45f});
        b.setAnchorMax({0.95f, 0.55f});
        b.setSizeDelta({0, 0});
        UIImage& back = band->AddComponent<UIImage>();
        back.color = {0.1f, 0.1f, 0.12f, 0.9f};
        back.raycastTarget = false;
        Ref<SceneObject> label = world_.CreateObject("Text", &b);
        auto& l = static_cast<RectTransform&>(label->ReplaceTransform(std::make_unique<RectTransform>()));
        l.setAnchorMin({0.03f, 0.05f});
        l.setAnchorMax({0.97f, 0.95f});
        l.setSizeDelta({0, 0});
        Text& t = label->AddComponent<Text>();
        t.color = Color::White();
        t.alignment = TextAlignment::MiddleCenter;
        t.fontSize = std::max(14.0f, world_.screenHeight() * 0.02f);
        t.shrinkToFit = true;
        t.raycastTarget = false;
        notice_ = o;
    }
    if (Text* t = notice_->GetComponentInChildren<Text>()) t->text = text;
    noticeUntil_ = now + kNoticeSeconds;
    world_.log().Warning("UI: told the player that " + failed.back() + " could not be opened");
}

void UI::Layout() {
    ShowFailedOpens();
    const std::vector<PointerSample>& events = input_.pointerEvents();
    if (!events.empty()) {
        Walk(false);
        std::vector<PointerSample> snapshot = events;
        for (const PointerSample& s : snapshot) Route(s);
    }
    // Hand the list to the renderer when there is one (never start one: headless runs have none).
    // Without one the list is only made once it has been asked for.
    Renderer* r = world_.FindSystem<Renderer>();
    const bool draw = r || drawListWanted_;
    Walk(draw);
    drawListCurrent_ = draw;
    if (r) r->ui2d() = drawList_;
}

const DrawList2D& UI::drawList() {
    if (!drawListCurrent_) {
        // First request in a run without a renderer: from now on every layout fills it.
        drawListWanted_ = true;
        Walk(true);
        drawListCurrent_ = true;
    }
    return drawList_;
}

std::optional<Vec2> UI::ScreenCentreOf(const std::string& path) {
    SceneObject* o = world_.FindByPath(path);
    if (!o || !o->activeInHierarchy()) return std::nullopt;
    auto* rt = AsRectTransform(&o->transform());
    if (!rt) return std::nullopt;
    Vec2 c[4];
    rt->GetScreenCorners(c);
    return Vec2{(c[0].x + c[1].x + c[2].x + c[3].x) / 4, (c[0].y + c[1].y + c[2].y + c[3].y) / 4};
}

}  // namespace engine
