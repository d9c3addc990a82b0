#include "monitor/demo.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "analysis/battle_narrative.hpp"
#include "analysis/match_quality.hpp"
#include "core/text_util.hpp"
#include "monitor/arena_info.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

struct DemoShip {
    std::string_view name;
    std::string_view ship_class;
    std::string_view nation;
};

constexpr std::array<DemoShip, 18> kDemoShips = {{
    {"Yamato", "BB", "Japan"},
    {"Kremlin", "BB", "USSR"},
    {"Großer Kurfürst", "BB", "Germany"},
    {"Thunderer", "BB", "U.K."},
    {"Des Moines", "CA", "U.S.A."},
    {"Henri IV", "CA", "France"},
    {"Zaō", "CA", "Japan"},
    {"Petropavlovsk", "CA", "USSR"},
    {"Shimakaze", "DD", "Japan"},
    {"Gearing", "DD", "U.S.A."},
    {"Daring", "DD", "U.K."},
    {"Halland", "DD", "Europe"},
    {"Midway", "CV", "U.S.A."},
    {"Hakuryū", "CV", "Japan"},
    {"Moskva", "CA", "USSR"},
    {"Khabarovsk", "DD", "USSR"},
    {"Conqueror", "BB", "U.K."},
    {"Småland", "DD", "Europe"},
}};

constexpr std::array<std::string_view, 24> kDemoNicknames = {
    "Kelpie_21",   "MistRunner",  "Brine_Owl",   "TideWarden", "Gull_Sentry", "Keel_Hauler",
    "Saltmarsh7",  "Driftwood_9", "CoralFang",   "Undertow42", "Reef_Walker", "NorthSwell",
    "Anchor_Bay",  "Wavecrest",   "Stormpetrel", "FogBank_3",  "Ironclad_88", "Seaspray",
    "Harbor_Lynx", "Deepwater5",  "Squall_Line", "Leeward_X",  "Pelagic_Ray", "Shoal_Hunter",
};

// Entries 2, 4, 7 and 9 are empty; entry 0 is the user's own clan.
constexpr std::array<std::string_view, 10> kDemoClanTags = {"SHOAL", "GULLS", "", "REEF", "",
                                                            "TIDE",  "KELP",  "", "OWL",  ""};

constexpr std::string_view kDemoSelfName = "YourCallsign";
constexpr std::string_view kDemoHiddenTag = "MIST";
constexpr std::string_view kDemoCbAllyTag = "SHOAL";
constexpr std::string_view kDemoCbEnemyTag = "STORM";
constexpr std::int64_t kDesMoinesShipId = 4273911792;
constexpr std::int64_t kMaltaShipId = 3760175056;

double rounded(double x) {
    return std::round(x);
}
double one_decimal(double x) {
    return std::round(10 * x) / 10;
}
double two_decimals(double x) {
    return std::round(100 * x) / 100;
}
std::int64_t whole(double x) {
    return static_cast<std::int64_t>(std::round(x));
}

