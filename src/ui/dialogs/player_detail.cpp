// Sections: report row · model · prepared inputs · card pieces · statistics column · window body.
#include "ui/dialogs/player_detail.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "commands/core_commands.hpp"
#include "core/saturating.hpp"
#include "core/text_util.hpp"
#include "ui/dialogs/build_viewer.hpp"
#include "ui/format.hpp"
#include "ui/roster/build_icons.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kHiddenGlyph = premultiplied(113, 126, 139, 230);

constexpr float kViewportWidthInset = 80;
constexpr float kStatCardMinHeight = 150;

// Ties a ribbon's caption and colour to the BattleResultValues field it is counted from, through a
// pointer to member, so one loop can read all the kinds.
struct RibbonKind {
    const char* label;
    std::optional<double> BattleResultValues::*count;
    Colour colour;
};
// The order here is both the index into ReportRow::ribbons and the order of the chips on screen.
// kRibbonCount has to match the number of rows: with too few, the array's tail would hold null
// member pointers, which report_row_of would read through.
constexpr std::array<RibbonKind, kRibbonCount> kRibbons = {{
    {"Citadels", &BattleResultValues::citadels, rgb(0xd6b05c)},
    {"Fires", &BattleResultValues::fires, rgb(0xd6b05c)},
    {"Floods", &BattleResultValues::floods, rgb(0x52bf9f)},
    {"Crits", &BattleResultValues::crits, rgb(0xe23d4d)},
    {"Torpedo hits", &BattleResultValues::torpedo_hits, rgb(0x5cb892)},
    {"Secondary hits", &BattleResultValues::secondary_hits, rgb(0xb4c0cc)},
    {"Planes", &BattleResultValues::planes_killed, rgb(0xb4c0cc)},
    {"Spotted", &BattleResultValues::spotted, rgb(0xb4c0cc)},
}};

// A count that is a whole value within the signed 64-bit range; anything else is 0. (2^63 is
// the first double past the range.)
std::int64_t count_of(std::optional<double> value) {
    constexpr double kLimit = 9223372036854775808.0;
    // A fraction is refused, not cut: 3.0 gives 3, but 3.5 gives 0, as do NaN and the infinities.
    if (!value || !std::isfinite(*value) || std::trunc(*value) != *value) return 0;
    // The cast is undefined for a double outside the integer's range, so the range is checked
    // first. The lower limit itself fits and is let through; the upper one does not.
    if (*value < -kLimit || *value >= kLimit) return 0;
    return static_cast<std::int64_t>(*value);
}

// Compares a cached copy with a record that may be absent. Absent on both sides counts as the
// same, absent on one side as a change.
template <class Record>
bool same_record(const std::optional<Record>& held, const Record* given) {
    if (given == nullptr) return !held.has_value();
    return held.has_value() && *held == *given;
}

// Keeps the record by value, with null becoming an empty optional, so the cache does not depend on
// how long the caller's record lives.
template <class Record>
std::optional<Record> copy_of(const Record* given) {
    if (given == nullptr) return std::nullopt;
    return *given;
}

std::string one_decimal_percent(double value) {
    return fmt::format("{:.1f}%", value);
}

// A whole number without groups, rounded half away from zero; "—" when missing or not finite.
std::string whole_text(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return std::string(kMissingValue);
    // Rounded before formatting because the format alone takes an exact half to the even
    // neighbour: 2.5 would read "2", while std::round makes it 3.
    return fmt::format("{:.0f}", std::round(*value));
}

// Only a count of exactly 1 takes the singular; 0 takes the "s".
std::string plural(std::int64_t count) {
    return count == 1 ? "" : "s";
}

}  // namespace

// --- Report row -------------------------------------------------------------------------------

