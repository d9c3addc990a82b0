/*
 * Draws one team's roster between a title with its averages and a table of players, and decides
 * what each row shows. roster_table is the entry: it filters and sorts pointers to the caller's
 * rows, then has classic_roster_table_body draw them and report their rectangles, the hover and
 * the click. The backgrounds are painted afterwards from that report, in a draw channel beneath
 * the text. Row decisions such as stat_cell_case, stat_chips and table_row_background compute
 * values without drawing, and the cell functions turn those values into ImGui calls. Cell
 * functions work from the current cursor, so their callers place it first.
 */
#include "ui/battle/battle_table.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "players/rating.hpp"
#include "ui/battle/battle_fleet.hpp"
#include "ui/layout.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kRowFill = rgb(0x1e2a3a);
constexpr Colour kBotFill = rgb(0x151e2b);
constexpr float kFirstColumnWidth = 276.0f;
constexpr float kChipGap = 12.0f;

// The shown PR colour: the scale's colour lightened to c × 0.78 + 56.1 (cut), except the 1550
// step, which has its own lighter green.
Colour pr_note_colour(double pr) {
    const RatingTier tier = pr_tier(pr);
    if (tier == RatingTier::VeryGood) return rgb(0x44b88b);
    const Colour base = rating_tier_colour(tier, rgb(0x44b88b));
    // The cast drops the fraction: a channel of 100 gives 78 + 56.1 = 134.1, so 134, and 0 gives
    // 56. The constants bring 255 back to about 255, which is why no clamp is needed here.
    auto lighten = [](std::uint8_t c) {
        return static_cast<std::uint8_t>(static_cast<float>(c) * 0.78f + 56.1f);
    };
    return Colour{lighten(base.r), lighten(base.g), lighten(base.b), 255};
}

// Mixes 42 % tint with 58 % base and cuts the fraction. A tint of 200 over a base of 30 gives 84 +
// 17.4 = 101.4, so 101. The weights add up to 1, which keeps the result within a byte.
std::uint8_t blend_channel(std::uint8_t tint, std::uint8_t base) {
    const float v = 0.42f * static_cast<float>(tint) + 0.58f * static_cast<float>(base);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Adding 0.5 before the cut rounds to the nearest step: 42 gives 50.9 and so 50, 58 gives 70.1 and
// so 70. Channels from 213 upwards end at 255 instead of wrapping round.
std::uint8_t brighten_channel(std::uint8_t c) {
    return static_cast<std::uint8_t>(std::min(static_cast<float>(c) * 1.2f + 0.5f, 255.0f));
}

// A label vertically centred in a cell of height h whose top is `top`.
void cell_centred_label(std::string_view text, const TextStyle& style, float top, float h) {
    const float text_h = text_size(text, style).y;
    ImGui::SetCursorScreenPos(
        ImVec2(ImGui::GetCursorScreenPos().x, top + std::max(0.0f, (h - text_h) * 0.5f)));
    label(text, style);
}

// A spinner, 5 px, then `text`, all on one line centred on `centre_y`.
void spinner_line(float spinner_size, Colour spinner_colour, std::string_view text,
                  const TextStyle& style, float centre_y, WindowRequests& window) {
    const ImVec2 text_box = text_size(text, style);
    const float line_h = std::max(spinner_size, text_box.y);
    const float x = ImGui::GetCursorScreenPos().x;
    const float top = centre_y - line_h * 0.5f;
    ImGui::SetCursorScreenPos(ImVec2(x, top + (line_h - spinner_size) * 0.5f));
    spinner(spinner_size, spinner_colour, window);
    ImGui::SetCursorScreenPos(ImVec2(x + spinner_size + 5.0f, top + (line_h - text_box.y) * 0.5f));
    label(text, style);
}

// The note in the third part of the account panel.
void ship_stats_note(const PlayerRow& row, float h, float width, WindowRequests& window) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // The gap above the note grows with the row but stays between 6 and 22 px: a height of 60
    // gives 18.
    const float space = round_to_32nds(std::clamp(h * 0.3f, 6.0f, 22.0f));
    const TextStyle style{FontFamily::Proportional, 11.5f, palette::kFaint};
    if (row.stats_pending) {
        const std::string_view text = "loading ship stats…";
        // Repeats the spinner size and the 5 px gap that spinner_line uses, because the width must
        // be known before drawing to centre the line. A change to either there has to be made here
        // too.
        const float line_w = 13.0f + 5.0f + text_size(text, style).x;
        const float line_h = std::max(13.0f, text_size(text, style).y);
        ImGui::SetCursorScreenPos(
            ImVec2(start.x + std::max(0.0f, (width - line_w) * 0.5f), start.y + space));
        spinner_line(13.0f, palette::kMutedText, text, style, start.y + space + line_h * 0.5f,
                     window);
        return;
    }
    const std::string_view text = "no games on this ship";
    ImGui::SetCursorScreenPos(ImVec2(
        start.x + std::max(0.0f, (width - text_size(text, style).x) * 0.5f), start.y + space));
    label(text, style);
}

