/*
 * Turns one team's battle rows into a sortable, searchable table and reports what was clicked in
 * it. Cell texts are prepared ahead from the full row list, one entry a row; drawing then filters
 * and sorts pointers into that list and finds each row's texts by its place there. Rows and texts
 * must therefore be of the same list in the same order. Header and body each walk the columns on
 * their own and have to agree on their number and order. Row highlights are collected while the
 * cells are drawn and painted once the table has ended.
 */
#include "ui/report/results_table.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/saturating.hpp"
#include "core/unicode_case.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kDamageBar = premultiplied(113, 31, 39, 128);
constexpr Colour kSunk = premultiplied(179, 86, 79, 204);
constexpr Colour kTestNote = premultiplied(193, 158, 83, 230);

// Serves both as the header row's minimum height and as the height the plain labels are centred
// in; the sortable labels read the same figure back from the table.
constexpr float kResultsHeaderHeight = 16.0f;
// The leading space is part of the text, so it is measured with the marker when a header is
// right-aligned.
constexpr std::string_view kSortMarker = " \u25BC";

// Screen order; PR is left out of tables without a PR column.
constexpr std::array<ResultsColumn, 12> kResultsColumns{{
    {"#", ResultsSortKey::None, 16.0f},
    {"PLAYER", ResultsSortKey::None, 0.0f},
    {"BATTLE PR", ResultsSortKey::Pr, 66.0f},
    {"XP", ResultsSortKey::Xp, 62.0f},
    {"DMG", ResultsSortKey::Dmg, 96.0f},
    {"SPOT", ResultsSortKey::Spot, 84.0f},
    {"POT", ResultsSortKey::Pot, 104.0f},
    {"RECV", ResultsSortKey::Recv, 92.0f},
    {"HITS", ResultsSortKey::Hits, 50.0f},
    {"K", ResultsSortKey::K, 30.0f},
    {"DIST", ResultsSortKey::Dist, 56.0f},
    {"TIME", ResultsSortKey::Time, 50.0f},
}};

// The columns without PR: every one of `kResultsColumns` but its third.
constexpr std::array<ResultsColumn, 11> kColumnsWithoutPr = [] {
    // Copies in screen order during compilation: twelve columns less the one PR column fill all
    // eleven places. A column added above without raising this size makes `n` run past the end,
    // which a constant expression refuses to compile; a size set too large would leave empty
    // columns at the end.
    std::array<ResultsColumn, 11> out{};
    std::size_t n = 0;
    for (const ResultsColumn& column : kResultsColumns)
        if (column.key != ResultsSortKey::Pr) out[n++] = column;
    return out;
}();

// The columns a table shows, without copying them.
std::span<const ResultsColumn> shown_results_columns(bool pr_column) {
    // Both arrays have static storage, so the returned span stays valid after the call.
    if (pr_column) return kResultsColumns;
    return kColumnsWithoutPr;
}

// The battle's value a sort key or column reads; null for None.
std::optional<double> BattleResultValues::*value_of(ResultsSortKey key) {
    // Returns a pointer to the member rather than its value, so sorting and the value cells read a
    // column through one mapping. A new sort key needs its case here, or it reads as having no
    // value.
    switch (key) {
        case ResultsSortKey::Pr:
            return &BattleResultValues::battle_pr;
        case ResultsSortKey::Xp:
            return &BattleResultValues::xp;
        case ResultsSortKey::Dmg:
            return &BattleResultValues::damage;
        case ResultsSortKey::Spot:
            return &BattleResultValues::spotting_damage;
        case ResultsSortKey::Pot:
            return &BattleResultValues::potential_damage;
        case ResultsSortKey::Recv:
            return &BattleResultValues::received_damage;
        case ResultsSortKey::K:
            return &BattleResultValues::frags;
        case ResultsSortKey::Hits:
            return &BattleResultValues::hits;
        case ResultsSortKey::Dist:
            return &BattleResultValues::distance;
        case ResultsSortKey::Time:
            return &BattleResultValues::battle_survival;
        case ResultsSortKey::None:
            break;
    }
    return nullptr;
}

