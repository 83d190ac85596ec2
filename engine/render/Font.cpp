// Font baking and text layout on stb_truetype (implementations come from Debian's libstb).
// The atlas is baked at one em size and scaled; small text is sampled with bilinear filtering.
#include "engine/render/Font.h"

#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/platform/Logger.h"

namespace engine {
namespace {

// Bakes the glyphs of a regular and an optional bold face into one shared atlas texture, then
// turns UTF-8 text into positioned, textured quads. Text is decoded, wrapped into lines and placed
// glyph by glyph; Measure, FittedSize and Layout share Wrap, so measured and drawn lines break
// alike. Two units are in play: a face's vertical metrics are for an em of 1 and are multiplied by
// the font size, while packed glyph data is in pixels at kBakeEm and is multiplied by fontSize /
// kBakeEm.
constexpr float kBakeEm = 48;
constexpr int kAtlasW = 2048, kAtlasH = 1024;
struct CodeRange {
    int first, count;
};
// Each entry is a first code point and a count, so {32, 95} covers 32 to 126. Face::chars runs
// parallel to this table by index. The range holding '?' must stay, because Glyph falls back to
// it.
constexpr CodeRange kRanges[] = {{32, 95},    {160, 224},  {0x2013, 2}, {0x2018, 8}, {0x2026, 1}, {0x20AC, 1},
                                 {0x2190, 4}, {0x2605, 2}, {0x2713, 1}, {0x2715, 1}, {0xFFFD, 1}};

bool ReadAll(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // An empty file counts as a failure, so the font parser is not handed an empty buffer.
    return !out.empty();
}

}  // namespace

// info keeps a pointer into ttf, so those bytes must stay in place, unresized, as long as the face
// is used.
struct Font::Face {
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
    std::vector<std::vector<stbtt_packedchar>> chars;  // per range
    float ascent = 0, descent = 0, lineGap = 0;        // at an em of 1 pixel
    // Gives a character's slot in the baked data: 'A' (65) is entry 33 of the first range. A slot
    // exists even if the font lacks the character, which is why Covers also asks for the glyph
    // index.
    const stbtt_packedchar* Find(char32_t c) const {
        for (size_t r = 0; r < std::size(kRanges); ++r) {
            int i = static_cast<int>(c) - kRanges[r].first;
            if (i >= 0 && i < kRanges[r].count) return &chars[r][i];
        }
        return nullptr;
    }
    bool Covers(char32_t c) const { return Find(c) && stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0; }
    const stbtt_packedchar* Glyph(char32_t c) const {
        if (auto* g = Find(c)) return g;
        return Find(U'?');
    }
};

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Handles stray continuation bytes, invalid lead bytes and sequences cut off by the end of
        // the text. Only one byte is skipped, so valid characters after the bad byte are still
        // read.
        if (extra < 0 || i + extra >= n) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further bytes.
        // For C3 A9 this gives 3, and the loop makes it (3 << 6) | 0x29 = 0xE9.
        char32_t cp = c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point each length may encode; anything lower is an overlong form, such
        // as C0 80 for zero.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

std::unique_ptr<Font> Font::Load(Logger& log, const std::string& regular, const std::string& bold) {
    std::unique_ptr<Font> font(new Font());
    auto loadFace = [&](const std::string& path) -> std::unique_ptr<Face> {
        auto face = std::make_unique<Face>();
        if (!ReadAll(path, face->ttf)) return nullptr;
        if (!stbtt_InitFont(&face->info, face->ttf.data(), stbtt_GetFontOffsetForIndex(face->ttf.data(), 0)))
            return nullptr;
        int a, d, g;
        stbtt_GetFontVMetrics(&face->info, &a, &d, &g);
        float s = stbtt_ScaleForMappingEmToPixels(&face->info, 1);
        face->ascent = a * s;
        face->descent = d * s;
        face->lineGap = g * s;
        return face;
    };
    font->regular_ = loadFace(regular);
    if (!font->regular_) {
        log.Error("Font: cannot read the font file " + regular);
        return nullptr;
    }
    // The bold face may be null: bold text then uses the regular one.
    font->bold_ = loadFace(bold);

    std::vector<unsigned char> pixels(size_t(kAtlasW) * kAtlasH, 0);
    stbtt_pack_context pc;
    // The padding of one pixel keeps bilinear sampling from picking up a neighbouring glyph.
    if (!stbtt_PackBegin(&pc, pixels.data(), kAtlasW, kAtlasH, 0, 1, nullptr)) {
        log.Error("Font: cannot start the glyph atlas");
        return nullptr;
    }
    for (Face* face : {font->regular_.get(), font->bold_.get()}) {
        if (!face) continue;
        std::vector<stbtt_pack_range> ranges;
        face->chars.resize(std::size(kRanges));
        for (size_t r = 0; r < std::size(kRanges); ++r) {
            face->chars[r].resize(kRanges[r].count);
            stbtt_pack_range pr{};
            // The macro makes the size mean the em and not the ascent-to-descent height, which
            // matches the em-based scaling used for metrics and layout.
            pr.font_size = STBTT_POINT_SIZE(kBakeEm);
            pr.first_unicode_codepoint_in_range = kRanges[r].first;
            pr.num_chars = kRanges[r].count;
            // The packer writes through this pointer later, so the vector must not be resized
            // before PackFontRanges has run.
            pr.chardata_for_range = face->chars[r].data();
            ranges.push_back(pr);
        }
        // A glyph that did not fit keeps an empty rectangle, and Layout emits no quad for it.
        if (!stbtt_PackFontRanges(&pc, face->ttf.data(), 0, ranges.data(), static_cast<int>(ranges.size())))
            log.Warning("Font: some glyphs did not fit the atlas");
    }
    stbtt_PackEnd(&pc);
    if (!font->bold_) font->bold_.reset();

    Image img;
    img.width = kAtlasW;
    img.height = kAtlasH;
    img.rgba.resize(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        img.rgba[i * 4 + 0] = img.rgba[i * 4 + 1] = img.rgba[i * 4 + 2] = 255;
        img.rgba[i * 4 + 3] = pixels[i];
    }
    font->atlas_ = std::make_shared<Texture>(std::move(img));
    font->atlas_->setWrap(TextureWrap::Clamp);
    font->atlas_->setName("font atlas");
    return font;
}

Font::~Font() = default;

bool Font::Covers(char32_t c) const {
    if (c == U'\n') return true;
    return regular_->Covers(c) && (!bold_ || bold_->Covers(c));
}

std::u32string Font::Missing(std::string_view utf8) const {
    std::u32string missing;
    for (char32_t c : DecodeUtf8(utf8))
        if (!Covers(c) && missing.find(c) == std::u32string::npos) missing.push_back(c);
    return missing;
}

float Font::LineHeight(float fontSize) const {
    // Descent is negative below the baseline, so subtracting it adds height: 0.9, -0.2 and a gap
    // of 0.1 at size 32 give 38.4. The regular face also serves bold text.
    return (regular_->ascent - regular_->descent + regular_->lineGap) * fontSize;
}

float Font::Advance(const Face& face, char32_t c, float scale) const {
    auto* g = face.Glyph(c);
    return g ? g->xadvance * scale : 0;
}

// Breaks greedily at spaces and at newlines; a wrapWidth of 0 turns wrapping off. A word wider
// than the limit is not split, so a line can exceed it. Empty text still yields one empty line.
std::vector<Font::Line> Font::Wrap(const std::u32string& text, const Face& face, float scale, float wrapWidth) const {
    std::vector<Line> lines;
    std::u32string cur;
    float curW = 0;
    size_t i = 0;
    auto flush = [&] {
        // Trailing spaces are dropped so that they do not shift centred or right-aligned lines.
        while (!cur.empty() && cur.back() == U' ') {
            curW -= Advance(face, U' ', scale);
            cur.pop_back();
        }
        lines.push_back({cur, std::max(0.0f, curW)});
        cur.clear();
        curW = 0;
    };
    while (i <= text.size()) {
        if (i == text.size()) {
            flush();
            break;
        }
        char32_t c = text[i];
        if (c == U'\n') {
            flush();
            ++i;
            continue;
        }
        if (c == U'\r') {
            ++i;
            continue;
        }
        // One word with the spaces before it.
        size_t j = i;
        std::u32string word;
        float w = 0;
        while (j < text.size() && text[j] == U' ') {
            word.push_back(U' ');
            w += Advance(face, U' ', scale);
            ++j;
        }
        while (j < text.size() && text[j] != U' ' && text[j] != U'\n') {
            word.push_back(text[j]);
            w += Advance(face, text[j], scale);
            ++j;
        }
        // The first word on a line is kept even if too wide, which avoids an empty line before it.
        // With a limit of 100, 70 used and a word of 35 including a 5 wide space, the line is
        // flushed and the word starts the next one at width 30.
        if (wrapWidth > 0 && !cur.empty() && curW + w > wrapWidth + 0.01f) {
            flush();
            size_t k = 0;
            while (k < word.size() && word[k] == U' ') {
                w -= Advance(face, U' ', scale);
                ++k;
            }
            word.erase(0, k);
        }
        cur += word;
        curW += w;
        i = j;
    }
    return lines;
}

Vec2 Font::Measure(std::string_view utf8, float fontSize, bool bold, float wrapWidth) const {
    const Face& face = bold && bold_ ? *bold_ : *regular_;
    auto lines = Wrap(DecodeUtf8(utf8), face, fontSize / kBakeEm, wrapWidth);
    float w = 0;
    for (auto& l : lines) w = std::max(w, l.width);
    return {w, LineHeight(fontSize) * static_cast<float>(lines.size())};
}

float Font::FittedSize(const DrawText2D& t) const {
    const float rectW = t.rectMax.x - t.rectMin.x, rectH = t.rectMax.y - t.rectMin.y;
    if (!t.shrinkToFit || t.text.empty() || t.fontSize <= 0 || rectW <= 0 || rectH <= 0) return t.fontSize;
    const Face& face = t.bold && bold_ ? *bold_ : *regular_;
    const std::u32string text = DecodeUtf8(t.text);
    float size = t.fontSize;
    // Wraps afresh at each size, 8% smaller every time: 32, 29.44, 27.08 and so on, at most eleven
    // tries. Widths are checked too, since Wrap leaves long words whole. If nothing fits, the
    // floor of 40% is returned and the text may overflow.
    for (; size > t.fontSize * 0.4f; size *= 0.92f) {
        auto lines = Wrap(text, face, size / kBakeEm, rectW);
        bool fits = LineHeight(size) * static_cast<float>(lines.size()) <= rectH;
        for (const Line& l : lines) fits = fits && l.width <= rectW;
        if (fits) return size;
    }
    return t.fontSize * 0.4f;
}

std::vector<GlyphQuad> Font::Layout(const DrawText2D& t) const {
    std::vector<GlyphQuad> out;
    if (t.text.empty() || t.fontSize <= 0) return out;
    const Face& face = t.bold && bold_ ? *bold_ : *regular_;
    const float fontSize = FittedSize(t);
    float scale = fontSize / kBakeEm;
    float rectW = t.rectMax.x - t.rectMin.x;
    auto lines = Wrap(DecodeUtf8(t.text), face, scale, rectW > 0 ? rectW : 0);
    float lineH = LineHeight(fontSize);
    float total = lineH * static_cast<float>(lines.size());
    // Column and row of the 3x3 alignment grid: 5 gives h = 2 (right) and v = 1 (middle).
    int h = std::clamp(t.alignment, 0, 8) % 3, v = std::clamp(t.alignment, 0, 8) / 3;
    // The upper edge of the text block, with y upwards: 40 of text centred in 0..100 starts at 70
    // and ends at 30.
    float top = v == 0 ? t.rectMax.y : v == 1 ? (t.rectMin.y + t.rectMax.y + total) / 2 : t.rectMin.y + total;
    float ascent = face.ascent * fontSize;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        float baseline = std::round(top - ascent - lineH * static_cast<float>(li));
        float x = h == 0   ? t.rectMin.x
                  : h == 1 ? (t.rectMin.x + t.rectMax.x - line.width) / 2
                           : t.rectMax.x - line.width;
        x = std::round(x);
        for (char32_t c : line.text) {
            auto* g = face.Glyph(c);
            if (!g) continue;
            if (g->x1 > g->x0 && g->y1 > g->y0) {
                GlyphQuad q;
                // Packed offsets run downwards from the baseline, so they are subtracted and yoff2
                // gives the bottom edge: offsets -30 and 2 at scale 1 on baseline 100 span 98 to
                // 130.
                q.min = {x + g->xoff * scale, baseline - g->yoff2 * scale};
                q.max = {x + g->xoff2 * scale, baseline - g->yoff * scale};
                // Atlas rows count from the top while v counts from the bottom, so y1 = 256 of
                // 1024 becomes v = 0.75.
                q.uvMin = {g->x0 / float(kAtlasW), 1 - g->y1 / float(kAtlasH)};
                q.uvMax = {g->x1 / float(kAtlasW), 1 - g->y0 / float(kAtlasH)};
                out.push_back(q);
            }
            x += g->xadvance * scale;
        }
    }
    return out;
}

}  // namespace engine
