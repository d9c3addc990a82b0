/*
 * Turns a nation or ship class text into painted shapes and short texts. For a flag, the nation
 * text is reduced to a key of plain letters, the key is looked up in a fixed table, and a switch
 * on the resulting design paints the field first, the emblem over it and the outline last. The
 * class marks go by the upper-cased class code and fall back to the cruiser. Shapes are placed by
 * fractions of the caller's rectangle, so they scale with it, and within one mark the order of the
 * calls decides what lies on top. Nothing is kept between calls.
 */
#include "ui/armory/ship_badges.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "core/text_util.hpp"
#include "ui/format.hpp"

namespace tidebell::ui {

namespace {

namespace flag_colour {
constexpr Colour kNavy = rgb(0x1b2c57);
constexpr Colour kWhite = rgb(0xe9ebee);
constexpr Colour kRed = rgb(0xc43336);
constexpr Colour kGold = rgb(0xe2b433);
constexpr Colour kBlue = rgb(0x2c4c96);
constexpr Colour kItalyGreen = rgb(0x2f8a52);
constexpr Colour kAmericasGreen = rgb(0x2c6e4f);
constexpr Colour kBlack = rgb(0x1c1f24);
constexpr Colour kNeutral = rgb(0x28374a);
constexpr Colour kOutline = rgb(0x05080d);
}  // namespace flag_colour

struct DesignName {
    std::string_view key;
    FlagDesign design;
};

// Keys must be written as nation_key returns them, in lower-case ASCII letters without spaces or
// dots, or they can't match. The array size must equal the number of rows: a larger size would
// leave rows with an empty key and the first design, Cross, and a nation without letters would
// then match one of them.
constexpr std::array<DesignName, 22> kDesigns = {{
    {"uk", FlagDesign::Cross},
    {"britain", FlagDesign::Cross},
    {"panbritain", FlagDesign::Cross},
    {"commonwealth", FlagDesign::Cross},
    {"unitedkingdom", FlagDesign::Cross},
    {"eu", FlagDesign::Europe},
    {"europe", FlagDesign::Europe},
    {"usa", FlagDesign::Usa},
    {"ussr", FlagDesign::Soviet},
    {"russia", FlagDesign::Soviet},
    {"soviet", FlagDesign::Soviet},
    {"asia", FlagDesign::PanAsia},
    {"panasia", FlagDesign::PanAsia},
    {"japan", FlagDesign::Japan},
    {"italy", FlagDesign::Italy},
    {"spain", FlagDesign::Spain},
    {"france", FlagDesign::France},
    {"germany", FlagDesign::Germany},
    {"netherlands", FlagDesign::Netherlands},
    {"america", FlagDesign::Americas},
    {"panamerica", FlagDesign::Americas},
    {"latinamerica", FlagDesign::Americas},
}};

// A point of `rect` given as fractions of its width and height.
ImVec2 at(const Rect& rect, float fx, float fy) {
    return ImVec2(rect.left() + fx * rect.width(), rect.top() + fy * rect.height());
}

// Takes the left, top, right and bottom edges as fractions. On a 30 × 20 rectangle at the origin,
// 0, 0, 0.42, 0.55 gives the area from (0, 0) to (12.6, 11).
Rect part(const Rect& rect, float x0, float y0, float x1, float y1) {
    return Rect{at(rect, x0, y0), at(rect, x1, y1)};
}

// The eight numbers are four x, y pairs of fractions. They must go round the outline in order and
// form a convex shape, since the fill is a convex one; the callers below go top left, top right,
// bottom right, bottom left.
void quad(const Painter& painter, const Rect& rect, std::array<float, 8> f, Colour fill) {
    const std::array<ImVec2, 4> points = {at(rect, f[0], f[1]), at(rect, f[2], f[3]),
                                          at(rect, f[4], f[5]), at(rect, f[6], f[7])};
    painter.convex_filled(points, fill);
}

// Each red bar is half as thick as the white one under it, which leaves a white edge on both
// sides. On a 30 × 20 flag the level bar is 6.4 white and 3.2 red, so 1.6 of white shows above and
// below.
void cross_flag(const Painter& painter, const Rect& r) {
    const ImVec2 c = r.centre();
    const float w = r.width();
    const float h = r.height();
    painter.rect_filled(r, flag_colour::kNavy);
    painter.line(ImVec2(r.left(), c.y), ImVec2(r.right(), c.y), flag_colour::kWhite, 0.32f * h);
    painter.line(ImVec2(c.x, r.top()), ImVec2(c.x, r.bottom()), flag_colour::kWhite, 0.2f * w);
    // Both red bars come after both white ones; otherwise the upright white bar would cut the
    // level red one at the centre.
    painter.line(ImVec2(r.left(), c.y), ImVec2(r.right(), c.y), flag_colour::kRed, 0.16f * h);
    painter.line(ImVec2(c.x, r.top()), ImVec2(c.x, r.bottom()), flag_colour::kRed, 0.1f * w);
}

void usa_flag(const Painter& painter, const Rect& r) {
    const float stripe = r.height() / 6.0f;
    for (int i = 0; i < 6; ++i) {
        // Both edges are worked out from the index, so a band's bottom is the same sum as the next
        // band's top and no gap builds up between them.
        const Rect band{ImVec2(r.left(), r.top() + stripe * static_cast<float>(i)),
                        ImVec2(r.right(), r.top() + stripe * static_cast<float>(i + 1))};
        painter.rect_filled(band, i % 2 == 0 ? flag_colour::kRed : flag_colour::kWhite);
    }
    // Painted last because it covers the left part of the upper stripes: 0.55 of the height is 3.3
    // of the six stripes.
    painter.rect_filled(part(r, 0.0f, 0.0f, 0.42f, 0.55f), flag_colour::kNavy);
}

}  // namespace

std::string nation_key(std::string_view nation) {
    std::string key;
    for (const char c : nation) {
        // The ranges are compared directly, without the locale, so the bytes of accented or other
        // non-ASCII letters are dropped like spaces and digits.
        if (c >= 'A' && c <= 'Z')
            key.push_back(static_cast<char>(c - 'A' + 'a'));
        else if (c >= 'a' && c <= 'z')
            key.push_back(c);
    }
    return key;
}

// A text without ASCII letters gives an empty key, which no table row has, so it ends at Neutral
// like an unknown nation.
FlagDesign flag_design(std::string_view nation) {
    const std::string key = nation_key(nation);
    for (const DesignName& entry : kDesigns)
        if (entry.key == key) return entry.design;
    return FlagDesign::Neutral;
}

void flag_bands_horizontal(const Painter& painter, const Rect& rect, Colour first, Colour second,
                           Colour third) {
    const float h = rect.height();
    const std::array<Colour, 3> colours = {first, second, third};
    // Neighbouring bands share the edge computed from the same index. A height of 20 puts the
    // edges at about 0, 6.67, 13.33 and 20.
    for (int i = 0; i < 3; ++i)
        painter.rect_filled(
            Rect{ImVec2(rect.left(), rect.top() + h * static_cast<float>(i) / 3),
                 ImVec2(rect.right(), rect.top() + h * static_cast<float>(i + 1) / 3)},
            colours[static_cast<std::size_t>(i)]);
}

void flag_bands_vertical(const Painter& painter, const Rect& rect, Colour first, Colour second,
                         Colour third) {
    const float w = rect.width();
    const std::array<Colour, 3> colours = {first, second, third};
    // The same division into thirds as for the horizontal bands, taken along the width.
    for (int i = 0; i < 3; ++i)
        painter.rect_filled(
            Rect{ImVec2(rect.left() + w * static_cast<float>(i) / 3, rect.top()),
                 ImVec2(rect.left() + w * static_cast<float>(i + 1) / 3, rect.bottom())},
            colours[static_cast<std::size_t>(i)]);
}

void flag_star(const Painter& painter, ImVec2 centre, float r) {
    // The star is concave, so it is filled as five point triangles around a pentagon core.
    std::array<ImVec2, 10> points{};
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The points are 36 degrees apart. The quarter turn taken off puts point 0 straight up,
        // because y grows downwards on the screen.
        const float angle = static_cast<float>(i) * std::numbers::pi_v<float> / 5.0f -
                            std::numbers::pi_v<float> / 2.0f;
        // Even points are the tips and odd ones the notches between them: a radius of 10 puts the
        // notches 4.2 from the centre.
        const float d = i % 2 == 0 ? r : 0.42f * r;
        points[i] = ImVec2(centre.x + d * std::cos(angle), centre.y + d * std::sin(angle));
    }
    const std::array<ImVec2, 5> core = {points[1], points[3], points[5], points[7], points[9]};
    painter.convex_filled(core, flag_colour::kGold);
    for (std::size_t i = 0; i < points.size(); i += 2) {
        // Adding 9 modulo 10 steps back one point without going below zero in the unsigned index:
        // tip 0 uses points 9, 0 and 1. The last tip is 8, so i + 1 stays within the array.
        const std::array<ImVec2, 3> tip = {points[(i + 9) % 10], points[i], points[i + 1]};
        painter.convex_filled(tip, flag_colour::kGold);
    }
}