ReportRow report_row_of(const BattleResultValues& values) {
    ReportRow report;
    report.has_battle_result = values.has_battle_result;
    report.battle_pr = values.battle_pr;
    // The estimate mark is kept only beside a rating, so a report without one never carries the
    // flag.
    report.battle_pr_estimated = values.battle_pr && values.battle_pr_estimated;
    report.damage = values.damage;
    report.potential_damage = values.potential_damage;
    report.spotting_damage = values.spotting_damage;
    report.received_damage = values.received_damage;
    report.frags = values.frags;
    report.hits = values.hits;
    report.xp = values.xp;
    report.battle_survival = values.battle_survival;
    report.distance = values.distance;
    report.dmg_main = values.dmg_main;
    report.dmg_secondary = values.dmg_secondary;
    report.dmg_torpedo = values.dmg_torpedo;
    report.dmg_fire = values.dmg_fire;
    for (std::size_t i = 0; i < kRibbonCount; ++i)
        report.ribbons[i] = count_of(values.*kRibbons[i].count);
    return report;
}

// --- Model ------------------------------------------------------------------------------------

Colour detail_wr_colour(std::optional<double> win_rate) {
    return win_rate ? wr_scale_colour(*win_rate) : kMissingStatColour;
}

Colour detail_pr_colour(std::optional<double> rating) {
    return rating ? pr_scale_colour(*rating) : kMissingStatColour;
}

// Every value becomes text and colour here, so the drawing code has no missing values to handle.
// The ship card and the account card both go through this function and differ only in title and
// numbers.
StatCardModel stat_card_model(std::string title, std::optional<double> win_rate,
                              std::optional<double> rating, bool rating_estimated,
                              std::optional<double> battles, std::optional<double> avg_damage) {
    StatCardModel model;
    model.title = std::move(title);
    // A rate that is NaN or infinite gets the same dash as a missing one.
    model.win_rate = win_rate && std::isfinite(*win_rate) ? one_decimal_percent(*win_rate)
                                                          : std::string(kMissingValue);
    model.win_rate_colour = detail_wr_colour(win_rate);
    model.rating = format_opt(rating, rating_estimated);
    model.rating_colour = detail_pr_colour(rating);
    model.battles = format_compact_opt(battles);
    model.avg_damage = format_compact_or_dash(avg_damage);
    return model;
}

// Gives nothing unless the win rate lies within 0 to 100 and both the battle count and the day
// count are present and positive, so the row is either complete or left out. Only the comparison
// with the career rate may be missing on its own.
std::optional<RecentForm> recent_form(const PlayerStats& stats) {
    const auto& w = stats.form_winrate;
    if (!w || !std::isfinite(*w) || *w < 0.0 || *w > 100.0) return std::nullopt;
    if (!stats.form_battles || *stats.form_battles <= 0) return std::nullopt;
    if (!stats.form_days || *stats.form_days <= 0) return std::nullopt;
    RecentForm form;
    form.win_rate = one_decimal_percent(*w);
    form.win_rate_colour = wr_scale_colour(*w);
    const std::int64_t battles = *stats.form_battles;
    const std::int64_t days = *stats.form_days;
    form.span =
        fmt::format("last {} battle{} · {} day{}", battles, plural(battles), days, plural(days));
    if (stats.account_wr && std::isfinite(*stats.account_wr)) {
        // The difference is in percentage points, not relative: 54.0 against a career rate of 51.5
        // reads "+2.5pp vs career". The format writes the sign for gains too, and a difference of
        // exactly 0 takes the positive colour.
        const double difference = *w - *stats.account_wr;
        form.vs_career =
            RichText{fmt::format("{:+.1f}pp vs career", difference),
                     TextStyle{FontFamily::Semibold, 10.5f,
                               difference >= 0.0 ? palette::kPositive : palette::kNegative}};
    }
    return form;
}

// Minutes and seconds without an hours part: 125 seconds read "Alive 2:05" and 3725 read "Alive
// 62:05". NaN and negative times count as 0, so the remainder is never negative and the two-digit
// padding holds.
std::string alive_text(double seconds) {
    const double clamped = std::isnan(seconds) ? 0.0 : std::max(0.0, seconds);
    const std::int64_t whole = saturating_i64(clamped);
    return fmt::format("Alive {}:{:02}", whole / 60, whole % 60);
}

