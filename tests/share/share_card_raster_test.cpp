/*
 * Pins down the software drawing layer at pixel level: shapes and their edge coverage, blending,
 * face selection, text measuring, shortening and drawing. Shape tests paint white on black, so a
 * channel value reads directly as coverage times 255. Text tests load real faces, with or without
 * the body face, and compare drawing with measuring, because layout relies on the two agreeing.
 * Fonts must be loaded before text can be measured or drawn, and loading yields either usable
 * fonts or an error text.
 */
#include "share/share_card_raster.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.hpp"

namespace tidebell {
namespace {

// The fonts are found relative to the fixture folder, two levels up and into assets, so the tests
// do not depend on the working directory.
const std::filesystem::path kFonts =
    std::filesystem::path(TIDEBELL_TEST_FIXTURES) / ".." / ".." / "assets" / "fonts";

// The built-in display face, with the shipped stand-in of the system UI face as body face
// unless `with_body` is false.
CardFonts fonts(bool with_body = true) {
    // An empty optional means that no body face is supplied, which is a supported state and not an
    // error. The read below is capped at 64 << 20 bytes, or 64 MiB.
    std::optional<std::string> body;
    if (with_body) {
        FileRead read = read_file_capped(kFonts / "Inter-Regular.otf", 64 << 20);
        EXPECT_TRUE(read.ok());
        body = std::move(read.bytes);
    }
    auto loaded = load_card_fonts_from(embedded_display_face(), std::move(body));
    EXPECT_TRUE(std::holds_alternative<CardFonts>(loaded));
    // If loading gave an error text instead of fonts, std::get throws here, so a test cannot go on
    // with unusable fonts.
    return std::get<CardFonts>(std::move(loaded));
}

// A black opaque canvas.
Canvas black(std::uint32_t w = 1200, std::uint32_t h = 675) {
    return Canvas(w, h);
}

// One channel is enough because these tests draw white or grey, where red, green and blue are
// equal.
std::uint8_t red(const Canvas& canvas, std::uint32_t x, std::uint32_t y) {
    return canvas.at(x, y)[0];
}

constexpr CardColour kWhite = card_rgb(0xffffff);

TEST(CardRaster, RectanglesCoverExactlyTheirArea) {
    // A 1 px wide line at a half-pixel position covers two columns at half weight each.
    Canvas divider = black();
    // The line spans x from 599.5 to 600.5, half of column 599 and half of column 600. Half of 255
    // is 127.5, which rounds to 128. Vertically it runs from 148 to 619, so row 618 is the last
    // one touched.
    fill_rounded_rect(divider, 599.5f, 148.0f, 1.0f, 471.0f, 0.0f, kWhite, 1.0f);
    EXPECT_EQ(red(divider, 598, 300), 0);
    EXPECT_EQ(red(divider, 599, 300), 128);
    EXPECT_EQ(red(divider, 600, 300), 128);
    EXPECT_EQ(red(divider, 601, 300), 0);
    EXPECT_EQ(red(divider, 599, 147), 0);
    EXPECT_EQ(red(divider, 599, 618), 128);
    EXPECT_EQ(red(divider, 599, 619), 0);

    // A rule on whole pixels covers its columns fully and nothing beside them.
    Canvas rule = black();
    // From 36 with a width of 1128 the rule ends at 1164, which makes 1163 the last covered
    // column. Whole-pixel edges must not bleed into neighbours, or thin rules would look blurred.
    fill_rounded_rect(rule, 36.0f, 104.0f, 1128.0f, 1.0f, 0.0f, kWhite, 1.0f);
    for (std::uint32_t x : {36u, 600u, 1163u})
        EXPECT_EQ(red(rule, x, 104), 255) << x;
    EXPECT_EQ(red(rule, 35, 104), 0);
    EXPECT_EQ(red(rule, 1164, 104), 0);
    EXPECT_EQ(red(rule, 600, 103), 0);
    EXPECT_EQ(red(rule, 600, 105), 0);

    // The card's frame: exactly the outermost ring, at full weight.
    Canvas frame = black();
    // A stroke is centred on its outline. With the outline at 0.5 and a thickness of 1, the ink
    // spans 0 to 1 on the left and 1199 to 1200 on the right, exactly one pixel ring. Moving the
    // outline to 0 would put half of the ink off the canvas.
    stroke_rounded_rect(frame, 0.5f, 0.5f, 1199.0f, 674.0f, 0.0f, 1.0f, kWhite, 1.0f);
    for (auto [x, y] : {std::pair{0u, 0u},
                        {600u, 0u},
                        {1199u, 0u},
                        {0u, 337u},
                        {1199u, 337u},
                        {0u, 674u},
                        {600u, 674u},
                        {1199u, 674u}})
        EXPECT_EQ(red(frame, x, y), 255) << x << "," << y;
    for (auto [x, y] : {std::pair{1u, 1u}, {600u, 1u}, {1198u, 673u}, {1u, 337u}, {600u, 337u}})
        EXPECT_EQ(red(frame, x, y), 0) << x << "," << y;
}

// The shorter side is 36, so the largest usable radius is 18 and a request for 500 must give the
// same pixels as 18.
TEST(CardRaster, RadiusIsHeldToHalfTheShorterSide) {
    Canvas capsule = black(120, 40);
    Canvas larger = black(120, 40);
    fill_rounded_rect(capsule, 2.0f, 2.0f, 100.0f, 36.0f, 18.0f, kWhite, 1.0f);
    fill_rounded_rect(larger, 2.0f, 2.0f, 100.0f, 36.0f, 500.0f, kWhite, 1.0f);
    EXPECT_EQ(capsule.pixels, larger.pixels);
    EXPECT_EQ(red(capsule, 2, 2), 0) << "the corner is round";
    EXPECT_EQ(red(capsule, 52, 2), 255) << "the straight top edge is full";
    EXPECT_EQ(red(capsule, 3, 20), 255) << "the round end reaches the left edge at mid height";
    // With the radius held to 18, the left end is a circle centred on (20, 20). The signed
    // distance is negative inside the shape, so the centre reads -18.
    EXPECT_FLOAT_EQ(rounded_rect_distance(20.0f, 20.0f, 2.0f, 2.0f, 100.0f, 36.0f, 500.0f), -18.0f);
}

// Zero and negative values must behave alike and leave the canvas untouched, for filling as well
// as stroking.
TEST(CardRaster, NothingIsDrawnForEmptySizesOrNoOpacity) {
    struct Case {
        float w, h, opacity, thickness;
    };
    for (const Case& c : {Case{0, 10, 1, 1}, Case{-3, 10, 1, 1}, Case{10, 0, 1, 1},
                          Case{10, -1, 1, 1}, Case{10, 10, 0, 1}, Case{10, 10, -0.5f, 1}}) {
        Canvas canvas = black(20, 20);
        const Canvas before = canvas;
        fill_rounded_rect(canvas, 2, 2, c.w, c.h, 2, kWhite, c.opacity);
        stroke_rounded_rect(canvas, 2, 2, c.w, c.h, 2, c.thickness, kWhite, c.opacity);
        EXPECT_EQ(canvas.pixels, before.pixels) << c.w << " " << c.h << " " << c.opacity;
    }
    Canvas canvas = black(20, 20);
    // Zero thickness is tried apart from the table because it concerns strokes alone; the size and
    // opacity here are valid.
    stroke_rounded_rect(canvas, 2, 2, 10, 10, 2, 0.0f, kWhite, 1.0f);
    EXPECT_EQ(canvas.pixels, black(20, 20).pixels);
    // Shapes reaching past the canvas are clipped, not wrapped.
    fill_rounded_rect(canvas, -30, -30, 100, 100, 0, kWhite, 1.0f);
    // The rectangle spans -30 to 70 and covers the whole 20 by 20 canvas, so even the last pixel
    // must be white.
    EXPECT_EQ(red(canvas, 19, 19), 255);
}

// The result is old + (colour - old) * a, rounded once. From 10 towards 20 at 0.25 it is 12.5,
// stored as 13. A weight of 1.7 acts as 1 and gives the new colour, 100, without overshooting.
TEST(CardRaster, BlendingRoundsHalvesAwayFromZeroAndMakesPixelsOpaque) {
    struct Case {
        std::uint8_t old_value;
        std::uint8_t colour;
        float a;
        std::uint8_t expected;
    };
    for (const Case& c : {Case{0, 255, 0.5f, 128}, Case{10, 20, 0.25f, 13}, Case{0, 3, 0.5f, 2},
                          Case{200, 100, 1.7f, 100}, Case{37, 250, 0.0f, 37}}) {
        Canvas canvas = black(1, 1);
        // Alpha starts at 0 so that the later check for 255 shows blending itself sets it, even at
        // weight 0, where the colour stays at 37.
        canvas.pixels = {c.old_value, c.old_value, c.old_value, 0};
        blend_pixel(canvas, 0, 0, CardColour{c.colour, c.colour, c.colour}, c.a);
        EXPECT_EQ(canvas.pixels[0], c.expected) << int(c.old_value) << " " << c.a;
        EXPECT_EQ(canvas.pixels[3], 255);
    }
    Canvas canvas = black(1, 1);
    // Both positions lie just outside the single pixel, one to the right and one above. They must
    // be ignored, not wrapped into the buffer.
    blend_pixel(canvas, 1, 0, kWhite, 1.0f);
    blend_pixel(canvas, 0, -1, kWhite, 1.0f);
    EXPECT_EQ(red(canvas, 0, 0), 0);
}

// Text size means line height from ascender to descender, not the em size, and the descender is
// negative because it lies below the baseline. To centre a line on y = 52, the baseline moves down
// by half the sum of the two values.
TEST(CardRaster, SizeIsTheSpanFromAscenderToDescender) {
    const CardFonts both = fonts();
    EXPECT_FLOAT_EQ(both.display_ascender(34.0f) - both.display_descender(34.0f), 34.0f);
    EXPECT_LT(both.display_descender(34.0f), 0.0f);
    EXPECT_FLOAT_EQ(centred_baseline(both, 34.0f, 52.0f),
                    52.0f + (both.display_ascender(34.0f) + both.display_descender(34.0f)) / 2);
    // Advances scale linearly with size, so 34 gives twice the value of 17. The width of "WW" is
    // then simply two advances, with nothing added between the letters.
    const float small = glyph_advance(both, 17.0f, U'W', false);
    EXPECT_GT(small, 0.0f);
    EXPECT_FLOAT_EQ(glyph_advance(both, 34.0f, U'W', false), 2.0f * small);
    EXPECT_FLOAT_EQ(card_text_width(both, 20.0f, "WW", false),
                    2.0f * glyph_advance(both, 20.0f, U'W', false));
}

// The preferred face is used if it has the character, otherwise the other one is tried. The
// preference therefore decides for "A", which both faces have, but not for the Cyrillic or
// Devanagari letter.
TEST(CardRaster, EachCharacterTakesTheFaceThatHasIt) {
    const CardFonts both = fonts();
    const CardFonts display_only = fonts(false);
    ASSERT_TRUE(both.has_body());
    ASSERT_FALSE(display_only.has_body());
    struct Case {
        char32_t character;
        bool prefer_body;
        CardFace with_body;
    };
    const Case cases[] = {
        {U'A', false, CardFace::Display},
        {U'A', true, CardFace::Body},
        {U'\u0416', false, CardFace::Body},  // Ж: only the body face has Cyrillic
        {U'\u0416', true, CardFace::Body},
        {U'\u0915', true, CardFace::Display},  // क: only the display face has Devanagari
        {U'\u0915', false, CardFace::Display},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_card_face(both, c.character, c.prefer_body), c.with_body)
            << std::hex << static_cast<std::uint32_t>(c.character) << " " << c.prefer_body;
        // Without a body face the answer is the display face for each of these characters,
        // including the Cyrillic one it has no glyph for.
        EXPECT_EQ(choose_card_face(display_only, c.character, c.prefer_body), CardFace::Display);
    }
    // Measuring follows the same choice.
    EXPECT_NE(glyph_advance(both, 20, U'A', true), glyph_advance(both, 20, U'A', false));
    // With a single face the preference flag can have no effect, so both widths must be equal.
    EXPECT_EQ(glyph_advance(display_only, 20, U'A', true),
              glyph_advance(display_only, 20, U'A', false));
}

// Text comes back whole if it fits, and the limit itself counts as fitting. Otherwise the longest
// prefix that fits together with the ellipsis is kept.
TEST(CardRaster, FitTextShortensWithAnEllipsis) {
    const CardFonts both = fonts();
    const std::string name = "Kraken_Destroyer_9000";
    const float full = card_text_width(both, 15.0f, name, true);

    EXPECT_EQ(fit_text(both, 15.0f, name, full, true), name) << "fits exactly";
    // Empty text has width 0 and fits a limit of 0. At -1 nothing fits, and the ellipsis is
    // returned although there was nothing to cut.
    EXPECT_EQ(fit_text(both, 15.0f, "", 0.0f, true), "");
    EXPECT_EQ(fit_text(both, 15.0f, "", -1.0f, true), "…");

    for (float limit : {full - 1.0f, full / 2.0f, 40.0f, 20.0f}) {
        const std::string cut = fit_text(both, 15.0f, name, limit, true);
        // At least one character must remain before the ellipsis. This also has to hold before the
        // subtraction below, which would wrap around for a shorter string.
        ASSERT_GT(cut.size(), std::string("…").size()) << limit;
        const std::string prefix = cut.substr(0, cut.size() - std::string("…").size());
        EXPECT_EQ(cut.substr(prefix.size()), "…");
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // kept part is a true prefix of the name.
        EXPECT_EQ(name.rfind(prefix, 0), 0u) << cut;
        EXPECT_LE(card_text_width(both, 15.0f, cut, true), limit) << cut;
        // One more character would not have fitted.
        const std::string longer = name.substr(0, prefix.size() + 1) + "…";
        // The name is plain ASCII, so one more byte is one more whole character. Together with the
        // check above, this shows the cut is the longest possible and not merely short enough.
        EXPECT_GT(card_text_width(both, 15.0f, longer, true), limit) << longer;
    }
    // Not even the first character fits: the ellipsis alone, however narrow the limit.
    EXPECT_EQ(fit_text(both, 15.0f, name, 3.0f, true), "…");
    EXPECT_EQ(fit_text(both, 15.0f, name, -10.0f, true), "…");
}

TEST(CardRaster, InvalidBytesBecomeReplacementCharacters) {
    // The literal is split because a hex escape takes as many hex digits as follow, and the "b"
    // would otherwise be read as part of it. The byte 0xc3 opens a two-byte sequence that never
    // completes, so it becomes one replacement character.
    EXPECT_EQ(card_characters("a\xff"
                              "b\xc3"),
              (std::vector<char32_t>{U'a', U'\uFFFD', U'b', U'\uFFFD'}));
    EXPECT_EQ(card_characters("Ж·"), (std::vector<char32_t>{U'\u0416', U'\u00b7'}));
    const CardFonts both = fonts();
    // The text fits easily, yet the replacement still shows in the result: fit_text returns
    // repaired UTF-8, not the raw input.
    EXPECT_EQ(fit_text(both, 15.0f, "a\xff", 1000.0f, true), "a\uFFFD");
}

TEST(CardRaster, TextDrawsTheSamePixelsEveryTime) {
    const CardFonts both = fonts();
    Canvas first = black(400, 60);
    Canvas second = black(400, 60);
    // The fractional pen position exercises sub-pixel placement, and the mixed Latin, Cyrillic and
    // Devanagari text makes one call switch between faces. The returned width must equal the
    // measured one, or anything placed after the text would drift.
    const float width =
        draw_card_text(both, first, 34.0f, 10.25f, 40.6f, kWhite, "TIDEBELL Жук क", false);
    draw_card_text(both, second, 34.0f, 10.25f, 40.6f, kWhite, "TIDEBELL Жук क", false);
    EXPECT_EQ(first.pixels, second.pixels);
    EXPECT_FLOAT_EQ(width, card_text_width(both, 34.0f, "TIDEBELL Жук क", false));

    // Ink lies between the ascender and the descender of the line, and some pixels are partly
    // covered (anti-aliased).
    int inked = 0;
    // Partly covered pixels are counted separately: a renderer that merely switched pixels on or
    // off would pass the ink count but fail this one.
    int partial = 0;
    for (std::uint32_t y = 0; y < first.height; ++y)
        for (std::uint32_t x = 0; x < first.width; ++x) {
            const std::uint8_t v = red(first, x, y);
            if (v == 0) continue;
            ++inked;
            if (v != 255) ++partial;
            EXPECT_GE(static_cast<float>(y) + 1.0f, 40.6f - both.display_ascender(34.0f) - 1.0f);
            EXPECT_LE(static_cast<float>(y), 40.6f - both.display_descender(34.0f) + 1.0f);
        }
    EXPECT_GT(inked, 500);
    EXPECT_GT(partial, 50);
    // A text drawn off the canvas touches nothing.
    Canvas off = black(50, 50);
    // The pen starts 400 pixels left of the canvas and the baseline at 200 is far below its 50
    // rows, so clipping is needed on both axes.
    draw_card_text(both, off, 20.0f, -400.0f, 200.0f, kWhite, "far away", true);
    EXPECT_EQ(off.pixels, black(50, 50).pixels);
}

// The two faces differ in importance. An unreadable display face, or an empty one, fails the load
// with a message, while an unreadable body face is dropped and loading succeeds without it.
TEST(CardRaster, FacesThatDoNotParse) {
    const std::string garbage = "not a font at all";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(garbage.data());
    auto broken = load_card_fonts_from({bytes, garbage.size()}, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<std::string>(broken));
    EXPECT_EQ(std::get<std::string>(broken), "embedded font failed to parse");
    EXPECT_TRUE(std::holds_alternative<std::string>(load_card_fonts_from({}, std::nullopt)));

    auto without_body = load_card_fonts_from(embedded_display_face(), garbage);
    ASSERT_TRUE(std::holds_alternative<CardFonts>(without_body));
    EXPECT_FALSE(std::get<CardFonts>(without_body).has_body());
}

}  // namespace
}  // namespace tidebell