std::string percent2(std::optional<double> v) {
    if (!v || !std::isfinite(*v)) return std::string(kMissingValue);
    return fmt::format("{:.2f}%", *v);
}

std::string rounded_grouped(std::optional<double> v) {
    // The finite check has to come before llround, whose result is unspecified for NaN and
    // infinity. Halves round away from zero, so 2.5 becomes 3.
    if (!v || !std::isfinite(*v)) return std::string(kMissingValue);
    return format_thousands(static_cast<std::int64_t>(std::llround(*v)));
}

// The three parts of a row without battles on its ship.
void account_stats_panel(const PlayerRow& row, float w1, float w2, float w3, float h, Colour colour,
                         WindowRequests& window) {
    // Dereferenced without a check: stat_cell_case answers Account after it has ruled out a row
    // without stats, and that is the one case that leads here.
    const PlayerStats& s = *row.stats;
    const std::vector<StatChip> first = {
        {"Account Winrate:", percent2(s.account_wr), colour},
        {"Account Battles:",
         s.battles ? format_compact(static_cast<double>(*s.battles)) : std::string(kMissingValue),
         colour},
    };
    // The account's average wins when it is present; otherwise avg_xp takes its place under the
    // same caption.
    const std::optional<double> xp = s.account_avg_xp ? s.account_avg_xp : s.avg_xp;
    const std::vector<StatChip> second = {
        {"Avg Damage:", rounded_grouped(s.account_avg_damage), colour},
        {"Avg Frags:",
         s.account_avg_frags && std::isfinite(*s.account_avg_frags)
             ? fmt::format("{:.2f}", *s.account_avg_frags)
             : std::string(kMissingValue),
         colour},
        {"Avg Xp:", rounded_grouped(xp), colour},
    };
    // The origin is kept because drawing a column moves the cursor. The second and third parts are
    // then placed from it, at w1 + 12 and w1 + w2 + 24.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    stat_chip_column(w1, h, first);
    ImGui::SetCursorScreenPos(ImVec2(start.x + w1 + kChipGap, start.y));
    stat_chip_column(w2, h, second);
    ImGui::SetCursorScreenPos(ImVec2(start.x + w1 + w2 + 2.0f * kChipGap, start.y));
    ship_stats_note(row, h, w3, window);
}

void nda_notice(float width, float h) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const TextStyle big{FontFamily::Semibold, 21.0f, palette::kAmber};
    const TextStyle small{FontFamily::Proportional, 11.5f, palette::kMutedText};
    const std::string_view line = "Ship in testing — stats under NDA";
    const ImVec2 big_size = text_size("NDA", big);
    const ImVec2 small_size = text_size(line, small);
    const Painter painter = Painter::window();
    painter.text(ImVec2(start.x + width * 0.5f, start.y + 8.0f), "NDA", big, ImVec2(0.5f, 0.0f));
    painter.text(ImVec2(start.x + width * 0.5f, start.y + 8.0f + big_size.y), line, small,
                 ImVec2(0.5f, 0.0f));
    // Painted text takes no room in the layout, so this item reserves it. Its height is that of
    // the two lines with their 8 px margin, capped at the cell's inner height.
    ImGui::Dummy(
        ImVec2(width, std::min(std::max(h - 6.0f, 30.0f), 8.0f + big_size.y + small_size.y)));
}

