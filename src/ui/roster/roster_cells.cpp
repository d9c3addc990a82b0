/*
 * Turns a PlayerRow into the text, words and colours a roster shows, without drawing anything. The
 * functions that look at a whole row mostly sift it in the same order: bot, hidden profile,
 * missing statistics, then the figures, so later code can read the statistics freely. player_tags
 * builds on the tier word that stat_cell picks, and fleet_stat_cells passes each
 * battle_column_cell result through fleet_cell_colour. No state is kept between calls;
 * stats_age_days takes the current time as an argument, and roster_sort_compare compares one
 * number per row.
 */
#include "ui/roster/roster_cells.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "players/rating.hpp"
#include "ui/format.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

// 14 days come to 1,209,600 seconds; stats_age_days compares in seconds, so a row turns stale at
// the exact second and not at midnight.
constexpr std::int64_t kStaleStatsSeconds = 14 * 86'400;
constexpr std::size_t kMaxCells = 8;
constexpr float kRosterCellGap = 12.0f;

// Treats zero, negative, infinite and not-a-number ratings as absent, so a caller can test for
// presence once and fall back to another figure.
std::optional<double> positive(std::optional<double> v) {
    if (v && std::isfinite(*v) && *v > 0.0) return v;
    return std::nullopt;
}

// A count in the compact form: "1.23M", "12.3K", else the whole number with groups.
std::string compact_count(std::int64_t n) {
    return format_compact(static_cast<double>(n));
}

// The first step that `n` reaches decides the colour, so `steps` must run from largest to
// smallest. With {100, 50, 20, 10}, 60 battles miss 100 but reach 50 and get the second colour.
Colour battle_count_colour(std::int64_t n, const std::array<std::int64_t, 4>& steps) {
    static constexpr std::array<Colour, 5> kColours = {rgb(0x22d3ee), rgb(0x4ade80), rgb(0xfacc15),
                                                       rgb(0xfb923c), rgb(0xf87171)};
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (n >= steps[i]) return kColours[i];
    // A count below the last step takes the fifth colour, which is why there is one colour more
    // than there are steps.
    return kColours.back();
}

}  // namespace

// ---- Cell records and rules ----

StatCell dash_cell() {
    return StatCell{std::string(kMissingValue), {}, palette::kMutedText};
}

