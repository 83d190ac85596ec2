// A screen-overlay canvas: the root of a tree of screen rectangles, sized from the screen and
// scaled from a reference resolution (the scale is blended in log space between matching the
// width and matching the height). Root canvases draw by sorting order, then creation.
// Limits: a canvas inside another canvas is only a plain rectangle of the outer one.
#pragma once
#include <cstdint>

#include "engine/core/Component.h"

namespace engine {

class Canvas : public Component {
public:
    static constexpr const char* kTypeName = "Canvas";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

    int sortingOrder = 0;
    // A canvas below another one is drawn with its parent's layer unless this is set: then it is
    // its own layer at its sortingOrder (a result panel above everything else of a scene).
    bool overrideSorting = false;
    // Zero: a constant scale of scaleFactor. Otherwise the scale follows the screen size.
    Vec2 referenceResolution{0, 0};
    float matchWidthOrHeight = 0;  // 0 matches the width, 1 the height
    float scaleFactor = 1;

    // Reference units to screen pixels at that screen size.
    float ScaleFor(int screenWidth, int screenHeight) const;
    float currentScale() const;
    uint64_t creationOrder() const { return creationOrder_; }

private:
    uint64_t creationOrder_ = 0;
};

}  // namespace engine
