// The screen-space drawing the UI hands to the renderer each frame: textured, coloured quads
// and text runs in screen pixels ((0,0) bottom-left), in painter's order. Pure data: the UI
// fills it in its layout step, the renderer draws it after the 3D cameras.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Texture;

struct DrawQuad2D {
    // Corners in screen pixels: bottom-left, bottom-right, top-right, top-left (any rotation).
    Vec2 corners[4];
    Color color = Color::White();
    std::shared_ptr<Texture> texture;  // null: plain colour
    Vec2 uvMin{0, 0}, uvMax{1, 1};
    // Radial/horizontal fill: the share of the quad drawn, 1 = whole.
    float fill = 1;
    int fillMethod = 0;  // 0 horizontal, 1 vertical, 2 radial 360
    // Where the fill starts: horizontal 0 left / 1 right, vertical 0 bottom / 1 top,
    // radial 0 bottom, 1 right, 2 top, 3 left; radial fills run clockwise unless told.
    int fillOrigin = 0;
    bool fillClockwise = true;
    // Clip rectangle (screen pixels, min/max) from masks; inactive when min > max.
    Vec2 clipMin{1, 1}, clipMax{0, 0};
};

struct DrawText2D {
    std::string text;       // UTF-8
    Vec2 rectMin, rectMax;  // screen pixels
    float fontSize = 32;
    Color color = Color::White();
    int alignment = 4;  // 0..8: upper-left, upper-centre, upper-right, middle-..., lower-...
    bool bold = false;
    bool shrinkToFit = false;  // a smaller size when the wrapped text would overflow the rectangle
    Vec2 clipMin{1, 1}, clipMax{0, 0};
};

struct DrawItem2D {
    enum class Kind { Quad, Text } kind = Kind::Quad;
    DrawQuad2D quad;
    DrawText2D text;
};

struct DrawList2D {
    std::vector<DrawItem2D> items;
    void Clear() { items.clear(); }
    void AddQuad(DrawQuad2D q) {
        DrawItem2D i;
        i.kind = DrawItem2D::Kind::Quad;
        i.quad = std::move(q);
        items.push_back(std::move(i));
    }
    void AddText(DrawText2D t) {
        DrawItem2D i;
        i.kind = DrawItem2D::Kind::Text;
        i.text = std::move(t);
        items.push_back(std::move(i));
    }
    // The same, made in place for the caller to fill (no copies of the entry).
    DrawQuad2D& NewQuad() { return items.emplace_back().quad; }
    DrawText2D& NewText() {
        DrawItem2D& i = items.emplace_back();
        i.kind = DrawItem2D::Kind::Text;
        return i.text;
    }
};

}  // namespace engine