// The order of the checks is the rule: a bot wins over a hidden profile, and a hidden profile wins
// over whatever statistics the row carries. Only a row that passes all of them gets a tier word
// and a scale colour for the metric.
StatCell stat_cell(const PlayerRow& row, RatingMetric metric) {
    if (row.is_bot) return StatCell{"BOT", {}, palette::kMutedText};
    if (row.stats_hidden) {
        // The clan's average PR stands in whichever metric was asked for, so a win-rate column
        // also shows a PR figure here; the "CLAN" word marks the difference.
        if (!row.clan_avg_pr) return dash_cell();
        // The clan's colour, a little dimmer: it stands in for the player's own.
        const Colour c = pr_scale_colour(*row.clan_avg_pr);
        // The alpha of 217 is 85 % of 255, the same factor as the channels.
        const Colour dimmed{scaled_channel(c.r, 0.85f), scaled_channel(c.g, 0.85f),
                            scaled_channel(c.b, 0.85f), 217};
        return StatCell{"≈" + format_opt(*row.clan_avg_pr, false), "CLAN", dimmed};
    }
    // The test of row.stats lets a row without statistics pass on to the plain dash below instead
    // of being dereferenced here.
    if (row.no_ship_battles && row.stats) {
        // Only the account's figures mean something; shown muted, without a tier word.
        const PlayerStats& s = *row.stats;
        // Stays empty when the metric has no usable figure, which then ends in a dash.
        std::optional<std::string> text;
        switch (metric) {
            case RatingMetric::Pr:
            case RatingMetric::AccPr:
                // The account's rating comes first here, the reverse of the usual ship-first
                // order. Each branch passes the estimated flag of the very rating it shows, so the
                // two must be changed together.
                if (positive(s.account_pr))
                    text = format_opt(s.account_pr, s.account_pr_estimated);
                else if (positive(s.pr))
                    text = format_opt(s.pr, s.pr_estimated);
                break;
            case RatingMetric::Wr:
            case RatingMetric::AccWr:
                if (s.account_wr) text = percent_text(*s.account_wr, 1);
                break;
            case RatingMetric::Dmg:
            case RatingMetric::AccDmg:
                // Damage is tested for presence only, so an account average of zero is shown
                // rather than replaced by the ship's.
                if (s.account_avg_damage || s.avg_damage)
                    text = format_compact_opt(s.account_avg_damage ? s.account_avg_damage
                                                                   : s.avg_damage);
                break;
        }
        if (!text) return dash_cell();
        return StatCell{*text, {}, palette::kMutedText};
    }
    if (!row.stats) return dash_cell();
    const PlayerStats& s = *row.stats;
    switch (metric) {
        case RatingMetric::Pr: {
            const auto pr = effective_pr(s, row.ship_is_test);
            if (!pr) return dash_cell();
            return StatCell{format_opt(pr, effective_pr_estimated(s, row.ship_is_test)),
                            pr_tier_name(*pr), pr_scale_colour(*pr)};
        }
        case RatingMetric::Wr: {
            // The fallback looks at presence and not at the value: a ship win rate of 0 % is kept,
            // and only a missing one gives way to the account's.
            const auto wr = s.ship_wr ? s.ship_wr : s.account_wr;
            if (!wr) return dash_cell();
            return StatCell{percent_text(*wr, 1), wr_tier_name(*wr), wr_scale_colour(*wr)};
        }
        case RatingMetric::Dmg:
        case RatingMetric::AccDmg: {
            // Dmg falls back from the ship to the account, while AccDmg uses the account alone, so
            // an account column never shows a ship's figure.
            const auto dmg = metric == RatingMetric::AccDmg
                                 ? s.account_avg_damage
                                 : (s.avg_damage ? s.avg_damage : s.account_avg_damage);
            if (!dmg) return dash_cell();
            return StatCell{format_compact_opt(dmg), damage_tier_name(*dmg, row.tier),
                            damage_tier_color(*dmg, row.tier)};
        }
        case RatingMetric::AccPr: {
            // A zero or negative account PR counts as no rating and gives a dash, unlike a win
            // rate of zero, which is shown.
            const auto pr = positive(s.account_pr);
            if (!pr) return dash_cell();
            return StatCell{format_opt(pr, s.account_pr_estimated), pr_tier_name(*pr),
                            pr_scale_colour(*pr)};
        }
        case RatingMetric::AccWr:
            if (!s.account_wr) return dash_cell();
            return StatCell{percent_text(*s.account_wr, 1), wr_tier_name(*s.account_wr),
                            wr_scale_colour(*s.account_wr)};
    }
    // Reached only by a metric value that matches no case above; every case returns by itself.
    return dash_cell();
}

// The rating tag depends on `metric`, because it is read from stat_cell's tier word, while the
// experience tag depends on battle counts alone. The same player can therefore change from THREAT
// to no rating tag when the metric changes.
std::vector<PlayerTag> player_tags(const PlayerRow& row, RatingMetric metric) {
    std::vector<PlayerTag> tags;
    if (row.is_bot || row.stats_hidden || !row.stats) return tags;
    const StatCell cell = stat_cell(row, metric);
    // The comparisons need the exact words the tier-name functions return; a word changed there
    // would silently drop its tag here. A row without ship battles has an empty tier word and so
    // gets no rating tag.
    if (cell.tier_word == "BAD")
        tags.push_back({"WEAK", rgb(0xb86666)});
    else if (cell.tier_word == "UNICUM" || cell.tier_word == "SUPER")
        tags.push_back({"UNICUM", cell.colour});
    else if (cell.tier_word == "GREAT")
        tags.push_back({"THREAT", palette::kAmber});

    const PlayerStats& s = *row.stats;
    // The first match wins, so the order matters: a player with 300 battles in all, 250 of them in
    // this ship, is a ROOKIE and not a SHIP MAIN. A total of zero battles is not a ROOKIE, since
    // that range starts at 1.
    if (s.ship_battles && *s.ship_battles == 0)
        tags.push_back({"NEW SHIP", palette::kMutedText});
    else if (s.battles && *s.battles >= 1 && *s.battles <= 500)
        tags.push_back({"ROOKIE", palette::kMutedText});
    else if (s.ship_battles && *s.ship_battles >= 200)
        tags.push_back({"SHIP MAIN", palette::kMutedText});
    return tags;
}

