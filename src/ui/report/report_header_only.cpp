// Sections: decisions · header card · roster cards · the report.
#include "ui/report/report_header_only.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/report/report_parts.hpp"
#include "ui/streamer.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

// Every row gets a stroke, and this quiet one is for all but the user's own row, which takes the
// two red colours below.
constexpr Colour kRowStroke = rgb(0x1b2532);
// The channels are already multiplied by the opacity: at 10 % the red 226 becomes 23 and the alpha
// 255 becomes 26. Changing the colour or its opacity means working out all four numbers again.
constexpr Colour kOwnFill = premultiplied(23, 6, 8, 26);       // #e23d4d at 10 %
constexpr Colour kOwnStroke = premultiplied(90, 24, 31, 102);  // #e23d4d at 40 %

// Copies the players in row order and leaves their battle results behind, so a caller can rename
// the copies while the entry keeps the real names.
std::vector<PlayerRow> players_in(const std::vector<ResultRow>& rows) {
    std::vector<PlayerRow> players;
    players.reserve(rows.size());
    for (const ResultRow& row : rows)
        players.push_back(row.player);
    return players;
}

}  // namespace

// ---- Decisions ----

std::string roster_count_text(const std::vector<PlayerRow>& rows) {
    // Bots are left out of the players but still count as ships: 12 rows with 3 bots give "9
    // players · 12 ships".
    const auto players =
        std::count_if(rows.begin(), rows.end(), [](const PlayerRow& row) { return !row.is_bot; });
    return std::to_string(players) + " players · " + std::to_string(rows.size()) + " ships";
}

// The flags are tested one by one, so a row can carry several badges at once or none.
std::vector<Badge> roster_row_badges(const PlayerRow& row) {
    std::vector<Badge> badges;
    if (row.is_self) badges.push_back({"YOU", palette::kAccent});
    if (row.is_bot) badges.push_back({"BOT", palette::kMutedText});
    if (row.ship_is_test) badges.push_back({"NDA", palette::kAmber});
    return badges;
}

std::string header_ship_text(const ReplayReport& entry) {
    const std::string& ship = entry.self_ship;
    // The text is drawn right-aligned against the date, so the trailing blanks widen the gap
    // between the two. Without a ship the result is empty, blanks included, and the header skips
    // the drawing.
    return ship.empty() ? std::string() : "Your ship · " + ship + "   ";
}

// ---- Header card ----

namespace {

void header_card(const ReplayReport& entry) {
    report_card([&] {
        const float height = ImGui::GetFrameHeight();
        const float width = ImGui::GetContentRegionAvail().x;
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const ImVec2 start = ImGui::GetCursorScreenPos();
        // Reserves the whole row in the layout first, because the painter's texts below are placed
        // by absolute position from `start` and take no layout space themselves.
        ImGui::Dummy(ImVec2(width, height));
        const Painter painter = Painter::window();
        const float middle = start.y + height * 0.5f;
        const RichText mode = strong_text(entry.mode, 15.0f);
        const Rect mode_box =
            painter.text(ImVec2(start.x, middle), mode.text, mode.style, ImVec2(0, 0.5f));
        painter.text(ImVec2(mode_box.right() + spacing, middle), "· " + entry.map_name,
                     {FontFamily::Proportional, 13.0f, palette::kMutedText}, ImVec2(0, 0.5f));
        // The date is drawn before the ship because the ship's right end is measured from the
        // date's left edge. On the other side the map name follows the mode in the same way.
        const Rect date =
            painter.text(ImVec2(start.x + width, middle), entry.date_time,
                         {FontFamily::Proportional, 12.0f, palette::kBodyText}, ImVec2(1.0f, 0.5f));
        const std::string ship = header_ship_text(entry);
        if (!ship.empty())
            painter.text(ImVec2(date.left() - spacing, middle), ship,
                         {FontFamily::Proportional, 12.0f, palette::kAccent}, ImVec2(1.0f, 0.5f));
    });
}

// ---- Roster cards ----

void roster_title_line(std::string_view title, Colour colour, const std::vector<PlayerRow>& rows) {
    const float height = ImGui::GetFrameHeight();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, height));
    const Painter painter = Painter::window();
    const float middle = start.y + height * 0.5f;
    // The accent bar is 16 points tall, so starting 8 above the middle centres it on the title.
    painter.rect_filled(Rect::from_size(ImVec2(start.x, middle - 8.0f), ImVec2(4.0f, 16.0f)),
                        colour, 2.0f);
    const Rect title_box = painter.text(ImVec2(start.x + 4.0f + spacing, middle), title,
                                        {FontFamily::Semibold, 14.0f, colour}, ImVec2(0, 0.5f));
    painter.text(ImVec2(title_box.right() + spacing, middle), roster_count_text(rows),
                 {FontFamily::Proportional, 11.0f, palette::kMutedText}, ImVec2(0, 0.5f));
}