std::string xp_text(std::optional<double> xp) {
    // Anything that would round to 0 shows the dash: 0.4 does, while 0.5 rounds up and reads "1".
    // An infinite value passes this test and is left to the saturating conversion.
    if (!xp || std::isnan(*xp) || std::fabs(*xp) < 0.5) return std::string(kMissingValue);
    return format_thousands(saturating_i64(std::round(*xp)));
}

// Builds two rows of four tiles, which are there even when their values are missing, and a footer
// that exists only if the survival time or the distance is known.
BattleTiles battle_tiles(const ReportRow& report) {
    BattleTiles tiles;
    tiles.first = {
        {"Damage", format_compact_or_dash(report.damage), palette::kBrightText},
        {"Potential", format_compact_or_dash(report.potential_damage), palette::kBrightText},
        {"Spotting", format_compact_or_dash(report.spotting_damage), palette::kBrightText},
        {"Received", format_compact_or_dash(report.received_damage), palette::kBrightText},
    };
    tiles.second = {
        {"Frags", whole_text(report.frags), palette::kBrightText},
        {"Hits", whole_text(report.hits), palette::kBrightText},
        {"XP", xp_text(report.xp), palette::kBrightText},
        {"Battle PR", format_opt(report.battle_pr, report.battle_pr_estimated),
         report.battle_pr ? pr_scale_colour(*report.battle_pr) : palette::kBrightText},
    };
    // Collecting the parts first puts the separator only between two of them: both known read
    // "Alive 2:05  ·  31.4 km sailed", and one alone stands without a dot.
    std::vector<std::string> parts;
    if (report.battle_survival) parts.push_back(alive_text(*report.battle_survival));
    if (report.distance) parts.push_back(fmt::format("{:.1f} km sailed", *report.distance));
    if (!parts.empty()) {
        std::string footer = parts.front();
        for (std::size_t i = 1; i < parts.size(); ++i)
            footer += "  ·  " + parts[i];
        tiles.footer = std::move(footer);
    }
    return tiles;
}

// Splits the total damage into its known sources plus a remainder. The comparison is written as a
// negated "greater than" so that a NaN total is turned away along with zero and negative ones.
std::optional<DamageBreakdown> damage_breakdown(const ReportRow& report) {
    if (!report.has_battle_result || !report.damage || !(*report.damage > 0.0)) return std::nullopt;
    const double main = report.dmg_main.value_or(0.0);
    const double secondary = report.dmg_secondary.value_or(0.0);
    const double torpedo = report.dmg_torpedo.value_or(0.0);
    const double fire = report.dmg_fire.value_or(0.0);
    // What the four sources leave of the total: 50000 with 30000 from the main battery and 12000
    // from fire leaves 8000. Sources adding up to more than the total would give a negative rest,
    // hence the floor of 0.
    const double other = std::max(0.0, *report.damage - main - secondary - torpedo - fire);
    const BarEntry all[] = {
        {"Main battery", main, rgb(0xe23d4d)}, {"Secondaries", secondary, rgb(0x52bf9f)},
        {"Torpedoes", torpedo, rgb(0x5cb892)}, {"Fire", fire, rgb(0xd6b05c)},
        {"Other", other, rgb(0x7e8c9a)},
    };
    DamageBreakdown breakdown;
    for (const BarEntry& entry : all)
        if (entry.value > 0.0) {
            breakdown.entries.push_back(entry);
            // The scale is the largest single entry, not the total, so the longest bar fills the
            // width. In the example above it is 30000.
            breakdown.scale = std::max(breakdown.scale, entry.value);
        }
    // One entry alone would be a full bar repeating the damage tile. This also covers a report
    // with a total but no sources, where everything falls into "Other".
    if (breakdown.entries.size() < 2) return std::nullopt;
    return breakdown;
}

