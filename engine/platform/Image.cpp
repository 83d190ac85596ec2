// Image decoding and PNG encoding over libstb (its implementations live in the shared library,
// so nothing here defines STB_*_IMPLEMENTATION).
#include "engine/platform/Image.h"

#include <climits>
#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>

namespace engine {

// Converts between encoded picture bytes and RGBA pixels through stb, copying the result into
// memory owned by the returned value and reporting bad input through the return value.
std::optional<Image> DecodeImage(std::string_view bytes, std::string* error) {
    // stb takes the length as an int, so a larger size must be refused before the cast.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) {
        if (error) *error = bytes.empty() ? "empty image data" : "image data too large";
        return std::nullopt;
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) {
        if (error) {
            const char* reason = stbi_failure_reason();
            *error = std::string("cannot decode image: ") + (reason ? reason : "unknown format");
        }
        return std::nullopt;
    }
    Image image;
    image.width = w;
    image.height = h;
    // The final 4 passed to stb forces four channels whatever the source has, so a 2 by 2 picture
    // gives 16 bytes.
    image.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(pixels);
    return image;
}

std::string EncodePng(const Image& image) {
    // The encoder reads width * height * 4 bytes without knowing the vector's length, so a shorter
    // one would be read past its end.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        return {};
    std::string out;
    auto sink = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    if (!stbi_write_png_to_func(sink, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4))
        return {};
    return out;
}

}  // namespace engine