// The second cell of a row.
void statistics_cell(const PlayerRow& row, float h, std::span<const BattleColumn> columns,
                     float top, WindowRequests& window) {
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x + 4.0f, top));
    const float x = ImGui::GetCursorScreenPos().x;
    // Measured after the 4 px indent, so the widths derived from it already leave that out.
    const float available = ImGui::GetContentRegionAvail().x;
    // The same formula as the height in stat_chip_sizes, so the chip area is centred in the row: a
    // height of 60 gives 54 with 3 px above it. For a row below 30 px the area stays 30 high and
    // starts at the row's top.
    const float area_h = std::max(h - 6.0f, 30.0f);
    const float area_top = top + std::max(0.0f, (h - area_h) * 0.5f);
    switch (stat_cell_case(row)) {
        case StatCellCase::Bot:
            cell_centred_label("Bot — no stats",
                               TextStyle{FontFamily::Proportional, 13.0f, palette::kMutedText}, top,
                               h);
            return;
        case StatCellCase::Hidden:
            cell_centred_label("Player has a hidden profile",
                               TextStyle{FontFamily::Semibold, 14.0f, palette::kAmber}, top, h);
            return;
        case StatCellCase::Loading:
            spinner_line(15.0f, palette::kAccent, "Loading stats…",
                         TextStyle{FontFamily::Proportional, 13.0f, palette::kMutedText},
                         top + h * 0.5f, window);
            return;
        case StatCellCase::NoPvp:
            cell_centred_label("No PvP battles",
                               TextStyle{FontFamily::Semibold, 14.0f, palette::kAmber}, top, h);
            return;
        case StatCellCase::Unavailable:
            cell_centred_label("Stats unavailable",
                               TextStyle{FontFamily::Proportional, 13.0f, palette::kFaint}, top, h);
            return;
        case StatCellCase::Nda:
            ImGui::SetCursorScreenPos(ImVec2(x, area_top));
            // Passes the full row height, not `area_h`, because nda_notice takes off the 6 px
            // itself.
            nda_notice(std::max(0.0f, available - 4.0f), h);
            return;
        case StatCellCase::Account: {
            // The 26 px are the two 12 px gaps between the three parts plus 2 px to spare. With
            // 526 available, `w` is 500 and the parts are 180, 185 and 135 wide; with the gaps
            // they end at 524.
            const float w = std::max(0.0f, available - 26.0f);
            ImGui::SetCursorScreenPos(ImVec2(x, area_top));
            account_stats_panel(row, 0.36f * w, 0.37f * w, 0.27f * w, h, palette::kBodyText,
                                window);
            return;
        }
        case StatCellCase::Chips: {
            const std::vector<StatChip> chips = stat_chips(row, columns);
            // Stats are present in this case, so an empty list means that the given columns
            // yielded no chip.
            if (chips.empty()) {
                cell_centred_label("No stats selected",
                                   TextStyle{FontFamily::Proportional, 13.0f, palette::kMutedText},
                                   top, h);
                return;
            }
            const ChipColumns layout = stat_chip_layout(chips.size(), available);
            ImGui::SetCursorScreenPos(ImVec2(x, area_top));
            stat_chip_columns(kChipGap, chips, layout.group_size, layout.column_width, h);
            return;
        }
    }
}

}  // namespace

// ---- Row decisions ----

StatCellCase stat_cell_case(const PlayerRow& row) {
    if (row.is_bot) return StatCellCase::Bot;
    if (row.stats_hidden) return StatCellCase::Hidden;
    // Preloading shows the spinner even when stats are there, but a pending fetch does so only
    // without them. A row with stats whose fetch is still pending goes on, and ship_stats_note can
    // show the pending state beside the account figures.
    if (row.stats_preloading || (!row.stats && row.stats_pending)) return StatCellCase::Loading;
    if (row.no_pvp_stats) return StatCellCase::NoPvp;
    if (!row.stats) return StatCellCase::Unavailable;
    if (row.ship_is_test) return StatCellCase::Nda;
    if (row.no_ship_battles) return StatCellCase::Account;
    return StatCellCase::Chips;
}