void nation_flag(const Painter& painter, const Rect& r, std::string_view nation) {
    const float h = r.height();
    // There is no default case, so a compiler that checks switches over enums can point out a
    // design added without a painting.
    switch (flag_design(nation)) {
        case FlagDesign::Cross:
            cross_flag(painter, r);
            break;
        case FlagDesign::Europe:
            painter.rect_filled(r, flag_colour::kNavy);
            painter.circle(r.centre(), 0.26f * h, flag_colour::kGold, 1.4f);
            break;
        case FlagDesign::Usa:
            usa_flag(painter, r);
            break;
        case FlagDesign::Soviet:
            painter.rect_filled(r, flag_colour::kRed);
            flag_star(painter, at(r, 0.3f, 0.34f), 0.18f * h);
            break;
        case FlagDesign::PanAsia:
            painter.rect_filled(r, flag_colour::kRed);
            flag_star(painter, r.centre(), 0.26f * h);
            break;
        case FlagDesign::Japan:
            painter.rect_filled(r, flag_colour::kWhite);
            painter.disc(r.centre(), 0.32f * h, flag_colour::kRed);
            break;
        case FlagDesign::Italy:
            flag_bands_vertical(painter, r, flag_colour::kItalyGreen, flag_colour::kWhite,
                                flag_colour::kRed);
            break;
        case FlagDesign::Spain:
            flag_bands_horizontal(painter, r, flag_colour::kRed, flag_colour::kGold,
                                  flag_colour::kRed);
            break;
        case FlagDesign::France:
            flag_bands_vertical(painter, r, flag_colour::kBlue, flag_colour::kWhite,
                                flag_colour::kRed);
            break;
        case FlagDesign::Germany:
            flag_bands_horizontal(painter, r, flag_colour::kBlack, flag_colour::kRed,
                                  flag_colour::kGold);
            break;
        case FlagDesign::Netherlands:
            flag_bands_horizontal(painter, r, flag_colour::kRed, flag_colour::kWhite,
                                  flag_colour::kBlue);
            break;
        case FlagDesign::Americas:
            flag_bands_horizontal(painter, r, flag_colour::kAmericasGreen, flag_colour::kWhite,
                                  flag_colour::kBlue);
            break;
        case FlagDesign::Neutral:
            painter.rect_filled(r, flag_colour::kNeutral);
            break;
    }
    // Drawn after the switch so that no band, field or emblem covers the outline.
    painter.rect_stroke(r, flag_colour::kOutline, 1.0f);
}

