/*
 * Draws the armour panel anew each frame and holds the functions that work out its texts,
 * positions and state. `armor_panel` fixes the panel's rectangle, looks up a stored failure for
 * the selected ship, lets `armor_panel_mode` pick one of four states and hands the rectangle to
 * that state's drawing function. In the mesh state the plate under the pointer comes back from
 * `render_armor_view`, and that one value feeds both the legend's marker and the tooltip. The
 * selection lives in `UiState` and failures in the service, so the retry button only has to clear
 * the failure for a later frame to show another state.
 */
#include "ui/armory/armor_panel.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "ui/armory/ship3d.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kArmorPanelFill = rgb(0x05080d);
constexpr Colour kTitle = rgb(0xeef2f6);
constexpr Colour kLegendLabel = rgb(0xb4c0cc);
constexpr Colour kScaleCaption = rgb(0x687684);
constexpr Colour kScaleOutline = rgb(0x1b2532);
constexpr Colour kSpinner = rgb(0xe23d4d);
constexpr float kRadius = 13.0f;

// One knot of the legend's scale: a thickness in millimetres and the fraction of the bar's width
// at which it sits.
struct ScalePoint {
    float thickness;
    float position;
};
// Thicknesses must rise strictly, because `thickness_scale` divides by the difference between
// neighbours. Thin plates get more room: the first 25 mm take 22% of the bar, while the 270 mm
// from 160 to 430 take 32%.
constexpr std::array<ScalePoint, 5> kScale = {
    {{0.0f, 0.0f}, {25.0f, 0.22f}, {60.0f, 0.44f}, {160.0f, 0.68f}, {430.0f, 1.0f}}};

struct ZoneName {
    std::string_view zone;
    std::string_view label;
};
// Zone names are compared exactly, including case. A new row needs the array's count raised with
// it, or the table no longer compiles.
constexpr std::array<ZoneName, 10> kZoneLabels = {{
    {"Bow", "Bow · fore end plating"},
    {"Hull", "Hull plating"},
    {"Stern", "Stern · aft end plating"},
    {"Turret", "Main turret"},
    {"Citadel", "Citadel"},
    {"Casemate", "Casemate"},
    {"Barbette", "Barbette"},
    {"SteeringGear", "Steering gear"},
    {"Superstructure", "Superstructure"},
    {"TorpedoProtection", "Torpedo bulkhead"},
}};

// Cuts the fraction off instead of rounding, so 18.9 gives "18". The value must be finite, since
// the conversion to an integer is undefined otherwise.
std::string whole_mm(float thickness) {
    return fmt::format("{}", static_cast<long long>(std::trunc(thickness)));
}

}  // namespace

// ---- Zone labels ----