std::optional<double> value_at(const ResultRow& row, ResultsSortKey key) {
    // None has no member, and dereferencing a null member pointer is undefined, so it is tested
    // first. An empty result means either no such value for the key or none recorded for this row.
    const auto member = value_of(key);
    return member == nullptr ? std::nullopt : row.result.*member;
}

CellText valued(std::string text) {
    // The colour is judged from the finished text, so a formatter that fell back to the missing
    // mark comes out muted without the caller checking for it.
    const Colour colour = text == kMissingValue ? palette::kMutedText : palette::kBrightText;
    return CellText{std::move(text), colour};
}

CellText missing(Colour colour) {
    return CellText{std::string(kMissingValue), colour};
}

// A whole number rounded half away from zero, held to the 64-bit range.
std::int64_t rounded(double v) {
    return saturating_i64(std::round(v));
}

}  // namespace

// ---- Row readers and decisions ----

double stat_by_key(const ResultRow& row, ResultsSortKey key) {
    // With None every row yields 0, so all rows compare equal and a stable sort leaves them in the
    // order given.
    if (key == ResultsSortKey::None) return 0.0;
    std::optional<double> value = value_at(row, key);
    // Follows the same order of fallbacks as the PR cell: the battle's PR, then the player's `pr`,
    // then `account_pr`. With no battle PR and a `pr` of 1450, the row sorts as 1450.
    if (key == ResultsSortKey::Pr && !value && row.player.stats) {
        value = row.player.stats->pr;
        if (!value) value = row.player.stats->account_pr;
    }
    // A NaN would compare false against everything and break the ordering std::stable_sort
    // requires, so a missing or non-finite value counts as 0.
    return value && std::isfinite(*value) ? *value : 0.0;
}

bool result_row_matches(const ResultRow& row, std::string_view search) {
    return player_row_matches(row.player, search);
}

std::vector<const ResultRow*> shown_result_rows(std::span<const ResultRow> rows,
                                                std::string_view search, ResultsSortKey key) {
    // The pointers refer into `rows`, which must outlive the result; the drawing code also
    // subtracts them from its start to find a row's index.
    std::vector<const ResultRow*> shown;
    shown.reserve(rows.size());
    for (const ResultRow& row : rows)
        if (result_row_matches(row, search)) shown.push_back(&row);
    if (shown.size() > 1)
        std::stable_sort(shown.begin(), shown.end(), [key](const ResultRow* a, const ResultRow* b) {
            // Largest first, ties in their given order: damages of 50000, 80000 and 80000 come out
            // as the second, third and first row.
            return stat_by_key(*a, key) > stat_by_key(*b, key);
        });
    return shown;
}

bool results_pr_column(std::span<const ResultRow* const> shown) {
    // Asks for stats, not for a battle PR, so a battle PR alone does not bring up the column. Only
    // the rows passed in count: a search that leaves just rows without stats removes it, and an
    // empty list gives false.
    return std::any_of(shown.begin(), shown.end(),
                       [](const ResultRow* row) { return row->player.stats.has_value(); });
}

std::size_t results_player_count(std::span<const ResultRow> rows) {
    return static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [](const ResultRow& row) { return !row.player.is_bot; }));
}

std::string results_count_text(std::size_t players, std::size_t ships) {
    // The two numbers differ by the bots: seven rows of which two are bots read "5 players · 7
    // ships".
    return fmt::format("{} players · {} ships", players, ships);
}

std::string team_damage_text(double team_damage) {
    return format_compact(team_damage) + " team dmg";
}

ResultsTableClicks first_click(ResultsTableClicks allies, ResultsTableClicks enemies) {
    // Key and row are chosen independently, so a header click in one table and a row click in the
    // other both survive. Where both tables report the same kind, the allies' wins.
    ResultsTableClicks out;
    out.key = allies.key != ResultsSortKey::None ? allies.key : enemies.key;
    out.row = allies.row != nullptr ? allies.row : enemies.row;
    return out;
}

// ---- Columns ----

std::span<const ResultsColumn> all_results_columns() {
    return kResultsColumns;
}