// Yields one cell per column, and keeps the header when the value is missing so the reader still
// sees which figure is absent. Win rates get two decimals here, against one in stat_cell.
ColumnCell battle_column_cell(BattleColumn column, const PlayerStats& s, std::int64_t tier) {
    // The header is a view, not a copy, so it must outlive the cell; the string literals passed
    // here do.
    auto missing = [](std::string_view header) {
        return ColumnCell{std::string(kMissingValue), header, palette::kBrightText};
    };
    switch (column) {
        case BattleColumn::ShipWr:
            if (!s.ship_wr) return missing("WR");
            return {percent_text(*s.ship_wr, 2), "WR", wr_scale_colour(*s.ship_wr)};
        case BattleColumn::AccWr:
            if (!s.account_wr) return missing("ACC WR");
            return {percent_text(*s.account_wr, 2), "ACC WR", wr_scale_colour(*s.account_wr)};
        case BattleColumn::Dmg: {
            const auto dmg = s.avg_damage ? s.avg_damage : s.account_avg_damage;
            if (!dmg) return missing("DMG");
            return {format_compact_opt(dmg), "DMG", damage_tier_color(*dmg, tier)};
        }
        case BattleColumn::Frags: {
            const auto frags = s.frags ? s.frags : s.account_avg_frags;
            if (!frags) return missing("FRAGS");
            const std::string text =
                std::isfinite(*frags) ? fmt::format("{:.2f}", *frags) : std::string(kMissingValue);
            // The colour rates frags against 0.75 per battle: 0.75 gives a ratio of 1.0 and 1.5
            // gives 2.0.
            return {text, "FRAGS", rating_tier_colour(ratio_tier(*frags / 0.75), kPrScaleGreen)};
        }
        case BattleColumn::ShipBtl:
            if (!s.ship_battles) return missing("BTL");
            // Ship and account counts share the colours but not the steps: 60 battles in a ship
            // and 6,000 on the account both land on the second colour.
            return {compact_count(*s.ship_battles), "BTL",
                    battle_count_colour(*s.ship_battles, {100, 50, 20, 10})};
        case BattleColumn::AccBtl:
            if (!s.battles) return missing("ACC BTL");
            return {compact_count(*s.battles), "ACC BTL",
                    battle_count_colour(*s.battles, {10'000, 5'000, 3'000, 1'000})};
        case BattleColumn::Xp: {
            const auto xp = s.avg_xp ? s.avg_xp : s.account_avg_xp;
            if (!xp) return missing("XP");
            return {format_compact_opt(xp), "XP", palette::kBrightText};
        }
        case BattleColumn::Wins:
            if (!s.wins) return missing("WINS");
            return {compact_count(*s.wins), "WINS", palette::kBrightText};
    }
    return missing("");
}

// Exact matches are replaced first: the two scale greens by fixed lighter ones, and both plain
// text colours by the bright one. Any other colour goes through the general lift, so a change to a
// scale green's value needs a look here.
Colour fleet_cell_colour(Colour c) {
    if (c == kWrScaleGreen) return rgb(0x52b475);
    if (c == kPrScaleGreen) return rgb(0x44b88b);
    if (c == palette::kBodyText || c == palette::kBrightText) return palette::kBrightText;
    auto lift = [](std::uint8_t v) {
        // Moves a channel 22 % of the way to 255: 0 becomes 56 and 100 becomes 134. The result
        // stays within a byte, so the cast cannot wrap.
        return static_cast<std::uint8_t>(static_cast<float>(v) * 0.78f + 56.1f);
    };
    // The alpha is set to fully opaque, whatever the incoming colour had.
    return Colour{lift(c.r), lift(c.g), lift(c.b), 255};
}