Colour class_stripe_colour(const PlayerRow& row) {
    const Colour c = class_color(row.ship_class);
    return row.is_bot ? c * 0.5f : c;
}

// No note appears for bots, hidden profiles, rows without stats or rows without an effective PR.
// Without battles on the ship the note is muted instead of taking the colour of its rating step.
std::optional<ShipNote> player_pr_note(const PlayerRow& row) {
    if (!row.stats || row.is_bot || row.stats_hidden) return std::nullopt;
    const auto pr = effective_pr(*row.stats, row.ship_is_test);
    if (!pr) return std::nullopt;
    const bool estimated = effective_pr_estimated(*row.stats, row.ship_is_test);
    return ShipNote{"PR " + format_opt(pr, estimated),
                    row.no_ship_battles ? palette::kMutedText : pr_note_colour(*pr)};
}

// The order decides what survives a narrow column, because player_badge_pills drops from the end:
// TOP and YOU stay longest and the age of the stats goes first.
std::vector<Badge> player_pills(bool top, const PlayerRow& row, std::int64_t now) {
    std::vector<Badge> pills;
    if (top) pills.push_back({"TOP", palette::kAmber});
    if (row.is_self) pills.push_back({"YOU", palette::kAccent});
    // One pill at most comes from this pair: a bot that is also flagged hidden shows BOT.
    if (row.is_bot)
        pills.push_back({"BOT", palette::kMutedText});
    else if (row.stats_hidden)
        pills.push_back({"HIDDEN", palette::kAmber});
    std::optional<RankedEntry> ranked;
    if (row.ranked_rank) ranked = RankedEntry{*row.ranked_rank, row.ranked_stars};
    for (Badge& badge : player_badges(row.ship_leaderboard_rank, row.ranked_league, ranked))
        pills.push_back(std::move(badge));
    // A negative `now` turns the age pill off, which lets a caller ask for the pills without a
    // clock.
    if (now >= 0) {
        if (const auto days = stats_age_days(row, now))
            pills.push_back({fmt::format("stats {}d old", *days), palette::kMutedText});
    }
    return pills;
}

std::vector<StatChip> stat_chips(const PlayerRow& row, std::span<const BattleColumn> columns) {
    // Indexed by the numeric value of BattleColumn, so the captions must stand in the order of its
    // enumerators. Reordering one without the other puts captions over the wrong values.
    static constexpr std::string_view kHeaders[] = {
        "Winrate:", "Account Winrate:", "Avg Damage:", "Avg Frags:",
        "Battles:", "Account Battles:", "Avg Xp:",     "Wins:",
    };
    std::vector<StatChip> chips;
    if (!row.stats) return chips;
    for (const BattleColumn column : columns) {
        const auto index = static_cast<std::size_t>(column);
        // A column beyond the caption table is skipped, so the result can hold fewer chips than
        // there are columns.
        if (index >= std::size(kHeaders)) continue;
        chips.push_back({std::string(kHeaders[index]),
                         battle_column_cell(column, *row.stats, row.tier).value,
                         palette::kBrightText});
    }
    return chips;
}

// Uses up to three columns and rounds the chips per column up. Eight chips in 326 px give three
// columns of (326 - 24 - 2) / 3 = 100 px, with groups of (8 + 2) / 3 = 3. Four chips give groups
// of 2, which fill two columns and leave the third empty.
ChipColumns stat_chip_layout(std::size_t n, float width) {
    // Must come first: with no chips, `k - 1` would wrap round and the divisions below would be by
    // zero.
    if (n == 0) return {};
    const std::size_t k = std::min<std::size_t>(n, 3);
    const float column_width =
        std::max(0.0f, width - kChipGap * static_cast<float>(k - 1) - 2.0f) / static_cast<float>(k);
    return ChipColumns{k, column_width, (n + k - 1) / k};
}

