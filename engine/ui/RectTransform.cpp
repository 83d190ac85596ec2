// Rectangle layout. The anchored position is kept in step with the plain transform's local
// position so code that moves a screen object as a transform and code that uses anchors agree.
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"

namespace engine {

namespace {
// Computes rectangles from anchors, pivot and size delta, and converts between them and the
// screen. Layout runs from parent to child, because a child's size and anchor point come from its
// parent's rectangle, while a root canvas takes its own from the screen size. The local position
// and the anchored position describe the same place; written_ holds the local position last agreed
// on, and Sync reads back a change made outside. Setters therefore sync first, change one field,
// then apply the layout. The screen queries call Refresh before they measure.
Vec2 Mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
Vec2 Lerp2(Vec2 a, Vec2 b, Vec2 t) { return {Lerp(a.x, b.x, t.x), Lerp(a.y, b.y, t.y)}; }
bool Near(Vec3 a, Vec3 b) { return (a - b).Length() <= 1e-4f; }
}  // namespace

void RectTransform::Fields(FieldVisitor& v) {
    // Takes in any outside move first, so the visitor is shown the current anchored position.
    Sync();
    Quat r = localRotation();
    Vec3 s = localScale();
    v("anchorMin", anchorMin_);
    v("anchorMax", anchorMax_);
    v("pivot", pivot_);
    v("anchoredPosition", anchoredPosition_);
    v("sizeDelta", sizeDelta_);
    v("localRotation", r);
    v("localScale", s);
    // Rotation and scale were visited as copies, so they go through their setters, and only when
    // the visitor changed them.
    if (!(r == localRotation())) setLocalRotation(r);
    if (!(s == localScale())) setLocalScale(s);
    // Marks the current local position as seen, or the next Sync could overwrite a freshly read
    // anchored position with it.
    written_ = localPosition();  // the anchored position just read or written is the truth
    Touch();
}

RectTransform* RectTransform::parentRect() const { return AsRectTransform(parent()); }

const std::vector<RectTransform::Part>& RectTransform::Parts() const {
    const SceneObject& o = object();
    // The kept pointers are raw, so the list is rebuilt whenever the component version differs.
    // Components awaiting destruction may still be in it, which is why readers test
    // destroyRequested each time.
    if (partsVersion_ != o.componentsVersion()) {
        parts_.clear();
        for (auto& c : o.components()) {
            Component* p = c.get();
            if (dynamic_cast<Canvas*>(p)) parts_.push_back({p, PartKind::Canvas});
            else if (dynamic_cast<Graphic*>(p)) parts_.push_back({p, PartKind::Graphic});
            else if (dynamic_cast<Slider*>(p)) parts_.push_back({p, PartKind::Slider});
            else if (dynamic_cast<Mask*>(p)) parts_.push_back({p, PartKind::Mask});
        }
        partsVersion_ = o.componentsVersion();
    }
    return parts_;
}

Component* RectTransform::FirstPart(PartKind kind) const {
    for (const Part& p : Parts())
        if (p.kind == kind && !p.component->destroyRequested()) return p.component;
    return nullptr;
}

Canvas* RectTransform::canvas() const { return static_cast<Canvas*>(FirstPart(PartKind::Canvas)); }
Slider* RectTransform::slider() const { return static_cast<Slider*>(FirstPart(PartKind::Slider)); }
Mask* RectTransform::mask() const { return static_cast<Mask*>(FirstPart(PartKind::Mask)); }

UIImage* RectTransform::image() const {
    for (const Part& p : Parts()) {
        if (p.kind != PartKind::Graphic || p.component->destroyRequested()) continue;
        // The exact type test spares the usual image a dynamic_cast; the cast below still finds
        // derived classes. A disabled image is returned too.
        if (typeid(*p.component) == typeid(UIImage)) return static_cast<UIImage*>(p.component);
        if (auto* img = dynamic_cast<UIImage*>(p.component)) return img;
    }
    return nullptr;
}

Graphic* RectTransform::enabledGraphic() const {
    for (const Part& p : Parts())
        if (p.kind == PartKind::Graphic && !p.component->destroyRequested() && p.component->enabled())
            return static_cast<Graphic*>(p.component);
    return nullptr;
}

// Only the graphic has to be enabled; a slider or mask is returned even when disabled, so the
// caller must check that itself.
RectTransform::WalkParts RectTransform::walkParts() const {
    WalkParts w;
    bool sliderSeen = false, maskSeen = false;
    for (const Part& p : Parts()) {
        if (p.component->destroyRequested()) continue;
        switch (p.kind) {
            case PartKind::Slider:
                if (!sliderSeen) w.slider = static_cast<Slider*>(p.component);
                sliderSeen = true;
                break;
            case PartKind::Graphic:
                if (!w.graphic && p.component->enabled()) w.graphic = static_cast<Graphic*>(p.component);
                break;
            case PartKind::Mask:
                if (!maskSeen) w.mask = static_cast<Mask*>(p.component);
                maskSeen = true;
                break;
            case PartKind::Canvas: break;
        }
    }
    return w;
}

Canvas* RectTransform::drivingCanvas() const {
    Canvas* c = canvas();
    if (!c || !c->enabled()) return nullptr;
    // Any enabled canvas further up takes over, so a nested canvas is laid out by its anchors like
    // other rectangles. Ancestors with a plain transform have no part list and are asked through
    // GetComponent.
    for (SceneObject* p = object().parent(); p; p = p->parent()) {
        auto* prt = AsRectTransform(&p->transform());
        Canvas* outer = prt ? prt->canvas() : p->GetComponent<Canvas>();
        if (outer && outer->enabled()) return nullptr;
    }
    return c;
}

UiRect RectTransform::rect() const {
    Vec2 size;
    Vec2 pivot = pivot_;
    if (Canvas* c = drivingCanvas()) {
        const World& w = world();
        float s = c->ScaleFor(w.screenWidth(), w.screenHeight());
        size = {w.screenWidth() / s, w.screenHeight() / s};
        pivot = {0.5f, 0.5f};
    } else {
        RectTransform* p = parentRect();
        Vec2 parentSize = p ? p->rect().size() : Vec2{};
        // The anchors take a share of the parent and the size delta adds to it: parent width 800,
        // anchors 0.25 to 0.75 and delta 20 give 420. Without a parent rectangle the size is the
        // delta alone.
        size = Mul(parentSize, anchorMax_ - anchorMin_) + sizeDelta_;
    }
    // The origin is the pivot, so width 420 with pivot 0.5 starts at x -210.
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vec2 RectTransform::AnchorReference() const {
    RectTransform* p = parentRect();
    UiRect pr = p ? p->rect() : UiRect{};
    // The point in the parent's local space from which the anchored position counts: the pivot's
    // share of the way between the two anchors.
    return pr.min() + Mul(pr.size(), Lerp2(anchorMin_, anchorMax_, pivot_));
}

void RectTransform::Sync() const {
    if (drivingCanvas()) return;
    Vec3 lp = localPosition();
    // Equal positions mean nobody moved the transform, so the anchored position stands even if the
    // parent has since been resized.
    if (lp == written_) return;
    Vec2 ref = AnchorReference();
    anchoredPosition_ = Vec2{lp.x, lp.y} - ref;
    written_ = lp;
}

Vec2 RectTransform::anchoredPosition() const {
    Sync();
    return anchoredPosition_;
}

void RectTransform::setAnchoredPosition(Vec2 v) {
    Sync();
    anchoredPosition_ = v;
    ApplyLayout();
}

void RectTransform::setAnchorMin(Vec2 v) {
    // Must come before the anchor changes: an outside move has to be measured from the old anchor
    // point. The other setters keep the same order.
    Sync();
    anchorMin_ = v;
    ApplyLayout();
}
void RectTransform::setAnchorMax(Vec2 v) {
    Sync();
    anchorMax_ = v;
    ApplyLayout();
}
void RectTransform::setPivot(Vec2 v) {
    Sync();
    pivot_ = v;
    ApplyLayout();
}
void RectTransform::setSizeDelta(Vec2 v) {
    Sync();
    sizeDelta_ = v;
    ApplyLayout();
}

Vec2 RectTransform::offsetMin() const { return anchoredPosition() - Mul(sizeDelta_, pivot_); }
Vec2 RectTransform::offsetMax() const { return anchoredPosition() + Mul(sizeDelta_, Vec2{1, 1} - pivot_); }

void RectTransform::setOffsetMin(Vec2 v) {
    Sync();
    Vec2 offset = v - offsetMin();
    sizeDelta_ -= offset;
    // Keeps the opposite corner in place. With size 100, pivot 0.5 and position 0, moving the
    // lower edge from -50 to -30 gives size 80 and position 10, so the upper edge stays at 50.
    anchoredPosition_ += Mul(offset, Vec2{1, 1} - pivot_);
    ApplyLayout();
}

void RectTransform::setOffsetMax(Vec2 v) {
    Sync();
    Vec2 offset = v - offsetMax();
    sizeDelta_ += offset;
    anchoredPosition_ += Mul(offset, pivot_);
    ApplyLayout();
}

void RectTransform::SetSize(Vec2 size) {
    RectTransform* p = parentRect();
    Vec2 parentSize = p ? p->rect().size() : Vec2{};
    // Inverts the size formula in rect(): a width of 760 between anchors 0 and 1 of an 800 wide
    // parent needs a delta of -40.
    setSizeDelta(size - Mul(parentSize, anchorMax_ - anchorMin_));
}

void RectTransform::ApplyLayout() {
    if (Canvas* c = drivingCanvas()) {
        const World& w = world();
        float s = c->ScaleFor(w.screenWidth(), w.screenHeight());
        // A root canvas overwrites its own anchors, pivot and size at each layout, so values set
        // on it from outside do not last.
        anchorMin_ = anchorMax_ = {0, 0};
        pivot_ = {0.5f, 0.5f};
        sizeDelta_ = {w.screenWidth() / s, w.screenHeight() / s};
        Vec3 pos{w.screenWidth() / 2.0f, w.screenHeight() / 2.0f, 0};
        // Compared with a tolerance, so rounding in the world position does not cause a write at
        // every layout.
        if (!Near(position(), pos)) setPosition(pos);
        if (!(rotation() == Quat::Identity())) setRotation(Quat::Identity());
        Vec3 ps = parent() ? parent()->lossyScale() : Vec3::One();
        // Divides out the parent's scale so that the canvas ends up with world scale s; an axis
        // the parent has scaled to nearly zero uses s itself instead of dividing by it.
        auto div = [s](float d) { return std::fabs(d) > 1e-12f ? s / d : s; };
        Vec3 want{div(ps.x), div(ps.y), div(ps.z)};
        if (!Near(localScale(), want)) setLocalScale(want);
        anchoredPosition_ = {};
        written_ = localPosition();
        return;
    }
    Sync();
    Vec2 ref = AnchorReference();
    Vec3 lp = localPosition();
    // Depth is not part of the layout, so z is carried over.
    Vec3 want{ref.x + anchoredPosition_.x, ref.y + anchoredPosition_.y, lp.z};
    if (!(want == lp)) setLocalPosition(want);
    // Read back from the transform so that Sync's exact comparison matches what is really stored.
    written_ = localPosition();
}

const RectTransform::ScreenQuad& RectTransform::ScreenQuadOf(const UiRect& r) const {
    const uint64_t stamp = WorldVersion();
    // The kept quad is valid for one world version and one rectangle. The returned reference
    // points at that single quad, so a call with another rectangle overwrites it.
    if (stamp == quadStamp_ && r.x == quadRect_.x && r.y == quadRect_.y && r.width == quadRect_.width &&
        r.height == quadRect_.height)
        return quad_;
    const Mat4 m = localToWorld();
    const Vec3 local[4] = {
        {r.x, r.y, 0}, {r.x + r.width, r.y, 0}, {r.x + r.width, r.y + r.height, 0}, {r.x, r.y + r.height, 0}};
    Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    for (int i = 0; i < 4; ++i) {
        Vec3 w = m.MultiplyPoint(local[i]);
        quad_.corners[i] = {w.x, w.y};
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y)};
    }
    quad_.lo = lo;
    quad_.hi = hi;
    quad_.scale = lossyScale().y;
    quadRect_ = r;
    quadStamp_ = stamp;
    return quad_;
}

