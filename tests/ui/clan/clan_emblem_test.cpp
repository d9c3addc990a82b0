#include "ui/clan/clan_emblem.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/image_io.hpp"
#include "support_ui/imgui_harness.hpp"

namespace tidebell::ui {
namespace {

std::vector<std::uint8_t> png_of(int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 200;
        rgba[i + 3] = 255;
    }
    return encode_png(rgba, width, height);
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(ResolveEmblemUrl, AbsoluteAddressesAndServicePaths) {
    struct Case {
        const char* text;
        const char* base;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"  https://cdn.example/e/1.png \t", "", "https://cdn.example/e/1.png"},
        {"http://a", "", "http://a"},
        // Any text of more than 6 characters starting with "http://" counts, the bare scheme too;
        // the scheme is compared case-sensitively.
        {"http://", "", "http://"},
        {"HTTPS://cdn.example/e.png", "", std::nullopt},
        {"ftp://cdn.example/e.png", "", std::nullopt},
        {"/emblems/42.png", "http://127.0.0.1:8080/", "http://127.0.0.1:8080/emblems/42.png"},
        {"/emblems/42.png", "http://127.0.0.1:8080///", "http://127.0.0.1:8080/emblems/42.png"},
        {"//emblems/42.png", "http://h", "http://h//emblems/42.png"},
        {"/emblems/42.png", "", std::nullopt},
        {"/emblems/42.png", "///", std::nullopt},
        {"emblems/42.png", "http://h", std::nullopt},
        {"   ", "http://h", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " on " + c.base);
        EXPECT_EQ(resolve_emblem_url(c.text, c.base), c.address);
    }
}

TEST(DecodeEmblemImage, OnlyPngOrJpegWithinTheSizeLimit) {
    const auto image = decode_emblem_image(png_of(3, 2));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    ASSERT_EQ(image->rgba.size(), 24u);
    EXPECT_EQ(image->rgba[0], 200);
    EXPECT_EQ(image->rgba[3], 255);

    EXPECT_TRUE(decode_emblem_image(png_of(kMaxEmblemSide, 1)));
    EXPECT_FALSE(decode_emblem_image(png_of(kMaxEmblemSide + 1, 1)));
    EXPECT_FALSE(decode_emblem_image(bytes_of("<html>not an image</html>")));
    EXPECT_FALSE(decode_emblem_image({}));
    // A GIF or BMP is refused by its signature before any decoder sees it.
    EXPECT_FALSE(decode_emblem_image(bytes_of("GIF89a\x01\x00\x01\x00\x00\x00\x00")));
    EXPECT_FALSE(decode_emblem_image(bytes_of("BM\x3a\x00\x00\x00")));
    // A PNG cut short after its header.
    std::vector<std::uint8_t> cut = png_of(8, 8);
    cut.resize(40);
    EXPECT_FALSE(decode_emblem_image(cut));
}

TEST(DecodeEmblemImage, HugeDimensionsAreRefusedBeforeDecoding) {
    // A PNG header claiming 60000 × 60000 pixels with no image data behind it: a decoder that
    // trusted it would ask for 14 GB.
    std::vector<std::uint8_t> png = png_of(1, 1);
    const std::uint8_t huge[] = {0x00, 0x00, 0xea, 0x60};
    std::copy(std::begin(huge), std::end(huge), png.begin() + 16);
    std::copy(std::begin(huge), std::end(huge), png.begin() + 20);
    EXPECT_FALSE(decode_emblem_image(png));
}

TEST(DemoEmblem, IsA195PixelSquareDecodedOnce) {
    const auto image = decode_emblem_image(demo_emblem_png());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 195);
    EXPECT_EQ(image->height, 195);

    testing::HeadlessImGui gui;
    forget_emblem_textures();
    const auto first = demo_emblem_texture();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 195);
    EXPECT_TRUE(find_texture("clan_emblem_demo"));
    const auto second = demo_emblem_texture();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, first->id);
    forget_emblem_textures();
}

}  // namespace
}  // namespace tidebell::ui