std::vector<ResultsColumn> results_columns(bool pr_column) {
    const std::span<const ResultsColumn> shown = shown_results_columns(pr_column);
    return {shown.begin(), shown.end()};
}

// ---- Cell texts ----

Colour results_damage_colour(double damage) {
    // Tested from the highest limit down, each limit belonging to its own colour: 80000 takes the
    // second colour, 79999 the third. A NaN fails every comparison and ends at the body colour.
    if (damage >= 110000.0) return rgb(0xc084fc);
    if (damage >= 80000.0) return rgb(0x22d3ee);
    if (damage >= 55000.0) return rgb(0x4ade80);
    if (damage >= 35000.0) return palette::kBrightText;
    return palette::kBodyText;
}

CellText results_pr_cell(const ResultRow& row, bool test_flag) {
    // A bot has no rating: its damage says nothing about a player's skill.
    if (test_flag || row.player.is_bot) return missing(palette::kFaint);
    // The estimate flag is replaced together with the value at each fallback, so the mark in the
    // text belongs to the number actually shown.
    std::optional<double> value = row.result.battle_pr;
    bool estimated = row.result.battle_pr_estimated;
    if (!value && row.player.stats) {
        const PlayerStats& stats = *row.player.stats;
        value = stats.pr;
        estimated = stats.pr_estimated;
        if (!value) {
            value = stats.account_pr;
            estimated = stats.account_pr_estimated;
        }
    }
    // The fallbacks look only for an absent value. A battle PR that is present but not finite does
    // not move on to the player's stats; it shows the missing mark.
    if (!value || !std::isfinite(*value)) return missing(palette::kFaint);
    return CellText{format_opt(value, estimated), pr_scale_colour(*value)};
}

CellText results_damage_cell(const ResultRow& row) {
    // Missing damage is treated as 0 for text and colour alike.
    const double d = row.result.damage.value_or(0.0);
    return CellText{format_compact_or_dash(d), results_damage_colour(d)};
}

double damage_bar_fraction(const ResultRow& row, double damage_scale) {
    const double d = row.result.damage.value_or(0.0);
    const double f = d / damage_scale;
    // Damage 60000 on a scale of 120000 gives 0.5. A scale of 0 gives NaN for zero damage, which
    // must be caught first since std::clamp would pass it through, and infinity for positive
    // damage, which clamps to a full bar.
    return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

std::string survival_time_text(std::optional<double> seconds) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // times.
    if (!seconds || !(*seconds > 0.0)) return std::string(kMissingValue);
    const std::int64_t s = saturating_i64(*seconds);
    // Minutes are not carried into hours: 754 seconds read "12:34" and 3725 read "62:05".
    return fmt::format("{}:{:02}", s / 60, s % 60);
}

CellText results_value_cell(ResultsSortKey column, const ResultRow& row) {
    const std::optional<double> v = value_at(row, column);
    switch (column) {
        case ResultsSortKey::Xp:
            // Anything nearer to zero than 0.5 would round to 0, so it shows the missing mark,
            // while 0.5 itself rounds to 1. The test uses the magnitude, so larger negative values
            // are still printed.
            if (!v || !std::isfinite(*v) || std::fabs(*v) < 0.5)
                return missing(palette::kMutedText);
            return valued(format_thousands(rounded(*v)));
        case ResultsSortKey::Spot:
        case ResultsSortKey::Pot:
        case ResultsSortKey::Recv:
            return valued(format_compact_or_dash(v));
        case ResultsSortKey::Hits:
            // The negated comparison rejects NaN, zero and negative values; infinity passes it and
            // needs the separate test.
            if (!v || !(*v > 0.0) || !std::isfinite(*v)) return missing(palette::kMutedText);
            return valued(format_compact(*v));
        case ResultsSortKey::K:
            // Ties to even, as the report's own kill count; never "—".
            return valued(std::to_string(saturating_i64(std::nearbyint(v.value_or(0.0)))));
        case ResultsSortKey::Dist:
            if (!v || !(*v > 0.0) || !std::isfinite(*v)) return missing(palette::kMutedText);
            // Small positive distances still get a number: 0.04 prints as "0.0", not as the
            // missing mark.
            return valued(fmt::format("{:.1f}", *v));
        case ResultsSortKey::Time:
            return valued(survival_time_text(v));
        // PR and damage have cell functions of their own; asked for here, they give the muted
        // missing mark.
        case ResultsSortKey::Pr:
        case ResultsSortKey::Dmg:
        case ResultsSortKey::None:
            break;
    }
    return missing(palette::kMutedText);
}

