/*
 * Reads the words of view settings into typed choices. The parsers share one lookup, which trims
 * and lower-cases the text and compares it with a small table of accepted words; they differ only
 * in their tables. A word that is not listed gives no value rather than a default, so the caller
 * decides what to fall back on. The list of region choices uses the same region codes that
 * parse_region returns.
 */
#include "ui/view_settings.hpp"

#include <utility>

#include "core/text_util.hpp"

namespace tidebell::ui {

namespace {

// T cannot be deduced from a nested braced list, which is why callers name it. The list lives only
// for the call, so look_up returns the value itself, not a reference into the table.
template <typename T>
using Table = std::initializer_list<std::pair<std::string_view, T>>;

template <typename T>
std::optional<T> look_up(std::string_view text, Table<T> table) {
    // Table words must be lower-case, or they would never match: " Fleet " is looked up as
    // "fleet". Only white space at the ends goes, so "acc pr" does not become "accpr".
    const std::string key = ascii_lower(trim_unicode(text));
    if (key.empty()) return std::nullopt;
    for (const auto& [word, value] : table) {
        // The first match wins, so a word listed twice would only ever give its first value.
        if (word == key) return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<BattleViewMode> parse_battle_view(std::string_view text) {
    return look_up<BattleViewMode>(text, {
                                             {"fleet", BattleViewMode::Fleet},
                                             {"table", BattleViewMode::Table},
                                         });
}

// Several spellings lead to one metric: "accpr", "acc_pr" and "account_pr" all give AccPr. Just
// the listed ones count; "account_damage" is accepted but "acc_damage" is not.
std::optional<RatingMetric> parse_rating_metric(std::string_view text) {
    return look_up<RatingMetric>(text, {
                                           {"pr", RatingMetric::Pr},
                                           {"wr", RatingMetric::Wr},
                                           {"dmg", RatingMetric::Dmg},
                                           {"damage", RatingMetric::Dmg},
                                           {"accpr", RatingMetric::AccPr},
                                           {"acc_pr", RatingMetric::AccPr},
                                           {"account_pr", RatingMetric::AccPr},
                                           {"accwr", RatingMetric::AccWr},
                                           {"acc_wr", RatingMetric::AccWr},
                                           {"account_wr", RatingMetric::AccWr},
                                           {"accdmg", RatingMetric::AccDmg},
                                           {"acc_dmg", RatingMetric::AccDmg},
                                           {"account_dmg", RatingMetric::AccDmg},
                                           {"account_damage", RatingMetric::AccDmg},
                                       });
}

// Folds aliases into three codes, so " US " and "com" both give "na" and "sg" gives "asia". Code
// that compares regions can then rely on "eu", "na" and "asia" alone.
std::optional<std::string> parse_region(std::string_view text) {
    const auto region = look_up<std::string_view>(text, {
                                                            {"eu", "eu"},
                                                            {"na", "na"},
                                                            {"us", "na"},
                                                            {"com", "na"},
                                                            {"asia", "asia"},
                                                            {"sea", "asia"},
                                                            {"sg", "asia"},
                                                        });
    if (!region) return std::nullopt;
    // The view points at a string literal, so it is still valid here although the table is gone.
    return std::string(*region);
}

std::span<const RegionChoice> region_choice_items() {
    // Static storage is what keeps the returned span valid after the call. The second text of an
    // item must stay a code that parse_region maps to itself, so that a choice survives being read
    // back.
    static constexpr RegionChoice kItems[] = {{"EU", "eu"}, {"NA", "na"}, {"ASIA", "asia"}};
    return kItems;
}

std::optional<CbView> parse_cb_view(std::string_view text) {
    return look_up<CbView>(text, {
                                     {"ladder", CbView::Ladder},
                                     {"matches", CbView::Matches},
                                 });
}

// Each column has a single spelling, unlike the rating metrics: "dmg" is known but "damage" is
// not, and "acc_wr" needs its underscore.
std::optional<BattleColumn> parse_battle_column(std::string_view text) {
    return look_up<BattleColumn>(text, {
                                           {"ship_wr", BattleColumn::ShipWr},
                                           {"acc_wr", BattleColumn::AccWr},
                                           {"dmg", BattleColumn::Dmg},
                                           {"frags", BattleColumn::Frags},
                                           {"ship_btl", BattleColumn::ShipBtl},
                                           {"acc_btl", BattleColumn::AccBtl},
                                           {"xp", BattleColumn::Xp},
                                           {"wins", BattleColumn::Wins},
                                       });
}

}  // namespace tidebell::ui
