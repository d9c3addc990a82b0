// 8-bit RGBA colours with the colour channels premultiplied by alpha, as every colour of the views
// and of the armour render is given. Opaque colours are written as 0xrrggbb.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tidebell {

struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    friend constexpr bool operator==(const Colour&, const Colour&) = default;
};

// An opaque colour from 0xrrggbb.
constexpr Colour rgb(std::uint32_t hex) {
    return Colour{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                  static_cast<std::uint8_t>(hex), 255};
}

// A colour given already premultiplied.
constexpr Colour premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return Colour{r, g, b, a};
}

// A colour given with straight alpha, premultiplied as every colour of the window is.
constexpr Colour from_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    auto channel = [a](std::uint8_t v) {
        return static_cast<std::uint8_t>((static_cast<unsigned>(v) * a + 127) / 255);
    };
    return Colour{channel(r), channel(g), channel(b), a};
}

// One channel × f, rounded to the nearest integer and held to 0…255.
constexpr std::uint8_t scaled_channel(std::uint8_t v, float f) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(v) * f + 0.5f, 0.0f, 255.0f));
}

// colour × f: every channel, alpha included, multiplied by f and rounded to the nearest
// integer, held to 0…255. This is how a premultiplied colour is made translucent.
constexpr Colour operator*(Colour c, float f) {
    return Colour{scaled_channel(c.r, f), scaled_channel(c.g, f), scaled_channel(c.b, f),
                  scaled_channel(c.a, f)};
}

// The colour packed in one 32-bit word, red in the low byte: the window toolkit's colour and the
// armour image's pixel.
constexpr std::uint32_t packed(Colour c) {
    return static_cast<std::uint32_t>(c.r) | (static_cast<std::uint32_t>(c.g) << 8) |
           (static_cast<std::uint32_t>(c.b) << 16) | (static_cast<std::uint32_t>(c.a) << 24);
}

}  // namespace tidebell