// Text sizes and the gap follow the row height within fixed limits, so that low rows stay readable
// and high ones don't grow oversized. A height of 60 gives 9.6, 12.6, 3 and 54.
ChipSizes stat_chip_sizes(float h) {
    return ChipSizes{std::clamp(0.16f * h, 8.5f, 10.5f), std::clamp(0.21f * h, 12.0f, 15.0f),
                     std::clamp(0.05f * h, 2.0f, 5.0f), std::max(h - 6.0f, 30.0f)};
}

RowBackground table_row_background(const RowPaintInfo& row, float column_left, float column_right,
                                   bool hovered) {
    RowBackground bg;
    // Reaches 3 px to the left to lie under the class stripe and 1.5 px up and down, half of the 3
    // px spacer row, so neighbouring backgrounds meet in its middle. The column's edges limit it
    // sideways.
    bg.rect =
        Rect{ImVec2(std::max(row.rect.left() - 3.0f, column_left), row.rect.top() - 1.5f),
             ImVec2(std::min(row.rect.right() - 2.0f, column_right), row.rect.bottom() + 1.5f)};
    // Tested before the tint, so a bot keeps its own fill even when a rating tint is given.
    if (row.is_bot) {
        bg.fill = kBotFill;
    } else if (row.tint) {
        bg.fill =
            Colour{blend_channel(row.tint->r, kRowFill.r), blend_channel(row.tint->g, kRowFill.g),
                   blend_channel(row.tint->b, kRowFill.b), 255};
    } else {
        bg.fill = kRowFill;
    }
    bg.border = rgb(0x1b2532);
    // Brightens whichever fill was chosen above, so a tinted row keeps its hue. The plain fill 30,
    // 42, 58 becomes 36, 50, 70.
    if (hovered) {
        bg.fill = Colour{brighten_channel(bg.fill.r), brighten_channel(bg.fill.g),
                         brighten_channel(bg.fill.b), bg.fill.a};
        bg.border = rgb(0x3b4c60);
    }
    // Comes after the hover step so that the player's own row keeps its accent border under the
    // pointer; the brightened fill still applies.
    if (row.is_self) {
        bg.border = palette::kAccent;
        bg.border_width = 2.0f;
    }
    return bg;
}

std::string average_battles_text(std::optional<double> battles) {
    if (!battles || !std::isfinite(*battles)) return std::string(kMissingValue);
    // nearbyint rounds halves to even under the default rounding mode.
    return fmt::format("{:.0f}", std::nearbyint(*battles));
}

// ---- Drawing ----

void team_averages_row(const TeamSummary& summary) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // The two groups share one line, the second after 8 px, a dot and 8 px.
    ImGui::BeginGroup();
    team_average_line("SHIP", summary.avg_ship_pr, summary.avg_ship_wr, "DMG",
                      format_compact_opt(summary.avg_damage));
    ImGui::EndGroup();
    // EndGroup makes the group the last item, so its size has to be read here, before another item
    // is submitted.
    const float first_w = ImGui::GetItemRectSize().x;
    const float line_h = ImGui::GetItemRectSize().y;
    const TextStyle dot{FontFamily::Proportional, 12.0f, palette::kFaint};
    const ImVec2 dot_size = text_size("·", dot);
    Painter::window().text(ImVec2(start.x + first_w + 8.0f, start.y + line_h * 0.5f), "·", dot,
                           ImVec2(0.0f, 0.5f));
    ImGui::SetCursorScreenPos(ImVec2(start.x + first_w + 16.0f + dot_size.x, start.y));
    ImGui::BeginGroup();
    team_average_line("ACCT", summary.avg_account_pr, summary.avg_account_wr, "BTL",
                      average_battles_text(summary.avg_account_battles));
    ImGui::EndGroup();
}