// The chosen columns matter only for a player with visible statistics; every earlier case returns
// cells of its own. The result always holds at least one cell.
std::vector<ColumnCell> fleet_stat_cells(const PlayerRow& row,
                                         std::span<const BattleColumn> columns) {
    if (row.is_bot) return {ColumnCell{"Bot", {}, palette::kMutedText}};
    if (row.stats_hidden) {
        std::vector<ColumnCell> cells;
        // Each clan average adds its cell only when present, so a hidden profile shows one to
        // three cells, or "hidden" when all are missing.
        if (row.clan_avg_pr)
            cells.push_back({format_opt(*row.clan_avg_pr, false), "≈PR", palette::kBodyText});
        if (row.clan_avg_wr)
            cells.push_back({percent_text(*row.clan_avg_wr, 1), "≈WR", palette::kBodyText});
        if (row.clan_avg_damage)
            cells.push_back({format_compact(*row.clan_avg_damage), "≈DMG", palette::kBodyText});
        if (cells.empty()) cells.push_back({"hidden", {}, palette::kAmber});
        return cells;
    }
    if (!row.stats) {
        // The pending flag counts only while there are no statistics; once they exist, their
        // figures are shown.
        if (row.stats_pending) return {ColumnCell{"loading…", {}, palette::kMutedText}};
        return {ColumnCell{std::string(kMissingValue), {}, palette::kFaint}};
    }
    static constexpr std::array<BattleColumn, 4> kDefaultColumns = {
        BattleColumn::ShipWr, BattleColumn::AccWr, BattleColumn::Dmg, BattleColumn::ShipBtl};
    // An empty choice means the default four columns, not an empty panel. The span only borrows
    // its data, which the static array keeps valid.
    const std::span<const BattleColumn> chosen =
        columns.empty() ? std::span<const BattleColumn>(kDefaultColumns) : columns;
    std::vector<ColumnCell> cells;
    // Columns past the eighth are dropped, so the order of the choice decides which ones survive.
    for (std::size_t i = 0; i < std::min(chosen.size(), kMaxCells); ++i) {
        ColumnCell cell = battle_column_cell(chosen[i], *row.stats, row.tier);
        cell.colour = fleet_cell_colour(cell.colour);
        cells.push_back(std::move(cell));
    }
    return cells;
}

// Ranks each player by the mean of ship and account PR when both are positive, else by the one
// that is. Ship 2000 and account 1000 give 1500, so a player with only a ship PR of 1600 ranks
// higher.
std::int64_t top_player_account(std::span<const PlayerRow> players) {
    std::optional<double> best;
    std::int64_t account = 0;
    for (const PlayerRow& row : players) {
        if (row.is_bot || !row.stats) continue;
        const auto ship = positive(row.stats->pr);
        const auto acc = positive(row.stats->account_pr);
        std::optional<double> value;
        if (ship && acc)
            value = (*ship + *acc) / 2.0;
        else
            value = ship ? ship : acc;
        if (!value) continue;
        // ">=": on equal values the later player wins.
        if (!best || *value >= *best) {
            best = value;
            account = row.account_id;
        }
    }
    return account;
}

std::int64_t now_unix_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<std::int64_t> stats_age_days(const PlayerRow& row, std::int64_t now) {
    if (row.is_bot || row.stats_hidden || !row.stats) return std::nullopt;
    const auto updated = row.stats->stats_updated_at;
    // An update time of zero or less counts as unknown, not as a date in 1970.
    if (!updated || *updated <= 0) return std::nullopt;
    const std::int64_t age = now - *updated;
    // A time in the future gives a negative age and also ends here.
    if (age < kStaleStatsSeconds) return std::nullopt;
    // The division drops a part day: 15 days and 20 hours give 15.
    return std::max<std::int64_t>(0, age) / 86'400;
}

// ---- Row tint, recent form and sort order ----

std::optional<Colour> rating_row_tint(RatingMetric metric, const PlayerRow& row) {
    if (row.is_bot) return std::nullopt;
    if (row.stats_hidden) {
        if (!row.clan_avg_pr) return std::nullopt;
        return pr_scale_colour(*row.clan_avg_pr) * 0.7f;
    }
    // A row without ship battles gets no tint, in keeping with the muted colour stat_cell gives
    // it.
    if (row.no_ship_battles || !row.stats) return std::nullopt;
    const PlayerStats& s = *row.stats;
    auto first = [](std::optional<double> a, std::optional<double> b) { return a ? a : b; };
    // Each case picks its figure by the same fallbacks as stat_cell, so tint and rating cell agree
    // in colour. A change to one belongs in the other too.
    switch (metric) {
        case RatingMetric::Pr: {
            const auto pr = effective_pr(s, row.ship_is_test);
            if (!pr) return std::nullopt;
            return pr_scale_colour(*pr);
        }
        case RatingMetric::Wr: {
            const auto wr = first(s.ship_wr, s.account_wr);
            if (!wr) return std::nullopt;
            return wr_scale_colour(*wr);
        }
        case RatingMetric::Dmg: {
            const auto dmg = first(s.avg_damage, s.account_avg_damage);
            if (!dmg) return std::nullopt;
            return damage_tier_color(*dmg, row.tier);
        }
        case RatingMetric::AccPr: {
            const auto pr = positive(s.account_pr);
            if (!pr) return std::nullopt;
            return pr_scale_colour(*pr);
        }
        case RatingMetric::AccWr:
            if (!s.account_wr) return std::nullopt;
            return wr_scale_colour(*s.account_wr);
        case RatingMetric::AccDmg:
            if (!s.account_avg_damage) return std::nullopt;
            return damage_tier_color(*s.account_avg_damage, row.tier);
    }
    return std::nullopt;
}

