// Drawing operations of the share card, into a plain RGBA pixel buffer, without the window's GUI
// toolkit: two font faces with a per-character choice between them, text measurement and
// shortening, text rasterised by FreeType (unhinted outlines, exact-area coverage) and
// anti-aliased rounded rectangles. Everything is deterministic: the same inputs give the same
// pixels.
//
// Sections: canvas and colours · fonts · text · rectangles.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tidebell {

// --- Canvas and colours -----------------------------------------------------------------------

// An opaque colour, 0xrrggbb.
struct CardColour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend constexpr bool operator==(const CardColour&, const CardColour&) = default;
};

constexpr CardColour card_rgb(std::uint32_t hex) {
    return CardColour{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                      static_cast<std::uint8_t>(hex)};
}

// width × height RGBA pixels, rows from the top. Every drawing operation writes alpha 255 into
// each pixel it touches.
struct Canvas {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    Canvas() = default;
    Canvas(std::uint32_t width, std::uint32_t height);

    // The pixel's four bytes; the caller keeps x < width and y < height.
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

// A value rounded to the nearest integer (halves away from zero) and held to 0…255.
std::uint8_t to_channel(float value);

// Blends the colour over the pixel with weight a (limited to 1): new = old × (1 − a) + a ×
// colour per channel, rounded; alpha becomes 255. Pixels outside the canvas are left alone.
void blend_pixel(Canvas& canvas, int x, int y, CardColour colour, float a);

// --- Fonts ------------------------------------------------------------------------------------

// The display face and the optional body face, parsed for one card. Not shared between threads.
class CardFonts {
  public:
    struct Faces;
    explicit CardFonts(std::shared_ptr<Faces> faces);

    bool has_body() const;
    // The display face's ascender and descender scaled to a text size (descender negative).
    float display_ascender(float size) const;
    float display_descender(float size) const;

    const Faces& faces() const { return *faces_; }

  private:
    std::shared_ptr<Faces> faces_;
};

inline constexpr std::string_view kEmbeddedFontFailed = "embedded font failed to parse";

// The display face built into the program.
std::span<const std::uint8_t> embedded_display_face();

// Parses the display face from `display` and the body face from `body` when given. A display
// face that does not parse fails with kEmbeddedFontFailed; a body face that does not parse is
// left out without a message.
std::variant<CardFonts, std::string> load_card_fonts_from(std::span<const std::uint8_t> display,
                                                          std::optional<std::string> body);

// The built-in display face and, as body face, the system UI face (the platform's
// "segoeui.ttf"), read once here.
std::variant<CardFonts, std::string> load_card_fonts();

// Which face draws a character: the body face when it is present and has the character, and
// either the body face is preferred or the display face lacks it; else the display face.
enum class CardFace : std::uint8_t { Display, Body };
CardFace choose_card_face(const CardFonts& fonts, char32_t character, bool prefer_body);

// --- Text -------------------------------------------------------------------------------------

// The characters of UTF-8 text; invalid bytes become U+FFFD.
std::vector<char32_t> card_characters(std::string_view text);

// The character's advance in pixels at text size `size` (ascender to descender, not the em).
float glyph_advance(const CardFonts& fonts, float size, char32_t character, bool prefer_body);
// The sum of the advances of the text's characters: no kerning, no letter spacing.
float card_text_width(const CardFonts& fonts, float size, std::string_view text, bool prefer_body);
// The text when it fits `max_width`; otherwise its longest prefix that fits together with "…",
// followed by "…" ("…" alone when not even the first character fits).
std::string fit_text(const CardFonts& fonts, float size, std::string_view text, float max_width,
                     bool prefer_body);
// Draws the text with its pen starting at x on the baseline; returns the advance drawn.
float draw_card_text(const CardFonts& fonts, Canvas& canvas, float size, float x, float baseline,
                     CardColour colour, std::string_view text, bool prefer_body);
// The baseline that centres a line of text size `size` on the height `centre`, by the display
// face's metrics whatever face draws the text.
float centred_baseline(const CardFonts& fonts, float size, float centre);

// --- Rectangles -------------------------------------------------------------------------------

// The signed distance from a point to a rounded rectangle (negative inside); the radius is held
// to half the shorter side.
float rounded_rect_distance(float px, float py, float x, float y, float w, float h, float radius);

void fill_rounded_rect(Canvas& canvas, float x, float y, float w, float h, float radius,
                       CardColour colour, float opacity);
// The outline, `thickness` wide and centred on the rectangle's edge.
void stroke_rounded_rect(Canvas& canvas, float x, float y, float w, float h, float radius,
                         float thickness, CardColour colour, float opacity);

}  // namespace tidebell
