// Scene fields of the graphics and their entries in the screen draw list.
#include "engine/ui/Graphic.h"

#include "engine/core/World.h"

namespace engine {

namespace {
// Copies the graphics' fields and their placement for the frame into draw list entries. Quad fills
// in the corners, colour and clip box that both image kinds share, then their Draw methods add
// texture, texture coordinates and fill. Text gets its own kind of entry, with a screen box in
// place of corners.
DrawQuad2D& Quad(DrawList2D& out, const GraphicPlacement& at, Color color) {
    DrawQuad2D& q = out.NewQuad();
    for (int i = 0; i < 4; ++i) q.corners[i] = at.corners[i];
    q.color = color;
    q.clipMin = at.clipMin;
    q.clipMax = at.clipMax;
    return q;
}
}  // namespace

void Graphic::Fields(FieldVisitor& v) {
    v("color", color);
    v("raycastTarget", raycastTarget);
}

void UIImage::Fields(FieldVisitor& v) {
    Graphic::Fields(v);
    v("sprite", sprite);
    v("type", type);
    v("fillMethod", fillMethod);
    v("fillAmount", fillAmount);
}

void UIImage::Draw(DrawList2D& out, const GraphicPlacement& at) const {
    const bool filled = type == ImageType::Filled;
    // Tested before an entry is made, so an empty fill adds nothing to the list.
    if (filled && Clamp01(fillAmount) <= 0) return;
    DrawQuad2D& q = Quad(out, at, color);
    if (sprite && sprite->texture()) {
        const Texture& t = *sprite->texture();
        q.texture = sprite->texture();
        // Guards the divisions below; when a size is zero the quad keeps the texture coordinates
        // it came with.
        if (t.width() > 0 && t.height() > 0 && sprite->rectSize().x > 0 && sprite->rectSize().y > 0) {
            Vec2 texSize{static_cast<float>(t.width()), static_cast<float>(t.height())};
            // Pixels become shares of the texture: a sprite at x 64, 32 wide, in a texture 256
            // wide runs from 0.25 to 0.375.
            q.uvMin = {sprite->rectMin().x / texSize.x, sprite->rectMin().y / texSize.y};
            q.uvMax = {(sprite->rectMin().x + sprite->rectSize().x) / texSize.x,
                       (sprite->rectMin().y + sprite->rectSize().y) / texSize.y};
        }
    }
    if (filled) {
        // fillAmount is a plain public field, so 1.5 can arrive here and is drawn as 1.
        q.fill = Clamp01(fillAmount);
        q.fillMethod = static_cast<int>(fillMethod);
    }
}

void RawImage::Fields(FieldVisitor& v) {
    Graphic::Fields(v);
    v("texture", texture);
    v("uvPosition", uvPosition);
    v("uvSize", uvSize);
}

void RawImage::Draw(DrawList2D& out, const GraphicPlacement& at) const {
    DrawQuad2D& q = Quad(out, at, color);
    q.texture = texture;
    q.uvMin = uvPosition;
    q.uvMax = uvPosition + uvSize;
}

void Text::Fields(FieldVisitor& v) {
    Graphic::Fields(v);
    v("text", text);
    v("fontSize", fontSize);
    v("alignment", alignment);
    v("bold", bold);
}

void Text::Draw(DrawList2D& out, const GraphicPlacement& at) const {
    if (text.empty()) return;
    DrawText2D& t = out.NewText();
    t.text = text;
    t.rectMin = at.box.min();
    t.rectMax = at.box.max();
    // Local units to pixels: size 14 at scale 2 gives 28.
    t.fontSize = fontSize * at.scale;
    t.color = color;
    t.alignment = static_cast<int>(alignment);
    t.bold = bold;
    t.clipMin = at.clipMin;
    t.clipMax = at.clipMax;
}

}  // namespace engine