std::string bar_value_text(double value) {
    return format_compact(value);
}

// Ribbons that were not earned get no chip, so the result can be empty; the caller then leaves out
// the whole card.
std::vector<ChipItem> ribbon_chips(const ReportRow& report) {
    std::vector<ChipItem> chips;
    for (std::size_t i = 0; i < kRibbonCount; ++i)
        if (report.ribbons[i] >= 1)
            chips.push_back(
                {fmt::format("{} ×{}", kRibbons[i].label, report.ribbons[i]), kRibbons[i].colour});
    return chips;
}

// Fits the wanted width into the viewport less the inset: in a viewport 1000 wide the limit is
// 920, so a wish for 960 becomes 920 and one for 700 stays.
float detail_content_width(float window_width, float viewport_width) {
    // The floor of 0 matters for a viewport narrower than the inset: std::clamp requires its upper
    // bound not to be below its lower one.
    const float limit = std::max(0.0f, viewport_width - kViewportWidthInset);
    // NaN would pass through std::clamp unchanged, because its comparisons are all false.
    if (std::isnan(window_width)) return limit;
    return std::clamp(window_width, 0.0f, limit);
}

std::string profile_button_text(std::string_view name) {
    if (name.empty()) return "View profile on brinedex";
    return "View " + std::string(name) + "'s profile on brinedex";
}

// A row without a positive account id has no profile to open, so the button is left out for it
// even when the caller does not hide it.
bool profile_button_shown(const PlayerRow& row, bool hidden) {
    return row.account_id > 0 && !hidden;
}

// --- Prepared inputs --------------------------------------------------------------------------

const PlayerDetailModel& cached_player_detail(PlayerDetailCache& cache,
                                              const PlayerDetailInputs& inputs,
                                              const ResultRow& clicked) {
    // Each value the model is built from is compared with the copy kept from the last build, and
    // decoded covers the first call, when there is nothing to compare. An input newly used by the
    // model must be added here and to the copies below, or a change in it would go on showing the
    // old model.
    const bool same = cache.decoded && cache.meta_loading == inputs.meta_loading &&
                      cache.match_name == inputs.build_match_name &&
                      cache.ship_class == inputs.row.ship_class && cache.result == clicked.result &&
                      same_record(cache.battle_builds, inputs.battle_builds) &&
                      same_record(cache.meta_build, inputs.meta_build);
    if (same) return cache.model;
    cache.result = clicked.result;
    cache.battle_builds = copy_of(inputs.battle_builds);
    cache.meta_build = copy_of(inputs.meta_build);
    cache.meta_loading = inputs.meta_loading;
    cache.match_name = inputs.build_match_name;
    cache.ship_class = inputs.row.ship_class;
    // The model is rebuilt in place, so a reference returned earlier stays valid but shows the new
    // contents after this point.
    cache.model.report = report_row_of(clicked.result);
    cache.model.builds =
        build_column_of(inputs.battle_builds, inputs.build_match_name, inputs.row.ship_class,
                        inputs.meta_build, inputs.meta_loading);
    cache.decoded = true;
    // Counts the rebuilds; a call answered from the cache leaves it unchanged.
    ++cache.decode_count;
    return cache.model;
}

// --- Card pieces ------------------------------------------------------------------------------

void stat_card(const StatCardModel& model) {
    detail_card([&] { stat_card_body(model); }, false);
}

// --- Statistics column ------------------------------------------------------------------------

void player_card(const StatCardModel& model) {
    equal_columns("##player_card", 2, [&](int column) {
        if (column == 0)
            labelled_stat("Win rate", model.win_rate, model.win_rate_colour);
        else
            labelled_stat("Rating", model.rating, model.rating_colour);
    });
}