void player_badge_pills(bool top, const PlayerRow& row) {
    // Changes the horizontal spacing alone and carries the vertical one over, which keeps the 3 px
    // line distance that player_cell sets. The same 7 px go into the fit calculation and the gap
    // before the form badge.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(7.0f, ImGui::GetStyle().ItemSpacing.y));
    ImGui::SetCursorScreenPos(
        ImVec2(ImGui::GetCursorScreenPos().x + 4.0f, ImGui::GetCursorScreenPos().y));
    std::vector<Badge> pills = player_pills(top, row, now_unix_seconds());
    const auto form = recent_form_badge(row);
    // Everything stays inside the player column: the pills and the form badge that do not fit
    // after the name give way, the last first.
    const float width = std::max(0.0f, ImGui::GetContentRegionAvail().x - 4.0f);
    // Adds up what the name and the bracketed clan tag, with 5 px between them, take from the
    // column; the badges share what is left. The styles must match those the name line draws with,
    // or the fit is off.
    float used =
        text_size(row.name, TextStyle{FontFamily::Semibold, 15.0f, palette::kBrightText}).x;
    if (!row.clan_tag.empty())
        used += text_size("[" + row.clan_tag + "]",
                          TextStyle{FontFamily::Proportional, 11.5f, palette::kMutedText})
                    .x +
                5.0f;
    std::vector<Badge> all = pills;
    // The form badge goes last, so it is the first to give way. It joins the list for measuring
    // only; it is drawn separately below because it carries a tooltip.
    if (form) all.push_back({form->text, form->colour});
    const std::size_t kept = badges_that_fit(all, width - used, 7.0f);
    pills.resize(std::min(pills.size(), kept));
    ImGui::BeginGroup();
    player_name_line(row.clan_tag, row.name, pills);
    ImGui::EndGroup();
    // True when the form badge itself fits. With three pills, `kept` of 4 draws it, 3 leaves the
    // pills alone, and 2 has already cut the pills to two, so the comparison fails again.
    if (form && kept > pills.size()) {
        ImGui::SameLine(0.0f, 7.0f);
        badge_with_tooltip(form->text, form->colour, form->tooltip);
    }
    ImGui::PopStyleVar();
}

void ship_line(const PlayerRow& row, const std::optional<ShipNote>& pr) {
    ImGui::SetCursorScreenPos(
        ImVec2(ImGui::GetCursorScreenPos().x + 4.0f, ImGui::GetCursorScreenPos().y));
    ship_label(row.tier_roman, row.ship_class, class_color(row.ship_class), row.ship_name, pr);
}

void player_cell(const PlayerRow& row, bool top, float h) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Both lines are measured before anything is drawn, since the block's height decides where it
    // starts. The 3 px here and the vertical spacing pushed below must stay equal, or the block
    // sits off centre.
    const float name_h =
        text_size(row.name, TextStyle{FontFamily::Semibold, 15.0f, palette::kBrightText}).y;
    const float ship_h = text_size(row.ship_name, TextStyle{FontFamily::Semibold, 10.5f}).y;
    const float group_h = name_h + 3.0f + ship_h;
    ImGui::SetCursorScreenPos(
        ImVec2(start.x + 2.0f, start.y + std::max(0.0f, (h - group_h) * 0.5f)));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3.0f));
    ImGui::BeginGroup();
    player_badge_pills(top, row);
    ship_line(row, player_pr_note(row));
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

// Paints the chips as lines of caption and value from the cursor down. A line is as high as its
// larger text, and both are centred on it so that the two font sizes look level.
void stat_chip_column(float column_width, float h, std::span<const StatChip> chips) {
    const ChipSizes sizes = stat_chip_sizes(h);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const Painter painter = Painter::window();
    float y = start.y;
    for (const StatChip& chip : chips) {
        const TextStyle caption{FontFamily::Proportional, sizes.caption, palette::kMutedText};
        const TextStyle value{FontFamily::Semibold, sizes.value, chip.colour};
        const ImVec2 caption_size = text_size(chip.header, caption);
        const ImVec2 value_size = text_size(chip.value, value);
        const float line_h = std::max(caption_size.y, value_size.y);
        painter.text(ImVec2(start.x, y + line_h * 0.5f), chip.header, caption, ImVec2(0.0f, 0.5f));
        painter.text(ImVec2(start.x + caption_size.x + 5.0f, y + line_h * 0.5f), chip.value, value,
                     ImVec2(0.0f, 0.5f));
        y += line_h + sizes.gap;
    }
    // Reserves the fixed area height whatever the number of chips, so a column with fewer lines
    // takes as much room as a full one.
    ImGui::Dummy(ImVec2(column_width, sizes.height));
}