void class_icon(const Painter& painter, const Rect& r, std::string_view ship_class) {
    const Colour c = class_color(ship_class);
    // Upper-casing lets "cv" and "CV" choose the same shape. A code not tested below, an empty one
    // included, gets the cruiser shape at the end.
    const std::string code = ascii_upper(ship_class);
    if (code == "CV") {
        painter.rect_filled(part(r, 0.0f, 0.40f, 1.0f, 0.52f), c);
        // The hull is a trapezoid, narrower at the bottom. Its top edge at 0.52 is the lower edge
        // of the deck above, so the two join without a gap.
        quad(painter, r, {0.02f, 0.52f, 0.98f, 0.52f, 0.84f, 0.72f, 0.12f, 0.72f}, c);
        painter.rect_filled(part(r, 0.56f, 0.28f, 0.68f, 0.40f), c);
    } else if (code == "BB") {
        quad(painter, r, {0.02f, 0.50f, 0.98f, 0.50f, 0.84f, 0.76f, 0.12f, 0.76f}, c);
        painter.rect_filled(part(r, 0.30f, 0.36f, 0.62f, 0.50f), c);
        painter.rect_filled(part(r, 0.40f, 0.22f, 0.52f, 0.36f), c);
    } else if (code == "DD") {
        quad(painter, r, {0.02f, 0.56f, 0.98f, 0.56f, 0.84f, 0.72f, 0.12f, 0.72f}, c);
        painter.rect_filled(part(r, 0.30f, 0.44f, 0.44f, 0.56f), c);
    } else if (code == "SS") {
        // The corner radius follows the size in whole points but stays at least 1: a height of 40
        // gives 4.8, rounded to 5.
        const float radius = std::clamp(std::round(0.12f * r.height()), 1.0f, 255.0f);
        painter.rect_filled(part(r, 0.04f, 0.52f, 0.96f, 0.72f), c, radius);
        painter.rect_filled(part(r, 0.40f, 0.36f, 0.54f, 0.52f), c);
    } else {
        quad(painter, r, {0.02f, 0.54f, 0.98f, 0.54f, 0.84f, 0.74f, 0.12f, 0.74f}, c);
        painter.rect_filled(part(r, 0.34f, 0.40f, 0.58f, 0.54f), c);
    }
}

// The returned views refer to string literals and stay valid after the local code is gone. The
// fallback matches the shape class_icon draws for other codes.
std::string_view class_full_name(std::string_view ship_class) {
    const std::string code = ascii_upper(ship_class);
    if (code == "BB") return "Battleship";
    if (code == "CV") return "Aircraft Carrier";
    if (code == "DD") return "Destroyer";
    if (code == "SS") return "Submarine";
    return "Cruiser";
}

std::string_view tier_numeral(std::uint32_t tier) {
    static constexpr std::array<std::string_view, 13> kNumerals = {
        "", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
    // The range test comes before the read, so a large tier can't index past the table. The empty
    // entry at 0 lets the tier serve as the index unchanged.
    return tier < kNumerals.size() ? kNumerals[tier] : "?";
}

}  // namespace tidebell::ui
