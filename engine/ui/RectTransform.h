// The transform of screen objects: a rectangle placed by anchors (shares of the parent's
// rectangle), a pivot, an anchored position, a size delta, plus the usual rotation and scale.
// Under a screen-overlay canvas world units are screen pixels, so position() is the screen point.
// Limits: only screen-overlay canvases; no layout groups or content-size fitting.
#pragma once
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class Canvas;
class Graphic;
class Mask;
class Slider;
class UIImage;

// An axis-aligned rectangle: position of its lower-left corner and its size.
struct UiRect {
    float x = 0, y = 0, width = 0, height = 0;
    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 size() const { return {width, height}; }
    Vec2 center() const { return {x + width / 2, y + height / 2}; }
    bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
};

class RectTransform : public Transform {
public:
    static constexpr const char* kTypeName = "RectTransform";
    const char* TypeName() const override { return kTypeName; }
    // Scene fields: anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta, localRotation,
    // localScale. The position is given by anchoredPosition (a localPosition is not read).
    void Fields(FieldVisitor& v) override;

    Vec2 anchorMin() const { return anchorMin_; }
    Vec2 anchorMax() const { return anchorMax_; }
    Vec2 pivot() const { return pivot_; }
    Vec2 anchoredPosition() const;
    Vec2 sizeDelta() const { return sizeDelta_; }
    void setAnchorMin(Vec2 v);
    void setAnchorMax(Vec2 v);
    void setPivot(Vec2 v);
    void setAnchoredPosition(Vec2 v);
    void setSizeDelta(Vec2 v);
    // Lower-left and upper-right corners relative to their anchors.
    Vec2 offsetMin() const;
    Vec2 offsetMax() const;
    void setOffsetMin(Vec2 v);
    void setOffsetMax(Vec2 v);

    // The rectangle in local units, relative to the pivot.
    UiRect rect() const;
    Vec2 size() const { return rect().size(); }
    // Sets the width and height, keeping the anchors (the size delta absorbs the difference).
    void SetSize(Vec2 size);
    void SetWidth(float w) { SetSize({w, size().y}); }
    void SetHeight(float h) { SetSize({size().x, h}); }

    // Screen pixels of the pivot (read and set), and of the corners (lower-left, lower-right,
    // upper-right, upper-left, rotation and scale included) and their bounding box.
    Vec2 screenPosition();
    void setScreenPosition(Vec2 p);
    void GetScreenCorners(Vec2 out[4]);
    UiRect screenRect();

    // A screen point in this rectangle's local space (pivot origin). Fails when the rectangle's
    // plane is seen edge-on or its scale collapses an axis.
    bool ScreenPointToLocalPoint(Vec2 screenPoint, Vec2& local);
    bool ContainsScreenPoint(Vec2 screenPoint);

    // Brings this rectangle and its ancestors up to date with their anchors and the screen.
    void Refresh();
    // Updates this rectangle only, assuming the parent is up to date (the UI's layout walk).
    void ApplyLayout();
    // The canvas that sizes this rectangle from the screen when this is a root canvas' rect.
    Canvas* drivingCanvas() const;

    // The layout walk's ApplyLayout for a rectangle below a root canvas' rect, whose parent was
    // just laid out with the rectangle given (null: the parent is no screen rectangle).
    // Returns rect().
    UiRect ApplyLayoutBelow(const UiRect* parentRect);

    // Screen corners of a rectangle in this transform's local space (lower-left, lower-right,
    // upper-right, upper-left), their bounding box and the vertical scale; kept while neither
    // the rectangle nor the world pose changed.
    struct ScreenQuad {
        Vec2 corners[4];
        Vec2 lo, hi;
        float scale = 1;
    };
    const ScreenQuad& ScreenQuadOf(const UiRect& r) const;

    // The object's screen components as GetComponent finds them (the first one not being
    // destroyed; for the graphic, the first enabled one).
    Canvas* canvas() const;
    Graphic* enabledGraphic() const;
    Slider* slider() const;
    Mask* mask() const;
    UIImage* image() const;
    // The three the layout walk needs, in one pass.
    struct WalkParts {
        Slider* slider = nullptr;
        Graphic* graphic = nullptr;
        Mask* mask = nullptr;
    };
    WalkParts walkParts() const;

private:
    // The object's canvases, graphics, sliders and masks in component order, searched again
    // only when its component list changed.
    enum class PartKind : uint8_t { Canvas, Graphic, Slider, Mask };
    struct Part {
        Component* component;
        PartKind kind;
    };
    const std::vector<Part>& Parts() const;
    Component* FirstPart(PartKind kind) const;
    mutable std::vector<Part> parts_;
    mutable uint32_t partsVersion_ = 0;
    mutable ScreenQuad quad_;
    mutable UiRect quadRect_;
    mutable uint64_t quadStamp_ = 0;

    RectTransform* parentRect() const;
    Vec2 AnchorReference() const;
    void Sync() const;

    Vec2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};
    Vec2 sizeDelta_{100, 100};
    // The anchored position is the truth, unless the plain transform was moved from outside
    // (setPosition, Translate, re-parenting): then it is read back from the local position.
    mutable Vec2 anchoredPosition_{};
    mutable Vec3 written_{};
};

// The transform as a screen rectangle, or null. The exact type is tried first: nearly every
// screen object's transform is exactly a RectTransform, and that needs no hierarchy search.
inline RectTransform* AsRectTransform(Transform* t) {
    if (!t) return nullptr;
    if (typeid(*t) == typeid(RectTransform)) return static_cast<RectTransform*>(t);
    return dynamic_cast<RectTransform*>(t);
}

// Free form of the conversion, as screen-driven code likes to call it.
inline bool ScreenPointToLocalPointInRectangle(RectTransform& rect, Vec2 screenPoint, Vec2& local) {
    return rect.ScreenPointToLocalPoint(screenPoint, local);
}

}  // namespace engine