std::vector<Badge> result_badges(const ResultRow& row, std::int64_t mvp_account_id) {
    std::vector<Badge> badges;
    // An id of 0 stands for no MVP, so rows whose own account id is 0 are not all marked. The
    // order of these pushes is also a priority: when the name line runs short of width, badges are
    // dropped from the end, and MVP goes last.
    if (mvp_account_id != 0 && row.player.account_id == mvp_account_id)
        badges.push_back({"MVP", palette::kAmber});
    if (row.player.is_self) badges.push_back({"YOU", palette::kAccent});
    if (row.player.is_bot) badges.push_back({"BOT", palette::kMutedText});
    if (row.player.ship_is_test) badges.push_back({"NDA", palette::kAmber});
    return badges;
}

Colour result_strip_colour(const ResultRow& row) {
    const Colour colour = class_color(row.player.ship_class);
    // A sunk ship keeps its class hue, scaled to 0.4.
    return row.result.survived ? colour : colour * 0.4f;
}

ResultRowTexts result_row_texts(const ResultRow& row, std::int64_t mvp_account_id) {
    const bool test = row.player.ship_is_test;
    ResultRowTexts texts;
    texts.row_id = fmt::format("results_row/{}", row.player.account_id);
    texts.pr.cell = results_pr_cell(row, test);
    // Skips "#", PLAYER and BATTLE PR, so `values[0]` is XP and `values[i]` belongs to column i +
    // 3. The row drawing takes the same offset but loops over the columns, so `values` has to hold
    // exactly the nine that remain.
    const auto columns = all_results_columns().subspan(3);
    for (std::size_t i = 0; i < texts.values.size(); ++i) {
        const ResultsSortKey key = columns[i].key;
        // A test ship's figures are masked while the texts are prepared, in the same faint colour
        // as its PR, so the cells have no number to draw.
        if (test)
            texts.values[i].cell = missing(palette::kFaint);
        else if (key == ResultsSortKey::Dmg)
            texts.values[i].cell = results_damage_cell(row);
        else
            texts.values[i].cell = results_value_cell(key, row);
    }
    texts.badges = result_badges(row, mvp_account_id);
    return texts;
}

std::vector<ResultRowTexts> result_rows_texts(std::span<const ResultRow> rows,
                                              std::int64_t mvp_account_id) {
    std::vector<ResultRowTexts> texts;
    // Keeps the order of `rows`, since a row's texts are later looked up by its index there.
    texts.reserve(rows.size());
    for (const ResultRow& row : rows)
        texts.push_back(result_row_texts(row, mvp_account_id));
    return texts;
}

// ---- Drawing ----

std::string fitted_text(std::string_view text, const TextStyle& style, float max_width) {
    if (text_size(text, style).x <= max_width) return std::string(text);
    std::string_view kept = text;
    // Drops one code point at a time and measures again with the ellipsis added. If nothing fits,
    // the ellipsis is returned by itself, even when it is wider than `max_width`.
    while (!kept.empty()) {
        std::size_t end = kept.size() - 1;
        // UTF-8 continuation bytes have the form 10xxxxxx, so stepping back over them finds the
        // character's first byte and a cut cannot split it. "Zoë" takes four bytes: the last is a
        // continuation, `end` goes from 3 to 2, and "Zo" is kept.
        while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80)
            --end;
        kept = kept.substr(0, end);
        std::string candidate = std::string(kept) + "\u2026";
        if (text_size(candidate, style).x <= max_width) return candidate;
    }
    return "\u2026";
}