std::optional<RecentFormBadge> recent_form_badge(const PlayerRow& row) {
    if (row.is_bot || row.stats_hidden || !row.stats) return std::nullopt;
    const PlayerStats& s = *row.stats;
    // The win rate is a percentage from 0 to 100, not a fraction.
    if (!s.form_winrate || !std::isfinite(*s.form_winrate) || *s.form_winrate < 0.0 ||
        *s.form_winrate > 100.0)
        return std::nullopt;
    // The tooltip names both the battles and the days, so a missing or non-positive count drops
    // the whole badge.
    if (!s.form_battles || *s.form_battles <= 0) return std::nullopt;
    if (!s.form_days || *s.form_days <= 0) return std::nullopt;
    // A value that is not a number must stop here: it would make the difference not a number as
    // well, and that passes the `< 3.0` test below.
    if (!s.account_wr || !std::isfinite(*s.account_wr)) return std::nullopt;
    const double delta = *s.form_winrate - *s.account_wr;
    // The gap is in percentage points: 57.4 against an account's 52.0 is 5.4 and shows "▲ 57%
    // recent", while against 55.0 it is 2.4 and shows nothing.
    if (std::abs(delta) < 3.0) return std::nullopt;
    const bool up = delta >= 0.0;
    const std::int64_t battles = *s.form_battles;
    const std::int64_t days = *s.form_days;
    return RecentFormBadge{fmt::format("{} {:.0f}% recent", up ? "▲" : "▼", *s.form_winrate),
                           fmt::format("last {} battle{} · {} day{}", battles,
                                       battles == 1 ? "" : "s", days, days == 1 ? "" : "s"),
                           up ? rgb(0x5cb892) : rgb(0xe06b63)};
}

namespace {

// The first candidate that is present and finite: a stable sort needs a strict weak order, so a
// value that is not a number counts as absent.
std::optional<double> first_finite(std::initializer_list<std::optional<double>> candidates) {
    // The order of the list is the order of preference.
    for (const auto& c : candidates)
        if (c && std::isfinite(*c)) return c;
    return std::nullopt;
}

// Reduces a row to one number for the comparison. Minus infinity lies below every finite value, so
// excluded rows go last and tie with each other.
double roster_sort_value(const PlayerRow& row, RosterSort sort) {
    constexpr double kExcluded = -std::numeric_limits<double>::infinity();
    if (row.is_bot || row.stats_hidden || !row.stats) return kExcluded;
    const PlayerStats& s = *row.stats;
    std::optional<double> value;
    switch (sort) {
        case RosterSort::None:
            // Rows with statistics all tie here, but excluded rows have already returned minus
            // infinity, so a sort by None would still move them to the end.
            return 0.0;
        case RosterSort::Pr:
            // On a test ship the ship's own PR is ignored, and only the account's counts.
            value = row.ship_is_test ? positive(s.account_pr)
                                     : first_finite({positive(s.pr), positive(s.account_pr)});
            break;
        case RosterSort::Wr:
            value = first_finite({s.ship_wr, s.account_wr});
            break;
        case RosterSort::Dmg:
            value = first_finite({s.avg_damage, s.account_avg_damage});
            break;
        case RosterSort::Frg:
            value = first_finite({s.frags, s.account_avg_frags});
            break;
        case RosterSort::Btl:
            // The ship's count has no account fallback: a row without it sorts last.
            if (s.ship_battles) value = static_cast<double>(*s.ship_battles);
            break;
    }
    return value.value_or(kExcluded);
}

}  // namespace

// The strict `>` makes equal rows compare false both ways, so a stable sort keeps their order.
bool roster_sort_compare(const PlayerRow& a, const PlayerRow& b, RosterSort sort) {
    return roster_sort_value(a, sort) > roster_sort_value(b, sort);
}

}  // namespace tidebell::ui
