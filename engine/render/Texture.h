// Textures: RGBA8 pixels kept on the CPU and uploaded to the GPU lazily by the renderer, and
// render textures that cameras draw into. No mipmaps, no compressed formats; texture
// coordinates have (0, 0) at the image's bottom-left, whatever the row order of the pixels.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/platform/Image.h"

namespace engine {

class World;
class Logger;

enum class TextureFilter { Bilinear, Point };
enum class TextureWrap { Repeat, Clamp };

class Texture : public Asset {
public:
    static constexpr const char* kAssetType = "Texture";
    const char* AssetType() const override { return kAssetType; }

    Texture() = default;
    explicit Texture(Image image);
    // A texture of one colour.
    Texture(int width, int height, Color fill);

    int width() const { return width_; }
    int height() const { return height_; }
    // CPU pixels, first row on top. Empty for a render texture nobody wrote from the CPU.
    const Image& image() const { return image_; }
    // Replaces the pixels (and the size); the GPU copy follows at the next draw.
    void SetImage(Image image);
    // Decodes PNG/JPEG bytes into this texture; false (pixels unchanged) when they do not decode.
    bool LoadImage(std::string_view bytes, std::string* error = nullptr);
    // Pixel at (x, y) with y counted from the bottom, as texture coordinates run.
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color c);

    TextureFilter filter() const { return filter_; }
    void setFilter(TextureFilter f) {
        filter_ = f;
        ++samplerVersion_;
    }
    TextureWrap wrap() const { return wrap_; }
    void setWrap(TextureWrap w) {
        wrap_ = w;
        ++samplerVersion_;
    }

    virtual bool isRenderTarget() const { return false; }
    // Changes whenever the CPU pixels change; the renderer re-uploads when it differs.
    uint64_t version() const { return version_; }
    uint64_t samplerVersion() const { return samplerVersion_; }

    // Loads game/textures/<name>.png (or .jpg) once per World; null with a log line when missing.
    static std::shared_ptr<Texture> Load(World& world, const std::string& name);

protected:
    void Bump() { ++version_; }
    Image image_;
    int width_ = 0;
    int height_ = 0;

private:
    TextureFilter filter_ = TextureFilter::Bilinear;
    TextureWrap wrap_ = TextureWrap::Repeat;
    uint64_t version_ = 1;
    uint64_t samplerVersion_ = 1;
};

// A texture a camera renders into (8-bit RGBA colour with a depth-stencil buffer). CPU pixels
// set with SetImage (a video frame) replace the GPU contents at the next draw.
class RenderTexture : public Texture {
public:
    static constexpr const char* kAssetType = "RenderTexture";
    const char* AssetType() const override { return kAssetType; }

    RenderTexture(int width, int height, int depthBits = 24);
    bool isRenderTarget() const override { return true; }
    int depthBits() const { return depthBits_; }
    // Discards the contents: the next use starts from transparent black.
    void Release();
    // Changes the size; the contents are discarded.
    void Resize(int width, int height);

    // Named render textures from game/rendertextures/<name>.json ({"width": .., "height": ..}),
    // 512x512 when there is no such file; one per World and name.
    static std::shared_ptr<RenderTexture> Load(World& world, const std::string& name);

private:
    int depthBits_ = 24;
};

// Writes an image as a PNG file at a plain file-system path; false with a log line on failure.
bool SavePng(const Image& image, const std::string& path, Logger* log = nullptr);

}  // namespace engine