void stat_card_body(const StatCardModel& model) {
    // Position and width are taken before any content moves the cursor, because the top line and
    // the divider are drawn from them.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    Painter::window().line(ImVec2(top.x + 13.0f, top.y + 1.0f),
                           ImVec2(top.x + width - 13.0f, top.y + 1.0f),
                           premultiplied(40, 43, 46, 40), 1.0f);
    at_least_tall(kStatCardMinHeight, [&] {
        // An item with no height but the full width makes the card take all the room it has,
        // however short its texts are.
        ImGui::Dummy(ImVec2(width, 0.0f));
        label(caption_text(model.title));
        vertical_space(8.0f);
        // player_card uses the same column ID for every card, so the title goes onto the ID stack
        // to keep the ship and account cards apart. Cards shown together therefore need different
        // titles.
        ImGui::PushID(model.title.c_str());
        player_card(model);
        ImGui::PopID();
        vertical_space(9.0f);
        vertical_space(6.0f);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        Painter::window().line(at, ImVec2(at.x + width, at.y), palette::kBorder, 1.0f);
        // Painted lines take no room in the layout, so this item reserves the divider's one point
        // of height.
        ImGui::Dummy(ImVec2(width, 1.0f));
        vertical_space(6.0f);
        stat_line("Battles", model.battles);
        vertical_space(3.0f);
        stat_line("Avg dmg", model.avg_damage);
    });
}

// Lays the pieces of the form line out as separate items, so that in a narrow column the row can
// break between them but not inside one.
void recent_form_row(const RecentForm& form) {
    std::vector<RichText> items = {
        {"Recent form", TextStyle{FontFamily::Proportional, 10.5f, palette::kMutedText}},
        {form.win_rate, TextStyle{FontFamily::Semibold, 12.5f, form.win_rate_colour}},
        {form.span, TextStyle{FontFamily::Proportional, 10.5f, palette::kBodyText}},
    };
    if (form.vs_career) items.push_back(*form.vs_career);
    // The items share one line height so that their texts sit on a common middle.
    float height = 0.0f;
    // The common height has to be known before the first item is placed, hence two passes over the
    // items.
    for (const RichText& item : items)
        height = std::max(height, text_size(item.text, item.style).y);
    WrappedRow row(6.0f, 4.0f);
    for (const RichText& item : items) {
        const ImVec2 size = text_size(item.text, item.style);
        row.place(ImVec2(size.x, height));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Centres a smaller text within the common height: with a height of 16, one that is 13
        // high starts 1.5 lower.
        Painter::window().text(ImVec2(at.x, at.y + (height - size.y) * 0.5f), item.text,
                               item.style);
        // The painter does not move the layout cursor, so the item's room is claimed separately,
        // at the same size that was given to place().
        ImGui::Dummy(ImVec2(size.x, height));
    }
    row.finish();
}

void hidden_profile_row() {
    const TextStyle style{FontFamily::Proportional, 13.0f, palette::kMutedText};
    const std::string_view text = "This player has a hidden Wargaming profile";
    const ImVec2 text_box = text_size(text, style);
    Row row(ImGui::GetStyle().ItemSpacing.x, std::max(18.0f, text_box.y));
    row.place(ImVec2(18.0f, 18.0f));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Reserves the glyph's square, whose corner was noted just before; the strokes are then
    // painted over it.
    ImGui::Dummy(ImVec2(18.0f, 18.0f));
    const Painter painter = Painter::window();
    // Offsets count from the middle of the 18-point square. The circle at 5.5 with radius 1.8 and
    // half its stroke of 1.4 reaches 9 + 5.5 + 1.8 + 0.7 = 17, still inside the square.
    const auto point = [&at](float dx, float dy) {
        return ImVec2(at.x + 9.0f + dx, at.y + 9.0f + dy);
    };
    painter.line(point(-3.0f, 6.0f), point(-3.0f, -3.0f), kHiddenGlyph, 1.4f);
    painter.line(point(-3.0f, -3.0f), point(4.0f, -3.0f), kHiddenGlyph, 1.4f);
    painter.circle(point(5.5f, -3.0f), 1.8f, kHiddenGlyph, 1.4f);
    row.place(text_box);
    label(text, style);
    row.finish();
}

