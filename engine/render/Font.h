// Text for the screen UI: a TrueType font (regular and bold faces) baked once into an alpha
// atlas with stb_truetype, UTF-8 decoding, measuring, word wrapping and the nine alignments.
// Covers Latin, Latin-1 and Latin Extended-A (Turkish ğüşıöçİ), arrows, stars, a tick and a
// cross; other characters show as '?'.
// No kerning, no right-to-left scripts, no rich text.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/DrawList2D.h"
#include "engine/render/Texture.h"

namespace engine {

class Logger;

// Code points of UTF-8 text; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

struct GlyphQuad {
    Vec2 min, max;      // screen pixels
    Vec2 uvMin, uvMax;  // in the atlas
};

class Font {
public:
    static constexpr const char* kDefaultRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kDefaultBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

    // Null with a log line when the regular face cannot be read; a missing bold face falls
    // back to the regular one.
    static std::unique_ptr<Font> Load(Logger& log, const std::string& regular = kDefaultRegular,
                                      const std::string& bold = kDefaultBold);
    ~Font();

    // Whether the regular face draws this character itself (not as '?'); the bold face, when
    // loaded, must too.
    bool Covers(char32_t c) const;
    // The characters of a text that would show as '?' (none for text the game may draw).
    std::u32string Missing(std::string_view utf8) const;

    float LineHeight(float fontSize) const;
    // Width and height of the text laid out with wrapping at wrapWidth (0: no wrapping).
    Vec2 Measure(std::string_view utf8, float fontSize, bool bold = false, float wrapWidth = 0) const;
    // The size a text is drawn at: its own, or for shrinkToFit the largest size down to 40 % of
    // it at which the wrapped lines fit the rectangle.
    float FittedSize(const DrawText2D& text) const;
    // Glyph rectangles for a text run inside its rectangle, wrapped and aligned.
    std::vector<GlyphQuad> Layout(const DrawText2D& text) const;

    // White pixels with the glyph coverage in alpha.
    const std::shared_ptr<Texture>& atlas() const { return atlas_; }

private:
    Font() = default;
    struct Face;
    struct Line {
        std::u32string text;
        float width;
    };
    std::vector<Line> Wrap(const std::u32string& text, const Face& face, float scale, float wrapWidth) const;
    float Advance(const Face& face, char32_t c, float scale) const;

    std::unique_ptr<Face> regular_, bold_;
    std::shared_ptr<Texture> atlas_;
};

}  // namespace engine