void fitted_name_line(std::string_view clan_tag, std::string_view name,
                      std::span<const Badge> badges, float width) {
    // The name comes before the badges: it keeps the width beside the clan tag, and the badges
    // that do not fit after it are left out, the last first.
    float others = 0.0f;
    // The tag's style and the gap of 5 must match what the name line is drawn with, or the room
    // left for the name is wrong. The player cell sets its horizontal item spacing to that same 5.
    if (!clan_tag.empty())
        others += text_size("[" + std::string(clan_tag) + "]",
                            TextStyle{FontFamily::Proportional, 11.5f, palette::kMutedText})
                      .x +
                  5.0f;
    const TextStyle name_style{FontFamily::Semibold, 15.0f, palette::kBrightText};
    // A name that fits is drawn as it stands, without a copy.
    const std::string_view full = name.empty() ? kMissingValue : name;
    // Held at zero when the tag alone fills the width; the name then shrinks to the ellipsis.
    const float name_room = std::max(0.0f, width - others);
    std::string cut;
    // `shown` may view `cut`, so `cut` is declared beside it and lives until the line is drawn.
    std::string_view shown = full;
    if (text_size(full, name_style).x > name_room) {
        cut = fitted_text(full, name_style, name_room);
        shown = cut;
    }
    const float name_width = text_size(shown, name_style).x;
    // In a width of 200, a tag taking 45 with its gap and a name of 100 leave 55 for the badges.
    player_name_line(clan_tag, shown,
                     badges.first(badges_that_fit(badges, width - others - name_width, 5.0f)));
}

void cell_label(std::string_view text, Colour colour) {
    table_cell_text(text, colour);
}

void cell_label(const PreparedCell& cell) {
    table_cell_text(cell.cell.text, cell.cell.colour, cell.measure);
}

void report_table_title_line(std::string_view title, Colour side_colour, std::string_view count,
                             const RichText& right) {
    // Origin and width are read before any item moves the cursor, because the right-hand text is
    // placed from them at the end.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const Painter painter = Painter::window();
    const TextStyle title_style{FontFamily::Semibold, 14.0f, side_colour};
    const TextStyle count_style{FontFamily::Proportional, 11.0f, palette::kMutedText};
    const ImVec2 title_size = text_size(title, title_style);
    const ImVec2 count_size = text_size(count, count_style);
    const ImVec2 right_size = text_size(right.text, right.style);
    // Includes the right-hand text, which is painted rather than laid out and so could not make
    // the line taller itself. The floor of 16 is the side bar's height.
    const float line_h = std::max({16.0f, title_size.y, count_size.y, right_size.y});
    Row row(ImGui::GetStyle().ItemSpacing.x, line_h);
    row.place(ImVec2(4.0f, 16.0f));
    const Rect bar = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(4.0f, 16.0f));
    ImGui::Dummy(bar.size());
    painter.rect_filled(bar, side_colour, 2.0f);
    row.place(title_size);
    label(title, title_style);
    row.place(count_size);
    label(count, count_style);
    row.finish();
    // The anchor (1, 0.5) puts the text's right edge at the line's end and its middle at
    // mid-height, without taking layout space.
    painter.text(ImVec2(origin.x + width, origin.y + line_h * 0.5f), right.text, right.style,
                 ImVec2(1.0f, 0.5f));
}

bool sort_header(std::string_view label_text, bool current) {
    const std::string shown =
        current ? std::string(label_text) + std::string(kSortMarker) : std::string(label_text);
    const TextStyle style{FontFamily::Proportional, 9.5f,
                          current ? palette::kAccent : palette::kMutedText};
    const ImVec2 box = text_size(shown, style);
    // A letter's ink may reach past its advance (the "E" of "TIME" does): right-aligned to the
    // cell's edge it would be cut by the last column's clip, so the header keeps a small inset.
    constexpr float kInkInset = 2.0f;
    // With 62 available and a label 20 wide, the cursor moves 40 and the inset of 2 stays free at
    // the right. A label wider than its cell starts at the left edge instead of moving backwards.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                         std::max(0.0f, ImGui::GetContentRegionAvail().x - box.x - kInkInset));
    // Centres the label in the row's minimum height, 3 down for a label 10 high in a row of 16.
    // Outside a table there is no such height and the cursor stays.
    if (const ImGuiTable* table = ImGui::GetCurrentTable();
        table != nullptr && table->RowMinHeight > box.y)
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (table->RowMinHeight - box.y) * 0.5f);
    const Rect rect = label(shown, style);
    // The id is written into a buffer of the frame: no allocation for a longer label.
    std::array<char, 64> id{};
    // The id is built from the plain label, so it does not change when the sort marker appears.
    const auto written = fmt::format_to_n(id.data(), id.size(), "sort_header/{}", label_text);
    // `written.size` is the length the full id would have had, which can exceed the buffer, so it
    // is capped before being used as a view's length.
    const Response response =
        interact(rect, std::string_view(id.data(), std::min(written.size, id.size())));
    if (const auto hover = stat_code_tooltip(label_text)) hover_text(response, *hover);
    return response.clicked;
}