// Skips the canvas search and the climb through the parents, so it must not be used on a root
// canvas' rectangle, and the parent must already be laid out.
UiRect RectTransform::ApplyLayoutBelow(const UiRect* parentRect) {
    // ApplyLayout, Sync, AnchorReference and rect() with the parent's rectangle handed in.
    const UiRect pr = parentRect ? *parentRect : UiRect{};
    const Vec2 ref = pr.min() + Mul(pr.size(), Lerp2(anchorMin_, anchorMax_, pivot_));
    const Vec3 lp = localPosition();
    // The same read-back as Sync, done before the new position is worked out so that an outside
    // move is kept.
    if (!(lp == written_)) anchoredPosition_ = Vec2{lp.x, lp.y} - ref;
    Vec3 want{ref.x + anchoredPosition_.x, ref.y + anchoredPosition_.y, lp.z};
    if (!(want == lp)) setLocalPosition(want);
    written_ = localPosition();
    Vec2 size = Mul(pr.size(), anchorMax_ - anchorMin_) + sizeDelta_;
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

void RectTransform::Refresh() {
    std::vector<RectTransform*> chain;
    // Collected upwards and applied in reverse, since each ApplyLayout reads its parent's
    // rectangle. The chain ends at a root canvas or at the first parent that is no screen
    // rectangle.
    for (RectTransform* r = this; r; r = r->drivingCanvas() ? nullptr : r->parentRect()) chain.push_back(r);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->ApplyLayout();
}

Vec2 RectTransform::screenPosition() {
    Refresh();
    Vec3 p = position();
    return {p.x, p.y};
}

void RectTransform::setScreenPosition(Vec2 p) {
    // The ancestors must be in place first, because the same screen point gives another local
    // position once they move.
    Refresh();
    setPosition({p.x, p.y, position().z});
    // Turns the new local position into the anchored position at once, while the anchor point is
    // still the one just laid out.
    Sync();
}

void RectTransform::GetScreenCorners(Vec2 out[4]) {
    Refresh();
    UiRect r = rect();
    Mat4 m = localToWorld();
    const Vec3 local[4] = {
        {r.x, r.y, 0}, {r.x + r.width, r.y, 0}, {r.x + r.width, r.y + r.height, 0}, {r.x, r.y + r.height, 0}};
    for (int i = 0; i < 4; ++i) {
        Vec3 w = m.MultiplyPoint(local[i]);
        out[i] = {w.x, w.y};
    }
}

UiRect RectTransform::screenRect() {
    Vec2 c[4];
    GetScreenCorners(c);
    // Starts from a real corner, so the box is right for rotated and mirrored rectangles as well.
    Vec2 lo = c[0], hi = c[0];
    for (const Vec2& p : c) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool RectTransform::ScreenPointToLocalPoint(Vec2 screenPoint, Vec2& local) {
    Refresh();
    Mat4 m = localToWorld();
    Vec3 origin = m.MultiplyPoint({0, 0, 0});
    Vec3 ax = m.MultiplyVector({1, 0, 0});
    Vec3 ay = m.MultiplyVector({0, 1, 0});
    Vec3 n = Cross(ax, ay);
    // The overlay's ray runs straight into the screen (+Z); an edge-on or collapsed plane
    // has no single point under it.
    float scale = ax.Length() * ay.Length();
    // The limit grows with the axis lengths, so a small but flat rectangle is not taken for an
    // edge-on one. The negated comparison also rejects a NaN scale.
    if (!(scale > 1e-12f) || std::fabs(n.z) <= 1e-5f * scale) return false;
    Vec3 rayOrigin{screenPoint.x, screenPoint.y, 0};
    // Depth at which the ray meets the plane; the division relies on the n.z test above.
    float t = Dot(origin - rayOrigin, n) / n.z;
    Vec3 r = rayOrigin + Vec3{0, 0, t} - origin;
    // Coordinates of r along the (possibly skewed) plane axes.
    float a11 = Dot(ax, ax), a12 = Dot(ax, ay), a22 = Dot(ay, ay);
    float b1 = Dot(ax, r), b2 = Dot(ay, r);
    float det = a11 * a22 - a12 * a12;
    if (!(std::fabs(det) > 1e-12f)) return false;
    // Solves for both axes together, which stays exact when they are not at right angles. With
    // axes of length 2 along x and y and r = (10, 6), det is 16 and the result is (80 / 16, 48 /
    // 16) = (5, 3).
    local = {(b1 * a22 - b2 * a12) / det, (a11 * b2 - a12 * b1) / det};
    return std::isfinite(local.x) && std::isfinite(local.y);
}

bool RectTransform::ContainsScreenPoint(Vec2 screenPoint) {
    Vec2 local;
    // The conversion must run first, as its Refresh brings the parents rect() reads up to date.
    // Points on the edges count as inside.
    return ScreenPointToLocalPoint(screenPoint, local) && rect().Contains(local);
}

}  // namespace engine