std::string split_words(std::string_view text) {
    std::string out;
    // Four spare bytes hold the first four inserted spaces without a second allocation; a longer
    // result simply grows the string.
    out.reserve(text.size() + 4);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // Moves `i` past one whole character, and sets `c` negative for malformed bytes. Those
        // bytes are copied through unchanged and get no space.
        U8_NEXT(bytes, i, length, c);
        // Capitals in a run are each split off: "AABow" becomes "A A Bow".
        if (start > 0 && c >= 0 && u_hasBinaryProperty(c, UCHAR_UPPERCASE)) out.push_back(' ');
        // Copies the source bytes from `start` to `i` rather than encoding `c` again, so a
        // multi-byte character stays as it was.
        out.append(
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

std::string zone_label(std::string_view zone) {
    for (const ZoneName& entry : kZoneLabels)
        if (entry.zone == zone) return std::string(entry.label);
    return split_words(zone);
}

// ---- Model ----

float armor_panel_height(float offered) {
    // The lower limit wins over the offer: 300 gives 420, so the panel is then taller than the
    // space offered. An offer of 900 gives 760.
    return std::clamp(offered, 420.0f, 760.0f);
}

float thickness_scale(float thickness) {
    // Written as a negated test so that NaN lands here too; it would fail each comparison below
    // and come out as 1.
    if (!(thickness > 0.0f)) return 0.0f;
    for (std::size_t i = 1; i < kScale.size(); ++i) {
        // The first knot at or above the thickness closes the segment that holds it, which is why
        // the loop starts at the second knot.
        if (thickness <= kScale[i].thickness) {
            const ScalePoint& a = kScale[i - 1];
            const ScalePoint& b = kScale[i];
            // Linear between the two knots: 40 mm lies between 25 and 60, so it gives 0.22 + 0.22
            // · 15 / 35, about 0.314.
            return a.position + (b.position - a.position) * (thickness - a.thickness) /
                                    (b.thickness - a.thickness);
        }
    }
    // Anything thicker than the last knot, 430 mm, stays at the bar's right end.
    return 1.0f;
}

ArmorPanelMode armor_panel_mode(bool ship_selected, bool mesh_present, bool failed) {
    if (!ship_selected) return ArmorPanelMode::NoShip;
    // A mesh at hand wins over a stored failure, so an old error does not hide a ship that can be
    // drawn.
    if (mesh_present) return ArmorPanelMode::Mesh;
    return failed ? ArmorPanelMode::Failed : ArmorPanelMode::Loading;
}

std::string_view armor_loading_text(bool reading_game_data) {
    return reading_game_data ? "Reading game data (first time, ~15s)…" : "Loading armor mesh…";
}

std::string armor_counts_text(const ShipArmor& mesh) {
    return fmt::format("{} plates · {} sections", mesh.tris.size(), mesh.zones.size());
}

std::string_view outcome_word(PenResult result) {
    switch (result) {
        case PenResult::Overmatch:
            return "OVERMATCH";
        case PenResult::Penetrates:
            return "PENETRATION";
        case PenResult::Ricochet:
            return "RICOCHET";
        case PenResult::RicochetRisk:
            return "RICOCHET RISK";
        // Leaves the switch for the shared return below, so the function also has a result for a
        // value outside the enumeration.
        case PenResult::NoPenetration:
            break;
    }
    return "NO PENETRATION";
}

// The colours come from `result_color`, as the tooltip's do, so a swatch and the outcome it
// explains match.
std::array<LegendEntry, 5> penetration_legend() {
    return {{{"Overmatch", result_color(PenResult::Overmatch)},
             {"Penetrate", result_color(PenResult::Penetrates)},
             {"Ricochet risk", result_color(PenResult::RicochetRisk)},
             {"Ricochet", result_color(PenResult::Ricochet)},
             {"No pen", result_color(PenResult::NoPenetration)}}};
}

TooltipText armor_tooltip_text(const ArmorHover& hover, bool pen_view) {
    TooltipText text;
    text.thickness = {whole_mm(hover.thickness) + " mm", {FontFamily::Display, 17.0f, kTitle}};
    std::string zone = zone_label(hover.zone);
    // The material joins the zone's block as a second line, so it is measured and wrapped together
    // with the label.
    if (!hover.material.empty()) zone += "\n" + hover.material;
    text.zone = {std::move(zone), {FontFamily::Semibold, 11.0f, palette::kMutedText}};
    // The plate behind is coloured by its own result, not the front plate's, and is named in both
    // views.
    if (hover.behind)
        text.behind = RichText{
            "then " + whole_mm(hover.behind->thickness) + " mm  " + zone_label(hover.behind->zone),
            {FontFamily::Semibold, 11.0f, result_color(hover.behind->result)}};
    // Needs both the penetration view and a computed result. Otherwise the block stays empty and
    // `armor_tooltip` reserves no height for it.
    if (pen_view && hover.result)
        text.outcome = RichText{fmt::format("{}  ·  {:.0f}°", outcome_word(*hover.result),
                                            static_cast<double>(hover.angle)),
                                {FontFamily::Semibold, 12.0f, result_color(hover.result)}};
    return text;
}

ImVec2 tooltip_position(ImVec2 anchor, ImVec2 size, const Rect& panel) {
    // In a panel whose right edge is at 800, a tooltip 150 wide with its anchor at 700 would start
    // at 716; it is held to 644 and so ends at 794.
    return ImVec2(std::min(anchor.x + 16.0f, panel.right() - size.x - 6.0f),
                  std::min(anchor.y + 16.0f, panel.bottom() - size.y - 6.0f));
}

// ---- Drawing ----

namespace {

constexpr float kTooltipWrap = 180.0f;

// Puts the next item of `width` in the middle of the panel.
void centre_in(const Rect& rect, float width) {
    // Only x changes; the height is wherever the previous item left the cursor, so this must be
    // called again before each item.
    ImGui::SetCursorScreenPos(
        ImVec2(rect.centre().x - width * 0.5f, ImGui::GetCursorScreenPos().y));
}

void no_ship_prompt(const Rect& rect) {
    Painter::window().text(rect.centre(), "Pick a ship to inspect its armor",
                           {FontFamily::Semibold, 14.0f, palette::kMutedText}, ImVec2(0.5f, 0.5f));
}

// The spinner and its caption, centred, starting at 0.42 of the panel's height.
void loading_state(const Rect& rect, bool reading_game_data, WindowRequests& window) {
    // Only the height of this starting point matters, as `centre_in` sets x anew for each item.
    ImGui::SetCursorScreenPos(
        ImVec2(rect.left(), rect.top() + round_to_32nds(0.42f * rect.height())));
    centre_in(rect, 28.0f);
    spinner(28.0f, kSpinner, window);
    vertical_space(10.0f);
    const TextStyle style{FontFamily::Proportional, 13.0f, palette::kMutedText};
    const std::string_view text = armor_loading_text(reading_game_data);
    centre_in(rect, text_size(text, style).x);
    label(text, style);
    // Asks for another frame for as long as this state shows, so a mesh that arrives is picked up
    // without waiting for input.
    window.request_repaint();
}

// A failed extraction: what went wrong and a button that asks for the ship once more.
void failed_state(const Rect& rect, const std::string& index, const std::string& failure,
                  const ArmorService& service) {
    ImGui::SetCursorScreenPos(
        ImVec2(rect.left(), rect.top() + round_to_32nds(0.38f * rect.height())));
    const TextStyle title{FontFamily::Semibold, 14.0f, kTitle};
    const std::string_view heading = "Couldn't load this ship's armor";
    centre_in(rect, text_size(heading, title).x);
    label(heading, title);
    vertical_space(4.0f);
    const TextStyle body{FontFamily::Proportional, 12.0f, palette::kMutedText};
    // Leaves 20 points on each side of a narrow panel and stops at 520 in a wide one: a width of
    // 400 gives 360, 800 gives 520.
    const float wrap = std::min(rect.width() - 40.0f, 520.0f);
    // Centres the wrapping width, not the text's own; the 0.5 passed below then aligns the lines
    // within it.
    centre_in(rect, wrap);
    wrapped_label(failure, body, wrap, 0.5f);
    vertical_space(8.0f);
    // The button's width: its text and 13 points of padding on each side.
    centre_in(rect, text_size("Try again", {FontFamily::Proportional, 13.0f, kTitle}).x + 26.0f);
    // Only drops the stored failure. `show_armory` calls `get_or_request_armor` in every frame
    // with a selected ship, and that call makes the new request.
    if (secondary_button("Try again").clicked) clear_armor_failure(service, index);
}

void thickness_legend(const Painter& painter, float x, float y,
                      const std::optional<ArmorHover>& hover) {
    // Each band starts where the one before ended, so the bands must come in order of rising
    // limit.
    float previous = 0.0f;
    for (const ThicknessBand& band : thickness_bands()) {
        const float from = x + kScaleBarWidth * thickness_scale(previous);
        const float to = x + kScaleBarWidth * thickness_scale(band.limit);
        painter.rect_filled(Rect{ImVec2(from, y), ImVec2(to, y + 9.0f)}, band.colour);
        previous = band.limit;
    }
    // Drawn after the bands so that the outline lies on top of their edges.
    painter.rect_stroke(Rect{ImVec2(x, y), ImVec2(x + kScaleBarWidth, y + 9.0f)}, kScaleOutline,
                        1.0f, 2.0f);
    // Ticks go through the same scale as the bands: 14 mm sits about 29.6 points from the left,
    // and "400+" about 231.5, a little short of the bar's end at 240.
    constexpr std::array<std::pair<float, std::string_view>, 5> kTicks = {
        {{0.0f, "0"}, {14.0f, "14"}, {33.0f, "33"}, {160.0f, "160"}, {400.0f, "400+"}}};
    const TextStyle tick_style{FontFamily::Semibold, 9.5f, palette::kMutedText};
    for (const auto& [mm, text] : kTicks) {
        const float tx = x + kScaleBarWidth * thickness_scale(mm);
        painter.line(ImVec2(tx, y - 4.0f), ImVec2(tx, y), palette::kMutedText, 1.0f);
        painter.text(ImVec2(tx, y - 5.0f), text, tick_style, ImVec2(0.5f, 1.0f));
    }
    painter.text(ImVec2(x + 250.0f, y + 4.5f), "mm · nonlinear scale",
                 {FontFamily::Semibold, 9.5f, kScaleCaption}, ImVec2(0.0f, 0.5f));
    if (hover) {
        const float m = x + kScaleBarWidth * thickness_scale(hover->thickness);
        // A small triangle under the bar, its tip 1 point below the lower edge and pointing up at
        // the hovered thickness.
        const std::array<ImVec2, 3> marker = {ImVec2(m - 4.0f, y + 15.0f),
                                              ImVec2(m + 4.0f, y + 15.0f), ImVec2(m, y + 10.0f)};
        painter.convex_filled(marker, kTitle);
    }
}

void pen_legend(const Painter& painter, float x, float y) {
    const TextStyle style{FontFamily::Semibold, 10.0f, kLegendLabel};
    for (const LegendEntry& entry : penetration_legend()) {
        painter.rect_filled(Rect::from_size(ImVec2(x, y), ImVec2(10.0f, 10.0f)), entry.colour,
                            2.0f);
        const Rect text = painter.text(ImVec2(x + 14.0f, y), entry.label, style);
        // `x` is this function's own copy. Each entry takes a 10-point swatch, a 4-point gap, its
        // text as measured by the painter and 12 points before the next.
        x += 14.0f + text.width() + 12.0f;
    }
}

void armor_tooltip(const Painter& painter, const Rect& rect, const ArmorHover& hover,
                   bool pen_view) {
    // Every block is measured before anything is painted, because the box needs its final size and
    // has to lie beneath the text.
    const TooltipText text = armor_tooltip_text(hover, pen_view);
    const ImVec2 g1 = text_size(text.thickness.text, text.thickness.style);
    const ImVec2 g2 = text_size(text.zone.text, text.zone.style, kTooltipWrap);
    // A missing block measures as zero, so it has no say in the widest line below.
    const ImVec2 g3 = text.behind ? text_size(text.behind->text, text.behind->style) : ImVec2();
    const ImVec2 g4 = text.outcome ? text_size(text.outcome->text, text.outcome->style) : ImVec2();
    // The 24 points are 10 above, 4 between thickness and zone, and 10 below. The gaps added for
    // the optional blocks must agree with the y positions further down.
    float height = g1.y + g2.y + 24.0f;
    if (text.behind) height += g3.y + 3.0f;
    if (text.outcome) height += g4.y + 6.0f;
    const ImVec2 size(std::max({g1.x, g2.x, g3.x, g4.x}) + 20.0f, height);
    const ImVec2 p = tooltip_position(ImVec2(hover.anchor[0], hover.anchor[1]), size, rect);
    const Rect box = Rect::from_size(p, size);
    painter.rect_filled(box, premultiply_in_linear_light(0x10, 0x18, 0x22, 240), 10.0f);
    painter.rect_stroke(box, palette::kBorder, 1.0f, 10.0f);
    // A 4-point stripe left of the thickness, in the colour that thickness has in the plate
    // legend.
    painter.rect_filled(
        Rect{ImVec2(p.x + 10.0f, p.y + 12.0f), ImVec2(p.x + 14.0f, p.y + 10.0f + g1.y)},
        thickness_color(hover.thickness), 2.0f);
    const float x = p.x + 18.0f;
    const float y1 = p.y + 10.0f;
    painter.text(ImVec2(x, y1), text.thickness.text, text.thickness.style);
    const float y2 = y1 + g1.y + 4.0f;
    painter.text(ImVec2(x, y2), text.zone.text, text.zone.style, ImVec2(0, 0), kTooltipWrap);
    const float y3 = y2 + g2.y + 3.0f;
    if (text.behind) painter.text(ImVec2(x, y3), text.behind->text, text.behind->style);
    if (text.outcome) {
        // `y3` already includes a 3-point gap, so without a plate behind another 3 make up the 6
        // counted in the height.
        const float y4 = text.behind ? y3 + g3.y + 6.0f : y3 + 3.0f;
        painter.text(ImVec2(x, y4), text.outcome->text, text.outcome->style);
    }
}

void mesh_state(const Rect& rect, const Response& response, UiState& state, const ShellSpec& shell,
                const ShipArmor& mesh, WindowRequests& window) {
    // The ship is drawn first so that the name, the counts and the legend lie over it.
    const std::optional<ArmorHover> hover = render_armor_view(rect, response, mesh, state, shell);
    const Painter painter = Painter::window();
    painter.text(ImVec2(rect.left() + 14.0f, rect.top() + 12.0f), mesh.name,
                 {FontFamily::Semibold, 18.0f, kTitle});
    painter.text(ImVec2(rect.left() + 14.0f, rect.top() + 36.0f), armor_counts_text(mesh),
                 {FontFamily::Semibold, 10.5f, palette::kMutedText});
    painter.text(ImVec2(rect.right() - 12.0f, rect.top() + 12.0f),
                 "drag to rotate · scroll to zoom",
                 {FontFamily::Semibold, 10.0f, palette::kMutedText}, ImVec2(1.0f, 0.0f));
    const float legend_x = rect.left() + 14.0f;
    const float legend_y = rect.bottom() - 24.0f;
    if (state.armory_pen_view)
        pen_legend(painter, legend_x, legend_y);
    else
        thickness_legend(painter, legend_x, legend_y, hover);
    // Comes after the texts and the legend so that the tooltip covers them where they overlap.
    if (hover) armor_tooltip(painter, rect, *hover, state.armory_pen_view);
    // A drag that began on the panel keeps asking for frames while the button is held, so the view
    // follows it.
    if (response.pressed && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) window.request_repaint();
}

}  // namespace

void armor_panel(UiState& state, const ShellSpec& shell, const ShipArmor* mesh,
                 const ArmorService& service, float width, float offered, WindowRequests& window) {
    const float height = armor_panel_height(offered);
    // Kept because the state functions move the cursor freely; the panel's place in the layout is
    // set again from it at the end.
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    const Rect rect = Rect::from_size(top_left, ImVec2(width, height));
    FrameStyle frame;
    frame.fill = kArmorPanelFill;
    frame.stroke = palette::kBorder;
    frame.stroke_width = 1.0f;
    frame.radius = kRadius;
    frame.shadow = Shadow{ImVec2(0.0f, 7.0f), 27.0f, 0.0f, premultiplied(0, 0, 0, 80)};
    paint_frame_background(Painter::window(), rect, frame);

    const std::optional<std::string> failure =
        state.armory_ship ? armor_failure(service, *state.armory_ship) : std::nullopt;
    const ArmorPanelMode mode =
        armor_panel_mode(state.armory_ship.has_value(), mesh != nullptr, failure.has_value());
    ImGui::PushID("armor-panel");
    Painter::window().rect_filled(rect, kArmorPanelFill, kRadius);
    switch (mode) {
        case ArmorPanelMode::NoShip:
            no_ship_prompt(rect);
            break;
        case ArmorPanelMode::Loading:
            loading_state(rect, armor_flags(service).reading_game_data, window);
            break;
        // This state needs both a selected ship and a failure, so both optionals hold a value
        // here.
        case ArmorPanelMode::Failed:
            failed_state(rect, *state.armory_ship, *failure, service);
            break;
        // Chosen only when `mesh` is not null, which the dereference below relies on. A mesh
        // without a selected ship gives `NoShip` instead.
        case ArmorPanelMode::Mesh: {
            // Only the ship senses drags: in the other states the panel's own buttons must get
            // the pointer.
            const Response response = interact(rect, "armor-panel", true);
            if (response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow);
            mesh_state(rect, response, state, shell, *mesh, window);
            break;
        }
    }
    ImGui::PopID();
    // Back to the corner, then one item of the panel's full size: the layout advances by exactly
    // this rectangle whatever was drawn inside. `armory_body` reads the cursor afterwards to find
    // the panel's bottom.
    ImGui::SetCursorScreenPos(top_left);
    ImGui::Dummy(rect.size());
}

}  // namespace tidebell::ui