void results_table_header(bool pr_column, ResultsSortKey current, ResultsSortKey& clicked) {
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, kResultsHeaderHeight);
    const TextStyle plain{FontFamily::Proportional, 9.5f, palette::kMutedText};
    for (const ResultsColumn& column : shown_results_columns(pr_column)) {
        ImGui::TableNextColumn();
        // Columns without a sort key get a plain label at the left and take no clicks. They leave
        // the loop before the comparison below, so a `current` of None highlights no header.
        if (column.key == ResultsSortKey::None) {
            const ImVec2 box = text_size(column.label, plain);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() +
                                 std::max(0.0f, (kResultsHeaderHeight - box.y) * 0.5f));
            label(column.label, plain);
            continue;
        }
        // `clicked` is written only on a click; otherwise the caller's value stands.
        if (sort_header(column.label, current == column.key)) clicked = column.key;
    }
}

namespace {

// The player cell: the class strip, then the name line, the ship line and a test ship's note.
void results_player_cell(const ResultRow& row, std::span<const Badge> badges, float top) {
    const PlayerRow& player = row.player;
    const bool test = player.ship_is_test;
    const std::string& ship_class = player.ship_class;
    const TextStyle name_style{FontFamily::Semibold, 15.0f, palette::kBrightText};
    const TextStyle ship_style{FontFamily::Proportional, 10.5f, palette::kBrightText};
    const TextStyle note_style{FontFamily::Proportional, 10.0f, kTestNote};
    const std::string_view note = "Test ship \u00B7 stats under NDA";
    // Measured from fixed sample texts, so the line height does not depend on a player's name or
    // on having badges.
    const float name_h = std::max(text_size("Ag", name_style).y, tinted_chip_size("MVP").y);
    // Adds up the group drawn below: the 1-high dummy, the name line and the ship line, with the
    // pushed vertical spacing of 3 between them. Changing one of those means changing this sum, or
    // the block is no longer centred.
    float block_h = 1.0f + 3.0f + name_h + 3.0f + text_size("Ag", ship_style).y;
    if (test) block_h += 3.0f + text_size(note, note_style).y;

    const float x = ImGui::GetCursorScreenPos().x;
    const float width = ImGui::GetContentRegionAvail().x;
    // A strip 4 wide and 32 high, centred in the row's height.
    const Rect strip{ImVec2(x, top + (kReportRowHeight - 32.0f) * 0.5f),
                     ImVec2(x + 4.0f, top + (kReportRowHeight + 32.0f) * 0.5f)};
    Painter::window().rect_filled(strip, result_strip_colour(row), 2.0f);

    ImGui::SetCursorScreenPos(
        ImVec2(x + 4.0f + 8.0f, top + std::max(0.0f, (kReportRowHeight - block_h) * 0.5f)));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(5.0f, 3.0f));
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    // The 12 taken off is the strip's 4 plus the gap of 8 that the text was moved by.
    fitted_name_line(player.clan_tag, player.name, badges, width - 12.0f);
    std::optional<ShipNote> sunk;
    if (!row.result.survived) sunk = ShipNote{"\u00B7 SUNK", kSunk};
    ship_label(player.tier_roman, ship_class, class_color(ship_class), player.ship_name, sunk);
    if (test) label(note, note_style);
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

// The DMG cell's bar along the cell's bottom, growing from the right, beneath its text.
void results_damage_bar(const ResultRow& row, double damage_scale, float top) {
    const float left = ImGui::GetCursorScreenPos().x;
    const float right = left + ImGui::GetContentRegionAvail().x;
    const float bottom = top + kReportRowHeight;
    const auto f = static_cast<float>(damage_bar_fraction(row, damage_scale));
    if (f > 0.0f)
        Painter::window().rect_filled(
            Rect{ImVec2(right - f * (right - left), bottom - 4.0f), ImVec2(right, bottom - 1.0f)},
            kDamageBar, 1.0f);
}

}  // namespace

