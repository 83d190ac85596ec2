// What a canvas draws: graphics (images, raw images, text) with a colour and a flag saying
// whether they catch the pointer, and masks that clip their children to their rectangle.
// Limits: text is laid out by the renderer inside the rectangle's screen box (no rotation);
// images have no nine-slicing or aspect preservation; masks clip to a screen-aligned box.
#pragma once
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/render/DrawList2D.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// Where and how a graphic is drawn this frame (screen pixels).
struct GraphicPlacement {
    Vec2 corners[4];  // lower-left, lower-right, upper-right, upper-left
    UiRect box;       // their bounding box
    float scale = 1;  // local units to pixels (the canvas scale times any local scale)
    Vec2 clipMin{1, 1}, clipMax{0, 0};
};

class Graphic : public Component {
public:
    void Fields(FieldVisitor& v) override;

    Color color = Color::White();
    bool raycastTarget = true;

    RectTransform* rectTransform() const { return AsRectTransform(&transform()); }
    virtual void Draw(DrawList2D& out, const GraphicPlacement& at) const = 0;
};

enum class ImageType { Simple = 0, Filled = 1 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 2 };

// The UI image (scene type "Image"; the C++ name avoids the platform's pixel Image).
class UIImage : public Graphic {
public:
    static constexpr const char* kTypeName = "Image";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;
    void Draw(DrawList2D& out, const GraphicPlacement& at) const override;

    std::shared_ptr<Sprite> sprite;  // none: a plain colour
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;  // share shown when Filled, 0..1
};

class RawImage : public Graphic {
public:
    static constexpr const char* kTypeName = "RawImage";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;
    void Draw(DrawList2D& out, const GraphicPlacement& at) const override;

    std::shared_ptr<Texture> texture;
    Vec2 uvPosition{0, 0};  // the shown part of the texture, in texture coordinates
    Vec2 uvSize{1, 1};
};

enum class TextAlignment {
    UpperLeft = 0,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Graphic {
public:
    static constexpr const char* kTypeName = "Text";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;
    void Draw(DrawList2D& out, const GraphicPlacement& at) const override;

    std::string text;     // UTF-8
    float fontSize = 14;  // reference units
    TextAlignment alignment = TextAlignment::UpperLeft;
    bool bold = false;
    bool shrinkToFit = false;  // drawn smaller (down to 40 %) rather than overflowing its rectangle
    // Drawn first, a little down and right, when its alpha is above 0: keeps light text readable
    // on light ground and dark text on dark (a HUD over any level theme).
    Color shadowColor{0, 0, 0, 0};
};

// Clips the drawing and the pointer hits of its object's descendants to its rectangle.
class Mask : public Component {
public:
    static constexpr const char* kTypeName = "Mask";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override { v("showMaskGraphic", showMaskGraphic); }

    bool showMaskGraphic = true;
};

}  // namespace engine