// Draws the two rows of tiles and the footer, with texts and colours already settled by
// battle_tiles. The split of damage by source is drawn by bar_list_card_body.
void player_damage_breakdown(std::string_view title, const BattleTiles& tiles) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    card_heading(title);
    stat_card_row(tiles.first);
    vertical_space(8.0f);
    stat_card_row(tiles.second);
    if (tiles.footer) {
        vertical_space(6.0f);
        label(*tiles.footer, TextStyle{FontFamily::Proportional, 11.5f, palette::kMutedText});
    }
}

void bar_list_card_body(std::string_view title, const DamageBreakdown& breakdown) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    card_heading(title);
    for (const BarEntry& entry : breakdown.entries) {
        label_value_row(entry.label,
                        TextStyle{FontFamily::Proportional, 12.0f, palette::kBrightText},
                        bar_value_text(entry.value),
                        TextStyle{FontFamily::Semibold, 11.5f, palette::kBodyText});
        vertical_space(3.0f);
        const float width = ImGui::GetContentRegionAvail().x;
        // Relative to the largest entry: with a scale of 30000, an entry of 12000 has a share of
        // 0.4 and fills 100 of 250 points. A scale of 0 gives an empty bar and avoids the
        // division.
        const double share = breakdown.scale > 0.0 ? entry.value / breakdown.scale : 0.0;
        share_bar(5.0f, static_cast<float>(width * std::clamp(share, 0.0, 1.0)),
                  entry.colour * 0.8f);
        vertical_space(8.0f);
    }
}

void chip_list_card_body(std::string_view title, const std::vector<ChipItem>& chips) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    card_heading(title);
    WrappedRow row(5.0f, 5.0f);
    for (const ChipItem& chip : chips) {
        // The size is asked for first because the row must decide on a line break before the chip
        // is drawn.
        row.place(tinted_chip_size(chip.text));
        tinted_chip(chip.text, chip.colour);
    }
    row.finish();
}

// Stacks the statistics cards and, below them, the cards of the battle. The two halves are
// independent: a player without statistics still gets the battle cards, and the hidden flag
// matters only when there are no statistics.
void player_stats_popup(const std::optional<PlayerStats>& stats, bool hidden,
                        const ReportRow& report) {
    if (!stats) {
        vertical_space(8.0f);
        if (hidden)
            hidden_profile_row();
        else
            label("No stats available for this player",
                  TextStyle{FontFamily::Proportional, 13.0f, palette::kMutedText});
        vertical_space(8.0f);
    } else {
        // The counts are stored as integers while the card takes doubles; a missing count stays
        // missing and does not turn into 0.
        const auto as_double = [](std::optional<std::int64_t> n) -> std::optional<double> {
            if (!n) return std::nullopt;
            return static_cast<double>(*n);
        };
        stat_card(stat_card_model("Ship", stats->ship_wr, stats->pr, stats->pr_estimated,
                                  as_double(stats->ship_battles), stats->avg_damage));
        vertical_space(10.0f);
        stat_card(stat_card_model("Account", stats->account_wr, stats->account_pr,
                                  stats->account_pr_estimated, as_double(stats->battles),
                                  stats->account_avg_damage));
        if (const auto form = recent_form(*stats)) {
            vertical_space(7.0f);
            recent_form_row(*form);
        }
    }
    // Without a battle result the column ends here, so no tiles full of dashes are drawn.
    if (!report.has_battle_result) return;
    vertical_space(12.0f);
    const BattleTiles tiles = battle_tiles(report);
    detail_card([&] { player_damage_breakdown("This battle", tiles); }, true);
    // The gap above a card is added only when that card is drawn, so a card left out leaves no
    // empty space behind.
    if (const auto breakdown = damage_breakdown(report)) {
        vertical_space(10.0f);
        detail_card([&] { bar_list_card_body("Damage by type", *breakdown); }, true);
    }
    const std::vector<ChipItem> chips = ribbon_chips(report);
    if (!chips.empty()) {
        vertical_space(10.0f);
        detail_card([&] { chip_list_card_body("Ribbons", chips); }, true);
    }
}

