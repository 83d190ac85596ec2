// Decoded images as tightly packed RGBA8, rows from the top; PNG/JPEG decoding and PNG encoding
// through stb. No colour management, no animation frames (a GIF gives its first frame).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, first row is the top row
};

// Decodes PNG, JPEG (and the other formats stb reads) into RGBA8. nullopt for anything that is
// not a decodable image; *error, when given, receives the decoder's reason.
std::optional<Image> DecodeImage(std::string_view bytes, std::string* error = nullptr);

// PNG bytes of the image; empty when the image is empty or inconsistent (size vs. rgba length).
std::string EncodePng(const Image& image);

}  // namespace engine