// The row's lines sit 12 points right of a 4 × 26 class bar centred beside them.
void roster_row_with_bar(const PlayerRow& row) {
    FrameStyle style;
    style.radius = 7.0f;
    style.stroke_width = 1.0f;
    style.stroke = row.is_self ? kOwnStroke : kRowStroke;
    if (row.is_self) style.fill = kOwnFill;
    style.margins = Margins{12.0f, 12.0f, 11.0f, 11.0f};
    framed_full_width(style, [&] {
        const Colour class_colour = class_color(row.ship_class);
        const ImVec2 start = ImGui::GetCursorScreenPos();
        // Moves the content past the bar (4 points) and its gap (8). The bar itself is painted
        // last, once the height of the lines is known.
        ImGui::SetCursorScreenPos(ImVec2(start.x + 4.0f + 8.0f, start.y));
        // The group makes both lines one item, so the item rectangle read after `EndGroup` spans
        // the two of them rather than the ship line alone.
        ImGui::BeginGroup();
        // Only the vertical spacing is tightened and the horizontal one is kept. The push must be
        // matched by the pop below, or the 3 points would leak into whatever is drawn next.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                            ImVec2(ImGui::GetStyle().ItemSpacing.x, 3.0f));
        player_name_line(row.clan_tag, row.name, roster_row_badges(row));
        ship_label(row.tier_roman, row.ship_class, class_colour, row.ship_name, std::nullopt);
        ImGui::PopStyleVar();
        ImGui::EndGroup();
        const Rect lines{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        // With lines from 100 to 136 the middle is 118, and the 26-point bar runs from 105 to 131.
        const float middle = (lines.top() + lines.bottom()) * 0.5f;
        Painter::window().rect_filled(
            Rect::from_size(ImVec2(start.x, middle - 13.0f), ImVec2(4.0f, 26.0f)), class_colour,
            2.0f);
    });
}

}  // namespace

void roster_card(std::string_view title, Colour colour, const std::vector<PlayerRow>& rows,
                 std::string_view search) {
    report_card([&] {
        // The title gets the unfiltered rows, so its counts stay the same while the user types a
        // search.
        roster_title_line(title, colour, rows);
        vertical_space(8.0f);
        for (const PlayerRow& row : rows) {
            // A row that does not match is skipped together with its gap, so the remaining rows
            // close up.
            if (!player_row_matches(row, search)) continue;
            roster_row_with_bar(row);
            vertical_space(3.0f);
        }
    });
}

// ---- The report ----

std::string header_only_note(std::string_view read_error) {
    // An empty error means the file was read without complaint and selects the general note. The
    // caller picks the note's colour by the same test, so text and colour change together.
    if (read_error.empty()) return std::string(kHeaderOnlyNote);
    return "This replay file is damaged and could not be read in full (" + std::string(read_error) +
           "). The roster below comes from its header; damage, kills and the outcome are lost "
           "with the rest of the file.";
}

void show_header_only_report(const ReplayReport& entry, bool streamer_mode, std::string_view search,
                             std::string_view read_error) {
    header_card(entry);
    vertical_space(12.0f);
    report_note(header_only_note(read_error),
                read_error.empty() ? palette::kMutedText : palette::kAmber,
                ImGui::GetStyle().ItemSpacing.x);
    vertical_space(10.0f);
    // Masking changes rows in place, so it works on copies and leaves the entry alone. The mask is
    // built from both sides while they still hold the real names, and only then applied to each;
    // masking one side before building it would feed aliases into the mask.
    std::vector<PlayerRow> allies = players_in(entry.allies);
    std::vector<PlayerRow> enemies = players_in(entry.enemies);
    const StreamerMask mask = build_streamer_mask(streamer_mode, allies, enemies);
    streamer_apply_to_rows(mask, allies);
    streamer_apply_to_rows(mask, enemies);
    equal_columns("##header_only_rosters", 2, [&](int column) {
        if (column == 0)
            roster_card("ALLIES", palette::kAlly, allies, search);
        else
            roster_card("ENEMIES", palette::kEnemy, enemies, search);
    });
}

}  // namespace tidebell::ui