// Fills column by column, not row by row: eight chips in groups of three make columns of 3, 3 and
// 2. The cursor returns to the same top for every column.
void stat_chip_columns(float gap, std::span<const StatChip> chips, std::size_t group_size,
                       float column_width, float h) {
    // A group size of 0 would never advance the loop below.
    if (group_size == 0) return;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    float x = start.x;
    for (std::size_t i = 0; i < chips.size(); i += group_size) {
        ImGui::SetCursorScreenPos(ImVec2(x, start.y));
        stat_chip_column(column_width, h, chips.subspan(i, std::min(group_size, chips.size() - i)));
        x += column_width + gap;
    }
}

// Must run between BeginTable and EndTable. It appends one stripe and one paint entry per row, and
// reports the hover as an index into `paint_list`, so the caller has to pass that list empty or
// keep earlier entries in mind.
void classic_roster_table_body(std::span<const PlayerRow* const> rows, std::int64_t top_id, float h,
                               std::span<const BattleColumn> columns, const PlayerRow*& click_slot,
                               std::vector<ClassStripe>& stripes, RatingMetric metric,
                               std::vector<RowPaintInfo>& paint_list,
                               std::optional<std::size_t>& hovered_slot, WindowRequests& window) {
    ImGuiTable* table = ImGui::GetCurrentTable();
    for (const PlayerRow* row_ptr : rows) {
        const PlayerRow& row = *row_ptr;
        ImGui::PushID(static_cast<int>(row.account_id));
        ImGui::TableNextRow(ImGuiTableRowFlags_None, h);
        // Selecting the first column puts the cursor in its cell; only then is the y read below
        // the top of this row.
        ImGui::TableSetColumnIndex(0);
        const float top = ImGui::GetCursorScreenPos().y;
        const float left = table ? table->Columns[0].MinX : ImGui::GetWindowPos().x;
        const float right = table ? table->Columns[1].MaxX : left;
        const Rect main{ImVec2(left, top), ImVec2(right, top + h)};
        // The row senses the pointer before its cells draw and across both cells, not only
        // within one cell's clip: a click on the name or a badge opens the player too. Badges
        // drawn over it may still take the hover for their own hover texts.
        ImGui::PushClipRect(main.min, main.max, false);
        const Response response = interact(main, fmt::format("table_row/{}", row.account_id));
        // Acts on the last item, so it has to follow interact directly, before the badges are
        // submitted.
        ImGui::SetItemAllowOverlap();
        ImGui::PopClipRect();

        // An id of 0 stands for no top player; without that test, rows whose account id is 0 would
        // be marked TOP.
        player_cell(row, top_id != 0 && row.account_id == top_id, h);
        cap_cell_height(top + h);
        ImGui::TableSetColumnIndex(1);
        statistics_cell(row, h, columns, top, window);
        cap_cell_height(top + h);
        // A bot's row takes clicks but shows no pointing hand.
        if (row.is_bot && response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow);

        // An empty row makes the gap between players; table_row_background spreads 1.5 px into it
        // from either side.
        ImGui::TableNextRow(ImGuiTableRowFlags_None, 3.0f);
        ImGui::PopID();

        // Stores a pointer into the caller's rows, so it is valid as long as they are.
        if (response.clicked) click_slot = &row;
        stripes.push_back({main, class_stripe_colour(row)});
        paint_list.push_back({main, row.is_self, row.is_bot, rating_row_tint(metric, row)});
        // Comes after the entry is added, since the index is that of the last one. A bot's row is
        // left out and so never brightens.
        if (response.hovered && !row.is_bot) hovered_slot = paint_list.size() - 1;
    }
}