void results_table_body(std::size_t position, const ResultRow& row, const ResultRowTexts& texts,
                        bool pr_column, double damage_scale, RowMarks& marks,
                        const ResultRow*& clicked_row) {
    const bool test_flag = row.player.ship_is_test;
    ImGui::TableNextRow(ImGuiTableRowFlags_None, kReportRowHeight);
    ImGui::TableNextColumn();
    // Read before any cell moves the cursor; strip, bar and row rectangle are all placed from this
    // one top.
    const float top = ImGui::GetCursorScreenPos().y;
    const ImGuiTable* table = ImGui::GetCurrentTable();
    // Spans from the first column's left edge to the last one's right edge, taken from ImGui's
    // internal table, so this must run between BeginTable and EndTable.
    const Rect rect{ImVec2(table->Columns[0].MinX, top),
                    ImVec2(table->Columns[table->ColumnsCount - 1].MaxX, top + kReportRowHeight)};
    // A bot's row never reacts. Others sense the pointer before their cells draw, so the badges
    // on them do not take the hover, and across all cells, not only within the first cell's clip.
    const bool bot = row.player.is_bot;
    Response response;
    if (!bot) {
        // The `false` makes this rectangle replace the current clip instead of being intersected
        // with it.
        ImGui::PushClipRect(rect.min, rect.max, false);
        response = interact(rect, texts.row_id);
        ImGui::PopClipRect();
    }
    {
        const TextStyle style{FontFamily::Semibold, 11.0f, palette::kMutedText};
        // Numbers follow the order on screen, so they are made here and not kept in the prepared
        // texts, which know nothing of sort or search.
        const std::string number = std::to_string(position + 1);
        ImGui::SetCursorPosY(
            ImGui::GetCursorPosY() +
            std::max(0.0f, (kReportRowHeight - text_size(number, style).y) * 0.5f));
        label(number, style);
    }
    ImGui::TableNextColumn();
    results_player_cell(row, texts.badges, top);
    // The row rectangle, strip and damage bar assume exactly this row height, so the cell's
    // content must not stretch the row.
    cap_cell_height(top + kReportRowHeight);
    // Has to be the same choice the header and the column setup were made with, or each later
    // value lands one column off.
    if (pr_column) {
        ImGui::TableNextColumn();
        cell_label(texts.pr);
    }
    const auto columns = all_results_columns().subspan(3);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        ImGui::TableNextColumn();
        // No bar for a test ship: its length would give away the damage that the text masks. The
        // bar is drawn before the text so that it lies beneath it.
        if (!test_flag && columns[i].key == ResultsSortKey::Dmg)
            results_damage_bar(row, damage_scale, top);
        cell_label(texts.values[i]);
        cap_cell_height(top + kReportRowHeight);
    }
    // Bots leave before any mark or click is recorded, so neither highlight is drawn for their
    // rows.
    if (bot) return;
    if (row.player.is_self) marks.self_row = rect;
    if (response.clicked) clicked_row = &row;
    if (response.hovered) marks.hovered_row = rect;
}

