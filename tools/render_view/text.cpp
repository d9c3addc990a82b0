// The "text" view: every text style and family at its sizes, numbers, the rating and ship-class
// colours as swatches, Cyrillic, CJK and the symbols of the program's texts.
#include <imgui.h>

#include <string>
#include <vector>

#include "render_view.hpp"
#include "ui/colour.hpp"
#include "ui/fonts.hpp"
#include "ui/theme.hpp"

namespace tidebell::render_view {

namespace {

using ui::Colour;
using ui::FontFamily;
using ui::rgb;

// Where the next item goes, in absolute screen pixels. The helpers take it by reference and
// advance y alone, so x remains the column's left edge.
struct Cursor {
    ImDrawList* list;
    float x;
    float y;
};

// Draws `text` at the cursor and moves it down by the line height.
void line(Cursor& at, FontFamily family, float size, Colour colour, const std::string& text) {
    ui::note_text_glyphs(text);
    at.list->AddText(ui::font_for(family, size), size, ImVec2(at.x, at.y), ui::packed(colour),
                     text.c_str());
    at.y += size * 1.35f;
}

// Draws the swatches left to right using a local x, so the cursor's own x is still the margin for
// the next line. There is no wrapping: a row that is too long runs on past the card.
void swatch_row(Cursor& at, const std::vector<std::pair<std::string, Colour>>& swatches) {
    float x = at.x;
    for (const auto& [label, colour] : swatches) {
        at.list->AddRectFilled(ImVec2(x, at.y), ImVec2(x + 22, at.y + 16), ui::packed(colour), 4);
        at.list->AddText(ui::font_for(FontFamily::Semibold, 11), 11, ImVec2(x + 28, at.y + 1),
                         ui::packed(colour), label.c_str());
        // CalcTextSize measures in ImGui's current font, so the width is scaled from 13 px to the
        // 11 px drawn here; the step fits only while that font is 13 px. A label measured at 39 px
        // counts as 33, and the next swatch starts 28 + 33 + 18 = 79 px further on. Evaluation
        // from left to right keeps this in floats; a bracketed 11 / 13 would be integer 0.
        x += 28 + ImGui::CalcTextSize(label.c_str()).x * 11 / 13 + 18;
    }
    // 16 px of swatch and a gap of 10 px.
    at.y += 26;
}

// The switch has no default, so a compiler can warn when a new family is added without a name. The
// "?" after it covers a value outside the enumerators.
const char* family_name(FontFamily family) {
    switch (family) {
        case FontFamily::Proportional:
            return "proportional";
        case FontFamily::Monospace:
            return "monospace";
        case FontFamily::Semibold:
            return "semibold";
        case FontFamily::Display:
            return "display";
    }
    return "?";
}

// Paints straight onto the background draw list, without opening a window, so every position is
// worked out by hand from the viewport's corner. Later calls paint over earlier ones: the backdrop
// comes first, then the card, then both text columns.
void draw_text_view() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImVec2 origin = viewport->Pos;
    const ImVec2 size = viewport->Size;
    list->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y),
                        ui::packed(rgb(0x090d14)));
    // A card with the theme's window fill, to judge the text on both backgrounds.
    const ui::Theme& theme = ui::dark_theme();
    // The card fills the right half with a 20 px margin at the top, right and bottom. In a 1280 by
    // 720 viewport at the origin it runs from (640, 20) to (1260, 700).
    const ImVec2 card_min(origin.x + size.x * 0.5f, origin.y + 20);
    const ImVec2 card_max(origin.x + size.x - 20, origin.y + size.y - 20);
    list->AddRectFilled(card_min, card_max, ui::packed(theme.window_fill), 13);
    list->AddRect(card_min, card_max, ui::packed(theme.window_stroke.colour), 13);
    // A highlight one pixel below the top edge. It is inset at both ends by 13, the corner radius,
    // so it does not cross the rounded corners.
    list->AddLine(ImVec2(card_min.x + 13, card_min.y + 1), ImVec2(card_max.x - 13, card_min.y + 1),
                  ui::packed(ui::premultiplied(40, 43, 46, 40)));

    // The left column lies on the plain backdrop. It has its own cursor, so its length does not
    // affect the column on the card.
    Cursor left{list, origin.x + 20, origin.y + 16};
    const Colour bright = rgb(0xeef2f6);
    const Colour body = rgb(0xb4c0cc);
    const Colour muted = rgb(0x7e8c9a);
    for (auto [style, name] : {std::pair{ui::NamedTextStyle::Heading, "Heading"},
                               std::pair{ui::NamedTextStyle::Body, "Body"},
                               std::pair{ui::NamedTextStyle::Button, "Button"},
                               std::pair{ui::NamedTextStyle::Small, "Small"},
                               std::pair{ui::NamedTextStyle::Monospace, "Monospace"}}) {
        const ui::TextStyleFont font = ui::text_style_font(style);
        // to_string writes six decimals, and the first four characters are kept: 13 gives "13.0",
        // while 9.5 would give "9.50".
        line(left, font.family, font.size_points, bright,
             std::string(name) + " — " + family_name(font.family) + " " +
                 std::to_string(font.size_points).substr(0, 4) + " pt");
    }
    left.y += 6;
    float last_size = 0;
    FontFamily last_family = FontFamily::Proportional;
    std::string sizes;
    // Draws one sample line for each baked size, in the font's own family and size, so each baked
    // font can be judged by itself.
    for (const ui::FontSize& entry : ui::baked_font_sizes()) {
        if (entry.family != last_family && !sizes.empty()) {
            line(left, FontFamily::Proportional, 10, muted, sizes);
            sizes.clear();
        }
        last_family = entry.family;
        last_size = entry.size_points;
        // Larger sizes get no sample line here, which keeps the column short; size 24 itself is
        // still drawn.
        if (entry.size_points > 24) continue;
        char text[64];
        // snprintf stops at the buffer's size, so a longer family name would shorten the text
        // rather than overrun it. The doubled percent sign prints as one.
        std::snprintf(text, sizeof text, "%s %.1f Battle 2 431 · 56.4%%", family_name(entry.family),
                      static_cast<double>(last_size));
        // The two heavier families are drawn in the bright colour and the others in the body
        // colour.
        line(left, entry.family, entry.size_points,
             entry.family == FontFamily::Semibold || entry.family == FontFamily::Display ? bright
                                                                                         : body,
             text);
    }

    // Starts 18 px inside the card, so the samples below are seen on the theme's window fill.
    Cursor right{list, card_min.x + 18, card_min.y + 18};
    line(right, FontFamily::Display, 32, rgb(0xe23d4d), "TIDEBELL AGENT 1.8.26");
    line(right, FontFamily::Semibold, 22, bright, "Numbers: 0123456789  12 345  67.8%  +1.2k  −3");
    line(right, FontFamily::Monospace, 12, body, "mono: 0123456789 ABCDEF {}[]() 1.8.26");
    line(right, FontFamily::Semibold, 11, muted, "RATING TIERS");
    // The labels are drawn in the same colours as their swatches, so a row tests each colour both
    // as a fill and as small text.
    swatch_row(right, {{"SUPER", rgb(0x9333ea)},
                       {"UNICUM", rgb(0xc084fc)},
                       {"GREAT", rgb(0x22d3ee)},
                       {"V.GOOD", rgb(0x047857)},
                       {"GOOD", rgb(0x4ade80)},
                       {"AVG", rgb(0xfacc15)},
                       {"BELOW", rgb(0xfb923c)},
                       {"BAD", rgb(0xf87171)}});
    line(right, FontFamily::Semibold, 11, muted, "SHIP CLASSES");
    swatch_row(right, {{"CV", rgb(0xb693d2)},
                       {"BB", rgb(0xd2a070)},
                       {"CA", rgb(0x78b0d0)},
                       {"DD", rgb(0x6fbfa2)},
                       {"SS", rgb(0xa69b82)},
                       {"??", rgb(0x7e8c9a)}});
    line(right, FontFamily::Semibold, 11, muted, "ROLES AND TRANSLUCENT COLOURS");
    // The scaled entries sit in one row with their full-strength bases: "16 %" is the accent times
    // 0.16 and "× 0.45" is the warning colour times 0.45. The card shows through them, so they
    // have to be drawn after it.
    swatch_row(right, {{"accent", rgb(0xe23d4d)},
                       {"16 %", rgb(0xe23d4d) * 0.16f},
                       {"error", rgb(0xe06b63)},
                       {"good", rgb(0x5cb892)},
                       {"ally", rgb(0x52bf9f)},
                       {"warning", rgb(0xd6b05c)},
                       {"× 0.45", rgb(0xd6b05c) * 0.45f}});
    line(right, FontFamily::Semibold, 11, muted, "SCRIPTS");
    // The script samples mix characters from several alphabets, so a glyph that a font lacks shows
    // up here. The semibold line repeats the CJK test because each family has its own font.
    line(right, FontFamily::Proportional, 13, body, "Кириллица: Быстрый линкор «Севастополь»");
    line(right, FontFamily::Proportional, 13, body, "Ελληνικά: Δ ημερομηνία · Ž Ł ő ș ț ŋ");
    line(right, FontFamily::Proportional, 13, body, "CJK: 大和 武蔵 しまかぜ [艦隊] 战舰世界");
    line(right, FontFamily::Semibold, 13, body, "CJK semibold: 战列舰 雪風");
    line(right, FontFamily::Semibold, 11, muted, "SYMBOLS");
    line(right, FontFamily::Proportional, 15, bright,
         "— – … · × ≈ → ▲ ▼ ✓ Δ “quoted” ± \xEF\xBF\xBD");
    // The same symbols as the line above at the same size, so a glyph present in one family and
    // absent from the other stands out.
    line(right, FontFamily::Semibold, 15, bright, "— – … · × ≈ → ▲ ▼ ✓ Δ “quoted” ± \xEF\xBF\xBD");
    line(right, FontFamily::Display, 18, bright, "Display: 2 431 PR · 56.4% WR → ▲");
}

// The view keeps no state and ignores its arguments: each frame is drawn afresh from constants,
// the theme and the viewport's size.
const ViewRegistration kText("text", [](const RenderArgs&) -> DrawFrame {
    return [] { draw_text_view(); };
});

}  // namespace

}  // namespace tidebell::render_view