void roster_table(Colour colour, std::string_view title, std::span<const PlayerRow> players,
                  const TeamSummary& summary, std::string_view query, RosterSort sort,
                  RatingMetric metric, std::optional<ResultRow>& player_detail,
                  std::span<const BattleColumn> columns, float row_height, WindowRequests& window) {
    // With no vertical item spacing, the explicit 6 px spaces are the distances between the
    // blocks. This push needs a matching pop on both ways out, including the early return for an
    // empty search.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float column_left = top.x;
    const float column_right = top.x + width;
    paint_card_top_line(Painter::window(), Rect{top, ImVec2(column_right, top.y)});

    team_column_header(colour, title, players);
    vertical_space(6.0f);
    team_averages_row(summary);
    vertical_space(6.0f);

    // Holds pointers into `players`, so filtering and sorting neither copy rows nor change the
    // caller's order.
    std::vector<const PlayerRow*> shown;
    for (const PlayerRow& row : players)
        if (player_row_matches(row, query)) shown.push_back(&row);
    if (shown.empty()) {
        label("No players match your search.",
              TextStyle{FontFamily::Proportional, 12.0f, palette::kMutedText});
        ImGui::PopStyleVar();
        return;
    }
    // Chosen over the whole side, not only the rows the search keeps.
    const std::int64_t top_id = top_player_account(players);
    if (sort != RosterSort::None)
        std::stable_sort(shown.begin(), shown.end(),
                         [sort](const PlayerRow* a, const PlayerRow* b) {
                             return roster_sort_compare(*a, *b, sort);
                         });

    const PlayerRow* clicked = nullptr;
    std::vector<ClassStripe> stripes;
    std::vector<RowPaintInfo> paint_list;
    std::optional<std::size_t> hovered;

    // The backgrounds go into a channel beneath the rows, painted once the rows have reported
    // where they are.
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImDrawListSplitter splitter;
    splitter.Split(list, 2);
    splitter.SetCurrentChannel(list, 1);
    // Without vertical padding a cell's cursor starts at the top of its row, which the row
    // rectangles in classic_roster_table_body take for granted.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(1.5f, 0.0f));
    // Both teams' tables live in one window: the title keeps their ids apart.
    ImGui::PushID(title.data(), title.data() + title.size());
    if (ImGui::BeginTable("roster_table", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("player", ImGuiTableColumnFlags_WidthFixed, kFirstColumnWidth);
        ImGui::TableSetupColumn("stats",
                                ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_NoClip);
        classic_roster_table_body(shown, top_id, row_height, columns, clicked, stripes, metric,
                                  paint_list, hovered, window);
        ImGui::EndTable();
    }
    ImGui::PopID();
    ImGui::PopStyleVar();
    // Switched after EndTable, when the table has finished its own draw channels and the
    // rectangles and the hover are known.
    splitter.SetCurrentChannel(list, 0);
    const Painter painter(list);
    // The hover is an index into this list; when no row is hovered the optional is empty and
    // equals no `k`.
    for (std::size_t k = 0; k < paint_list.size(); ++k) {
        const RowBackground bg =
            table_row_background(paint_list[k], column_left, column_right, hovered == k);
        painter.rect_filled(bg.rect, bg.fill, 9.0f);
        // The border lies inside the rectangle.
        painter.rect_stroke(bg.rect.expanded(-bg.border_width * 0.5f), bg.border, bg.border_width,
                            9.0f);
    }
    // Joins the channels in order, backgrounds first and row content over them. The stripes follow
    // the merge and therefore lie above the backgrounds they overlap by 3 px on the left.
    splitter.Merge(list);
    for (const ClassStripe& bar : stripes) {
        const float x = bar.rect.left();
        painter.rect_filled(Rect{ImVec2(x - 3.0f, bar.rect.top()), ImVec2(x, bar.rect.bottom())},
                            bar.colour, 8.0f, kCornersLeft);
    }
    // Written on a click alone; in other frames the detail that is already open stays as it is.
    if (clicked != nullptr) player_detail = ResultRow{*clicked, {}};
    ImGui::PopStyleVar();
}

}  // namespace tidebell::ui
