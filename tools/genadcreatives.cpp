// Writes the ad server's test creatives (server/data/ads/creatives/*.png): one picture per
// advert format with a large "Test Ad" label, drawn with the engine's font. Run from the
// repository root; the output is committed, so the build does not need to run it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/platform/Logger.h"
#include "engine/render/Font.h"
#include "engine/render/Texture.h"

namespace {

using engine::Color;
using engine::Image;

// Paints four advert pictures into RGBA buffers and saves them as PNG files. Blank makes an opaque
// canvas, Fill lays a vertical gradient over it, and Box and Write then draw on top, in that
// order, because text is blended with the pixels already there. FullScreen applies this sequence
// to the three tall formats, while main composes the wide banner itself. Image rows count from the
// top, but the font layout counts upwards, so Write converts between the two.
void Fill(Image& img, Color top, Color bottom) {
    for (int y = 0; y < img.height; ++y) {
        float t = img.height > 1 ? static_cast<float>(y) / (img.height - 1) : 0;
        Color c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t, 1};
        for (int x = 0; x < img.width; ++x) {
            uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
            p[0] = static_cast<uint8_t>(c.r * 255);
            p[1] = static_cast<uint8_t>(c.g * 255);
            p[2] = static_cast<uint8_t>(c.b * 255);
            p[3] = 255;
        }
    }
}

// Rectangle in image pixels, y counted from the top.
void Box(Image& img, int x0, int y0, int x1, int y1, Color c) {
    // The far edges x1 and y1 are excluded, and parts outside the image are clipped. Alpha is left
    // alone, since the canvas is already opaque.
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) {
            uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
            p[0] = static_cast<uint8_t>(c.r * 255);
            p[1] = static_cast<uint8_t>(c.g * 255);
            p[2] = static_cast<uint8_t>(c.b * 255);
        }
}

// Text centred in a box given with y from the top, blended by the atlas coverage.
void Write(Image& img, const engine::Font& font, const std::string& text, float size, int top, int bottom, Color c,
           bool bold, int left = 0, int right = -1) {
    engine::DrawText2D t;
    t.text = text;
    t.fontSize = size;
    t.bold = bold;
    t.alignment = 4;
    // Flips the box for the layout: in an image 960 high, top 300 and bottom 400 become the range
    // 560 to 660.
    t.rectMin = {static_cast<float>(left), static_cast<float>(img.height - bottom)};
    // A negative right edge stands for the full image width.
    t.rectMax = {static_cast<float>(right < 0 ? img.width : right), static_cast<float>(img.height - top)};
    const engine::Texture& atlas = *font.atlas();
    for (const engine::GlyphQuad& q : font.Layout(t)) {
        // Rounding outwards visits each pixel that the glyph touches, even partly.
        const int x0 = static_cast<int>(std::floor(q.min.x)), x1 = static_cast<int>(std::ceil(q.max.x));
        const int y0 = static_cast<int>(std::floor(q.min.y)), y1 = static_cast<int>(std::ceil(q.max.y));
        for (int sy = y0; sy < y1; ++sy)
            for (int sx = x0; sx < x1; ++sx) {
                // Maps the pixel's centre to the atlas. After the outward rounding a centre can
                // lie just outside the quad: with a left edge at 10.7, pixel 10 has its centre at
                // 10.5. The clamp below keeps such a lookup inside the atlas.
                float u = q.uvMin.x + (q.uvMax.x - q.uvMin.x) * ((sx + 0.5f - q.min.x) / (q.max.x - q.min.x));
                float v = q.uvMin.y + (q.uvMax.y - q.uvMin.y) * ((sy + 0.5f - q.min.y) / (q.max.y - q.min.y));
                int ax = std::clamp(static_cast<int>(u * atlas.width()), 0, atlas.width() - 1);
                int ay = std::clamp(static_cast<int>(v * atlas.height()), 0, atlas.height() - 1);
                float a = atlas.GetPixel(ax, ay).a;
                // Layout row 0 is the lowest, so it lands in the image's last row.
                int row = img.height - 1 - sy;
                // Layout does not have to stay inside the picture; pixels beyond it are skipped
                // here, before the index is formed.
                if (a <= 0 || sx < 0 || sx >= img.width || row < 0 || row >= img.height) continue;
                uint8_t* p = &img.rgba[(static_cast<size_t>(row) * img.width + sx) * 4];
                // Moves from the old value towards the text colour by the coverage: from 0 towards
                // 255 at 0.5 gives 127.
                p[0] = static_cast<uint8_t>(p[0] + (c.r * 255 - p[0]) * a);
                p[1] = static_cast<uint8_t>(p[1] + (c.g * 255 - p[1]) * a);
                p[2] = static_cast<uint8_t>(p[2] + (c.b * 255 - p[2]) * a);
            }
    }
}

Image Blank(int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(static_cast<size_t>(w) * h * 4, 255);
    return img;
}

Image FullScreen(const engine::Font& font, const std::string& title, const std::string& hint, Color top, Color bottom) {
    // The fixed coordinates below fit this size. Each label gets the same vertical range as the
    // box behind it, so it sits in the middle of that box.
    Image img = Blank(540, 960);
    Fill(img, top, bottom);
    const Color yellow{1.0f, 0.85f, 0.1f, 1}, ink{0.1f, 0.1f, 0.12f, 1}, white{1, 1, 1, 1};
    Box(img, 120, 300, 420, 400, yellow);
    Write(img, font, "Test Ad", 64, 300, 400, ink, true);
    Write(img, font, title, 44, 440, 500, white, true);
    Write(img, font, hint, 26, 520, 560, white, false);
    Box(img, 150, 760, 390, 830, white);
    Write(img, font, "Learn more", 32, 760, 830, ink, true);
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = argc > 1 ? argv[1] : "server/data/ads/creatives";
    engine::Logger log;
    auto font = engine::Font::Load(log);
    if (!font) {
        std::fprintf(stderr, "genadcreatives: no font\n");
        return 1;
    }
    std::filesystem::create_directories(out);
    Image banner = Blank(720, 112);
    Fill(banner, {0.1f, 0.45f, 0.9f, 1}, {0.05f, 0.25f, 0.6f, 1});
    Box(banner, 16, 20, 216, 92, {1.0f, 0.85f, 0.1f, 1});
    // The label is limited to the yellow box, columns 16 to 216, and the next text starts at 216,
    // so the two areas do not overlap.
    Write(banner, *font, "Test Ad", 40, 20, 92, {0.1f, 0.1f, 0.12f, 1}, true, 16, 216);
    Write(banner, *font, "Banner - tap to visit", 30, 0, 112, {1, 1, 1, 1}, false, 216, 720);
    bool ok = engine::SavePng(banner, out + "/banner.png", &log);
    // &= does not short-circuit, so the remaining pictures are still written after a failure, and
    // the exit code reports it.
    ok &= engine::SavePng(FullScreen(*font, "App open", "Welcome back", {0.1f, 0.6f, 0.4f, 1}, {0.0f, 0.3f, 0.2f, 1}),
                          out + "/appOpen.png", &log);
    ok &= engine::SavePng(FullScreen(*font, "Interstitial", "Close it when the button appears", {0.55f, 0.2f, 0.7f, 1},
                                     {0.25f, 0.05f, 0.4f, 1}),
                          out + "/interstitial.png", &log);
    ok &= engine::SavePng(
        FullScreen(*font, "Rewarded", "Watch to the end for the reward", {0.9f, 0.45f, 0.1f, 1}, {0.6f, 0.2f, 0.0f, 1}),
        out + "/rewarded.png", &log);
    return ok ? 0 : 1;
}