PlayerRow demo_row(std::int64_t o, std::int64_t i, std::int64_t relation, bool with_self) {
    const std::int64_t p = o + i;
    const std::int64_t n = 3 * o + i;
    const bool self = with_self && i == 0;
    const DemoShip& ship = kDemoShips[static_cast<std::size_t>(p % 18)];

    PlayerRow row;
    row.name = self ? std::string(kDemoSelfName) : std::string(kDemoNicknames[n % 24]);
    if (self)
        row.clan_tag = kDemoClanTags[0];
    else if (i % 2 == 0)
        row.clan_tag = kDemoClanTags[static_cast<std::size_t>(p % 10)];
    row.account_id = 5'000'000 + 100 * o + i;
    row.arena_id = row.account_id;
    row.relation = relation;
    row.is_self = self;
    row.ship_name = ship.name;
    row.ship_class = ship.ship_class;
    row.nation = ship.nation;
    row.tier = 10;
    row.tier_roman = "X";
    row.ship_is_test = i == 5;
    row.ship_id = ship.name == "Des Moines" ? kDesMoinesShipId : 4'000'000'000 + p % 18;

    if (i == 3) {  // a hidden profile in a tier-11 carrier
        row.clan_tag = kDemoHiddenTag;
        row.ship_name = "Malta";
        row.ship_class = "CV";
        row.tier = 11;
        row.tier_roman = "XI";
        row.ship_id = kMaltaShipId;
        row.ship_is_test = false;
        row.stats_hidden = true;
        PlayerStats hidden;
        hidden.hidden = true;
        row.stats = hidden;
        row.clan_avg_pr = 1480.0;
        row.clan_avg_wr = 53.4;
        row.clan_avg_damage = 72000.0;
        row.clan_avg_members = 11;
        return row;
    }

    const double s = self ? 0.82 : static_cast<double>((5 * o + 3 + 7 * i) % 11) / 10;
    const double w = 19 * s + 44;
    const double v = 1850 * s + 700;
    const double d = 78000 * s + 28000;
    std::int64_t battles = 8200, ship_battles = 410;
    double f = 1.548;
    bool ship_stats = true;
    if (!self) {
        battles = 140 + 900 * ((3 * o + 7 + 5 * i) % 13);
        f = 1.4 * s + 0.4;
        if (p % 7 == 2) {
            ship_stats = false;
            ship_battles = 0;
        } else {
            ship_battles = 4 + 35 * ((7 * o + 5 + 3 * i) % 17);
        }
    }
    PlayerStats st;
    st.account_wr = one_decimal(w - 1.2);
    st.battles = battles;
    st.ship_battles = ship_battles;
    st.account_wins = whole(static_cast<double>(battles) * (w - 1.2) / 100);
    st.account_avg_damage = rounded(0.92 * d);
    st.account_avg_frags = two_decimals(f - 0.1);
    st.account_pr = rounded(v - 60);
    st.avg_xp = rounded(950 * s + 900);
    if (ship_stats) {
        st.ship_wr = one_decimal(w);
        st.wins = whole(w * static_cast<double>(ship_battles) / 100);
        st.avg_damage = rounded(d);
        st.frags = two_decimals(f);
        st.pr = rounded(v);
    }
    if (p % 5 == 3 || p % 5 == 1) {
        st.form_winrate =
            one_decimal(p % 5 == 3 ? std::max(w - 1.2 - 5.7, 1.0) : std::min(w - 1.2 + 6.4, 99.0));
        st.form_battles = 84 + 9 * (n % 5);
        st.form_days = 5 + (o + 2 * i) % 12;
    }
    row.stats = st;
    if (s >= 0.82) row.ship_leaderboard_rank = whole(80 * (1 - s) + 1);
    return row;
}

}  // namespace

std::vector<PlayerRow> demo_roster(std::int64_t offset, std::int64_t relation, bool with_self) {
    std::vector<PlayerRow> rows;
    for (std::int64_t i = 0; i < 12; ++i)
        rows.push_back(demo_row(offset, i, relation, with_self));
    sort_roster_rows(rows);
    return rows;
}

bool demo_clan_battle_wanted(const std::optional<std::string>& value) {
    return value && (*value == "1" || ascii_lower(*value) == "true");
}

BattleData demo_clan_battle() {
    BattleData battle;
    battle.allies = demo_roster(kDemoAllyOffset, 1, true);
    battle.enemies = demo_roster(kDemoEnemyOffset, 2, false);
    battle.ally_summary = team_stat_averages(battle.allies);
    battle.enemy_summary = team_stat_averages(battle.enemies);
    const MatchQualityInput input{"Random Battle", "", true, true, true};
    battle.match_quality =
        match_quality_json(score_match_quality(battle.allies, battle.enemies, input));
    battle.battle_narrative = battle_narrative_json(build_battle_narrative(
        battle.allies, battle.enemies, "Random Battle", "Mountain Range", true, true, true, ""));

    const char* variable = std::getenv("TIDEBELL_DEMO_CB");
    std::optional<std::string> value;
    if (variable && is_valid_utf8(variable)) value = variable;
    const bool clan = demo_clan_battle_wanted(value);
    battle.message =
        clan ? "Clan Battle in progress · demo data" : "Random Battle in progress · demo data";
    battle.map_name = clan ? "Land of Fire" : "Mountain Range";
    battle.mode = clan ? "Clan Battle" : "Random Battle";
    battle.is_clan_battle = clan;
    battle.self_clan_tag = clan ? kDemoCbAllyTag : kDemoClanTags[0];
    if (clan) {
        battle.clan_battle = json{{"ally_tag", kDemoCbAllyTag},
                                  {"enemy_tag", kDemoCbEnemyTag},
                                  {"ally_last_season_league", ""},
                                  {"enemy_last_season_league", ""},
                                  {"ally_league", "gale"},
                                  {"ally_rating", 2184},
                                  {"ally_division", 2},
                                  {"ally_division_rating", 74},
                                  {"ally_rank", 41},
                                  {"enemy_league", "storm"},
                                  {"enemy_rating", 1655},
                                  {"enemy_division", 1},
                                  {"enemy_division_rating", 88},
                                  {"enemy_rank", 130}};
    }
    battle.self_name = kDemoSelfName;
    battle.active = true;
    battle.source_connected = true;
    battle.stats_configured = true;
    battle.stats_mock = true;
    return battle;
}

}  // namespace tidebell
