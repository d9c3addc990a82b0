// STAND-IN until the window's vocabulary lands: the view-setting enumerations with their stored
// codes, the parsers construction reads settings through, and the refresh rule of the cached
// answers. The real module replaces this file as a whole.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tidebell::ui {

enum class AppView : std::uint8_t {
    Battle = 0,
    History = 1,
    Clan = 2,
    CbLive = 3,
    Matchmaking = 4,
    WhatIf = 5,
    Armory = 6
};
enum class BattleViewMode : std::uint8_t { Fleet = 0, Table = 1 };
enum class RosterSort : std::uint8_t { None = 0, Pr = 1, Wr = 2, Dmg = 3, Frg = 4, Btl = 5 };
enum class RatingMetric : std::uint8_t {
    Pr = 0,
    Wr = 1,
    Dmg = 2,
    AccPr = 3,
    AccWr = 4,
    AccDmg = 5
};
enum class BattleColumn : std::uint8_t {
    ShipWr = 0,
    AccWr = 1,
    Dmg = 2,
    Frags = 3,
    ShipBtl = 4,
    AccBtl = 5,
    Xp = 6,
    Wins = 7
};
enum class CbView : std::uint8_t { Matches = 0, Ladder = 1 };

namespace stand_in {
inline std::string fold(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    std::string out(text.substr(first, last - first + 1));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
}  // namespace stand_in

inline std::optional<BattleViewMode> parse_battle_view(std::string_view text) {
    const std::string t = stand_in::fold(text);
    if (t == "fleet") return BattleViewMode::Fleet;
    if (t == "table") return BattleViewMode::Table;
    return std::nullopt;
}
inline std::optional<RatingMetric> parse_rating_metric(std::string_view text) {
    const std::string t = stand_in::fold(text);
    if (t == "pr") return RatingMetric::Pr;
    if (t == "wr") return RatingMetric::Wr;
    if (t == "dmg" || t == "damage") return RatingMetric::Dmg;
    if (t == "accpr" || t == "acc_pr" || t == "account_pr") return RatingMetric::AccPr;
    if (t == "accwr" || t == "acc_wr" || t == "account_wr") return RatingMetric::AccWr;
    if (t == "accdmg" || t == "acc_dmg" || t == "account_dmg" || t == "account_damage")
        return RatingMetric::AccDmg;
    return std::nullopt;
}
inline std::optional<std::string> parse_region(std::string_view text) {
    const std::string t = stand_in::fold(text);
    if (t == "eu") return "eu";
    if (t == "na" || t == "us" || t == "com") return "na";
    if (t == "asia" || t == "sea" || t == "sg") return "asia";
    return std::nullopt;
}
inline std::optional<CbView> parse_cb_view(std::string_view text) {
    const std::string t = stand_in::fold(text);
    if (t == "ladder") return CbView::Ladder;
    if (t == "matches") return CbView::Matches;
    return std::nullopt;
}
inline std::optional<BattleColumn> parse_battle_column(std::string_view text) {
    static constexpr std::string_view kNames[] = {"ship_wr",  "acc_wr",  "dmg", "frags",
                                                  "ship_btl", "acc_btl", "xp",  "wins"};
    const std::string t = stand_in::fold(text);
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        if (t == kNames[i]) return static_cast<BattleColumn>(i);
    return std::nullopt;
}

// A refresh that answers "loading" never replaces an answer already held.
inline void keep_unless_loading(std::optional<nlohmann::json>& slot, nlohmann::json answer) {
    const bool loading = answer.is_object() && answer.value("loading", nlohmann::json()) == true;
    if (loading && slot.has_value()) return;
    slot = std::move(answer);
}

}  // namespace tidebell::ui