// --- Window body ------------------------------------------------------------------------------

void player_detail_body(DialogFrame& frame, const PlayerDetailInputs& inputs,
                        const PlayerDetailModel& model, const OpenProfile& open_profile,
                        BuildIconSource icons, WindowRequests& window) {
    // Has to happen before modal_body_layout, which receives the frame; the requested width is
    // replaced by the one that fits the viewport.
    frame.width = detail_content_width(frame.width, frame.viewport.width());
    const PlayerRow& row = inputs.row;
    const bool resized = modal_body_layout(frame, [&] {
        // The ship header row.
        const TextStyle ship_style{FontFamily::Proportional, 12.5f, palette::kBrightText};
        const ImVec2 tier_size = tinted_chip_size(row.tier_roman);
        const ImVec2 class_size = tinted_chip_size(row.ship_class);
        const ImVec2 name_size = text_size(row.ship_name, ship_style);
        // The row takes the height of its tallest part, so chips and ship name are measured ahead
        // of drawing. The chips count even if they are skipped below.
        Row header(6.0f, std::max({tier_size.y, class_size.y, name_size.y}));
        // A row read from a report may lack the tier or the class: no empty chip then (a chip
        // is named by its text).
        if (!row.tier_roman.empty()) {
            header.place(tier_size);
            tinted_chip(row.tier_roman, palette::kMutedText);
        }
        if (!row.ship_class.empty()) {
            header.place(class_size);
            tinted_chip(row.ship_class, inputs.class_colour);
        }
        header.place(name_size);
        label(row.ship_name, ship_style);
        header.finish();
        vertical_space(10.0f);

        // A scroll area of its own around the columns, so the ship header above and the profile
        // button below stay in place while the statistics scroll.
        const bool inner_resized = fitted_scroll_area(
            "##detail_columns", 0.0f, inputs.inner_height, ImVec2(0.0f, 0.0f), [&] {
                // The same statistics content serves both layouts: build_viewer receives it as a
                // callback to set beside the builds, or it is drawn alone.
                const auto statistics = [&] {
                    player_stats_popup(row.stats, row.stats_hidden, model.report);
                };
                if (inputs.show_build_column)
                    build_viewer(statistics, model.builds, icons, window);
                else
                    statistics();
            });
        // The inner area and the window report their size changes separately, and either one needs
        // another frame.
        if (inner_resized) window.request_repaint();
        vertical_space(12.0f);

        if (profile_button_shown(row, inputs.hide_profile_button)) {
            // The button is drawn even if no handler is set; a click is then ignored, as calling
            // an empty function would throw. A missing region is passed on as an empty string.
            if (primary_button(profile_button_text(row.name)).clicked && open_profile)
                open_profile(row.account_id, row.name, row.brinedex_region.value_or(""));
        }
        vertical_space(2.0f);
    });
    if (resized) window.request_repaint();
}

void player_detail_dialog(const Dialogs& dialogs, DialogFrame& frame,
                          const PlayerDetailInputs& inputs, const ShellCommands& shell,
                          WindowRequests& window) {
    // One detail window exists at a time, drawn on the UI thread only; its model lives as long
    // as the program so that unchanged records are not prepared again.
    static PlayerDetailCache cache;
    // Stands in when the dialogs hold no clicked row. It is static because the reference below
    // binds to it and needs an object that outlives the statement.
    static const ResultRow kNoRow;
    const ResultRow& clicked = dialogs.player_detail ? *dialogs.player_detail : kNoRow;
    // The model is brought up to date before the body draws, so the body only reads it. While
    // nothing has changed this costs the comparisons alone.
    const PlayerDetailModel& model = cached_player_detail(cache, inputs, clicked);
    player_detail_body(frame, inputs, model, shell.open_player_profile, &request_build_icon,
                       window);
}

}  // namespace tidebell::ui
