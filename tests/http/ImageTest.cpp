// Image codec: PNG round trip, refusal of broken data with a reason.
#include <gtest/gtest.h>

#include "engine/platform/Image.h"

// Encodes small images to PNG and compares the decoded RGBA bytes with the originals, then gives
// decoder and encoder input they must refuse.
TEST(Image, PngRoundTripKeepsEveryPixelTopRowFirst) {
    engine::Image img{3, 2, {}};
    for (int i = 0; i < 6; ++i)
        img.rgba.insert(img.rgba.end(), {uint8_t(i * 40), uint8_t(255 - i), 7, uint8_t(100 + i)});
    const std::string png = engine::EncodePng(img);
    ASSERT_EQ(png.substr(1, 3), "PNG");
    auto back = engine::DecodeImage(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 2);
    EXPECT_EQ(back->rgba, img.rgba);
}

TEST(Image, BrokenDataGivesNoImageAndAReason) {
    engine::Image img{2, 2, std::vector<uint8_t>(16, 9)};
    std::string png = engine::EncodePng(img);
    for (const std::string& bytes : {std::string(), std::string("hello"), png.substr(0, png.size() / 2)}) {
        std::string why;
        EXPECT_FALSE(engine::DecodeImage(bytes, &why));
        EXPECT_FALSE(why.empty());
    }
    // A 2 by 2 image needs 2 * 2 * 4 = 16 bytes, so 15 is one short. The encoder signals refusal
    // by an empty string, for a default-constructed image too.
    EXPECT_EQ(engine::EncodePng(engine::Image{2, 2, std::vector<uint8_t>(15)}), "");
    EXPECT_EQ(engine::EncodePng(engine::Image{}), "");
}