void results_table(ResultsSortKey current, std::string_view title, Colour side_colour,
                   std::span<const ResultRow> rows, std::span<const ResultRowTexts> texts,
                   double team_damage, double damage_scale, std::string_view search,
                   ResultsTableClicks& clicks) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const Painter painter = Painter::window();
    // On the card's top edge, in its margin: above the title line, never through it.
    const float hairline = origin.y - card_frame_style().margins.top + 1.0f;
    painter.line(ImVec2(origin.x + 13.0f, hairline), ImVec2(origin.x + width - 13.0f, hairline),
                 palette::kHairline, 1.0f);

    // Title line: side bar, title and count on the left, the team's damage at the right edge.
    report_table_title_line(title, side_colour,
                            results_count_text(results_player_count(rows), rows.size()),
                            RichText{team_damage_text(team_damage),
                                     TextStyle{FontFamily::Semibold, 11.0f, side_colour}});
    // ImGui has already added its item spacing after the title line, so only the rest up to 8 is
    // added.
    vertical_space(8.0f - ImGui::GetStyle().ItemSpacing.y);

    // The texts come prepared with the rows, one a row; rows without them are not drawn.
    if (texts.size() != rows.size()) return;
    const std::vector<const ResultRow*> shown = shown_result_rows(rows, search, current);
    if (shown.empty()) {
        label(kNoMatchingPlayers, TextStyle{FontFamily::Proportional, 12.0f, palette::kMutedText});
        return;
    }
    // Decided from the filtered rows, so the column can come and go as the search changes.
    const bool pr_column = results_pr_column(shown);
    const std::span<const ResultsColumn> columns = shown_results_columns(pr_column);

    RowMarks marks;
    // Copied to get a terminated string. The title is also the table's ImGui id, so two tables in
    // one id scope need different titles.
    const std::string id(title);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4.0f, 0.0f));
    if (ImGui::BeginTable(id.c_str(), static_cast<int>(columns.size()),
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_PadOuterX)) {
        for (const ResultsColumn& column : columns) {
            const std::string name(column.label);
            // A width of 0 marks the column that takes up the remaining space, which is PLAYER;
            // the others are fixed.
            if (column.width > 0.0f)
                ImGui::TableSetupColumn(name.c_str(), ImGuiTableColumnFlags_WidthFixed,
                                        column.width);
            else
                ImGui::TableSetupColumn(name.c_str(), ImGuiTableColumnFlags_WidthStretch);
        }
        results_table_header(pr_column, current, clicks.key);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const ResultRow& row = *shown[i];
            ImGui::PushID(static_cast<int>(i));
            // The pointer difference gives the row's index in the full list, not its place on
            // screen: a row at index 4 sorted to the top has i = 0 but uses `texts[4]`.
            results_table_body(i, row, texts[static_cast<std::size_t>(&row - rows.data())],
                               pr_column, damage_scale, marks, clicks.row);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();

    // Painted after EndTable, when no cell's clip applies any more, so the tint and the outline
    // can run across all columns.
    if (marks.self_row) {
        const Rect& r = *marks.self_row;
        painter.rect_filled(r, kOwnRowTint, 7.0f);
        painter.rect_filled(Rect{r.min, ImVec2(r.left() + 3.0f, r.bottom())}, palette::kAccent,
                            1.0f);
    }
    if (marks.hovered_row) {
        const Rect r{ImVec2(marks.hovered_row->left() + 1.0f, marks.hovered_row->top() + 0.5f),
                     ImVec2(marks.hovered_row->right() - 1.0f, marks.hovered_row->bottom() - 0.5f)};
        // A 1-point stroke inside the rectangle.
        painter.rect_stroke(r.expanded(-0.5f), kHoveredRowOutline, 1.0f, 7.0f);
    }
}

ResultsTableClicks show_results_table(ResultsSortKey current, std::string_view title,
                                      Colour side_colour, std::span<const ResultRow> rows,
                                      std::span<const ResultRowTexts> texts, double team_damage,
                                      double damage_scale, std::string_view search) {
    // Starts out with no key and no row, which is what the caller gets when nothing was clicked. A
    // clicked row is a pointer into the caller's `rows` and is good only as long as they are.
    ResultsTableClicks clicks;
    framed_full_width(card_frame_style(), [&] {
        results_table(current, title, side_colour, rows, texts, team_damage, damage_scale, search,
                      clicks);
    });
    return clicks;
}

}  // namespace tidebell::ui
