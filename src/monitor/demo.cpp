/*
 * Makes up a battle from formulas: a live roster with its analyses, and a report of a finished
 * battle. No random numbers are used; each row follows from its team's offset and its index, so
 * repeated calls give the same rows. Both kinds of row take name, clan and ship from demo_identity
 * and a strength from demo_strength, and derive their figures from that strength. The live battle
 * also reads an environment variable that switches its labels to a clan battle, while its rows and
 * analyses stay the same.
 */
#include "monitor/demo.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "analysis/battle_narrative.hpp"
#include "analysis/match_quality.hpp"
#include "core/lenient_json.hpp"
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

// The order matters, because demo_identity picks a ship by position. The size 18 is also written
// out there and in the ship ids of both row builders, so a longer list needs those changed too.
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

// A team's twelve rows use consecutive slots, so with 24 names none repeats within a team.
constexpr std::array<std::string_view, 24> kDemoNicknames = {
    "Kelpie_21",   "MistRunner",  "Brine_Owl",   "TideWarden", "Gull_Sentry", "Keel_Hauler",
    "Saltmarsh7",  "Driftwood_9", "CoralFang",   "Undertow42", "Reef_Walker", "NorthSwell",
    "Anchor_Bay",  "Wavecrest",   "Stormpetrel", "FogBank_3",  "Ironclad_88", "Seaspray",
    "Harbor_Lynx", "Deepwater5",  "Squall_Line", "Leeward_X",  "Pelagic_Ray", "Shoal_Hunter",
};

// Entries 2, 4, 7 and 9 are empty; entry 0 is the user's own clan.
constexpr std::array<std::string_view, 10> kDemoClanTags = {"SHOAL", "GULLS", "", "REEF", "",
                                                            "TIDE",  "KELP",  "", "OWL",  ""};

// Shared by the self row, the report and the battle's self_name, so all three name the same
// player.
constexpr std::string_view kDemoSelfName = "YourCallsign";
constexpr std::string_view kDemoHiddenTag = "MIST";
constexpr std::string_view kDemoCbAllyTag = "SHOAL";
constexpr std::string_view kDemoCbEnemyTag = "STORM";
constexpr std::int64_t kDesMoinesShipId = 4273911792;
constexpr std::int64_t kMaltaShipId = 3760175056;

double rounded(double x) {
    return std::round(x);
}
double two_decimals(double x) {
    // Halves round away from zero, as std::round does: 1.448 becomes 144.8, then 145, then 1.45.
    return std::round(100 * x) / 100;
}
std::int64_t whole(double x) {
    return static_cast<std::int64_t>(std::round(x));
}

// Who row i of a team is, the same in the live roster and the report.
struct DemoIdentity {
    std::int64_t p = 0;  // position: selects the ship and the clan tag
    std::int64_t n = 0;  // name slot
    bool self = false;
    // Points into the constant ship table, so it stays valid for the whole run.
    const DemoShip* ship = nullptr;
    std::string name;
    std::string clan_tag;
    std::int64_t account_id = 0;
};

// Offsets must not be negative, since the remainders are used as indexes. With o = 10 and i = 6, p
// is 16 (Conqueror), n is 36, which wraps to slot 12 (Anchor_Bay), the tag is entry 6 (KELP) and
// the account id is 5,001,006. Odd rows have no clan, and even rows may still hit an empty entry.
DemoIdentity demo_identity(std::int64_t o, std::int64_t i, bool with_self) {
    DemoIdentity id;
    id.p = o + i;
    id.n = 3 * o + i;
    id.self = with_self && i == 0;
    id.ship = &kDemoShips[static_cast<std::size_t>(id.p % 18)];
    id.name = id.self ? std::string(kDemoSelfName) : std::string(kDemoNicknames[id.n % 24]);
    if (id.self)
        id.clan_tag = kDemoClanTags[0];
    else if (i % 2 == 0)
        id.clan_tag = kDemoClanTags[static_cast<std::size_t>(id.p % 10)];
    id.account_id = 5'000'000 + 100 * o + i;
    return id;
}

// The row's strength, from which most of its statistics follow; the self row's differs between
// the live roster and the report.
double demo_strength(std::int64_t o, std::int64_t i, bool self, double self_strength) {
    // Gives tenths from 0.0 to 1.0. As 7 and 11 share no factor, rows 0 to 10 get eleven different
    // strengths and row 11 repeats row 0's. With o = 0, the first three rows get 0.3, 1.0 and 0.6.
    return self ? self_strength : static_cast<double>((5 * o + 3 + 7 * i) % 11) / 10;
}

// Builds one live roster row. Row 3 leaves early as the hidden profile; the others get their win
// rate, rating, damage and frags from the strength, with account figures set slightly below those
// of the ship.
PlayerRow demo_row(std::int64_t o, std::int64_t i, std::int64_t relation, bool with_self) {
    const DemoIdentity id = demo_identity(o, i, with_self);
    const std::int64_t p = id.p, n = id.n;
    const bool self = id.self;
    const DemoShip& ship = *id.ship;

    PlayerRow row;
    row.name = id.name;
    row.clan_tag = id.clan_tag;
    row.account_id = id.account_id;
    row.arena_id = row.account_id;
    row.relation = relation;
    row.is_self = self;
    row.ship_name = ship.name;
    row.ship_class = ship.ship_class;
    row.nation = ship.nation;
    row.tier = 10;
    row.tier_roman = "X";
    row.ship_is_test = i == 5;
    // The name must match the ship table exactly for the fixed id to be used; other ships get an
    // id from their table position.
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
        // Only the hidden flag is set, so the clan averages below are the only performance figures
        // this row carries. Returning here also leaves it without recent form or a leaderboard
        // rank.
        PlayerStats hidden;
        hidden.hidden = true;
        row.stats = hidden;
        row.clan_avg_pr = 1480.0;
        row.clan_avg_wr = 53.4;
        row.clan_avg_damage = 72000.0;
        row.clan_avg_members = 11;
        return row;
    }

    // Strength 0 to 1 spans a win rate of 44 to 63, a rating of 700 to 2550 and damage of 28,000
    // to 106,000. The self row's 0.82 gives 59.58, 2217 and 91,960.
    const double s = demo_strength(o, i, self, 0.82);
    const double w = 19 * s + 44;
    const double v = 1850 * s + 700;
    const double d = 78000 * s + 28000;
    std::int64_t battles = 8200, ship_battles = 410;
    // The value that the formula below, 1.4 * s + 0.4, gives for the self row's 0.82; change the
    // two together.
    double f = 1.548;
    bool ship_stats = true;
    if (!self) {
        battles = 140 + 900 * ((3 * o + 7 + 5 * i) % 13);
        f = 1.4 * s + 0.4;
        // These rows have no battles in the ship, so their ship figures stay unset while the
        // account figures are filled. The self row is exempt wherever its position falls.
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
    // Wins are derived from the unrounded rate so that they agree with it: the self row has 8200 *
    // 58.38 / 100 = 4787.16, stored as 4787.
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
    // Two positions in five carry recent form, one 5.7 points below the account rate and one 6.4
    // above; the rest have none. Win rates of 44 to 63 never reach the limits of 1 and 99, which
    // matter only if the formulas above change.
    if (p % 5 == 3 || p % 5 == 1) {
        st.form_winrate =
            one_decimal(p % 5 == 3 ? std::max(w - 1.2 - 5.7, 1.0) : std::min(w - 1.2 + 6.4, 99.0));
        st.form_battles = 84 + 9 * (n % 5);
        st.form_days = 5 + (o + 2 * i) % 12;
    }
    row.stats = st;
    // Rank 1 belongs to strength 1.0, 0.9 gives 9, and the self row's 0.82 gives 15.4, stored as
    // 15. The other rows move in tenths, so 0.8 already gets no rank.
    if (s >= 0.82) row.ship_leaderboard_rank = whole(80 * (1 - s) + 1);
    return row;
}

// Scales damage dealt and potential damage in the report by ship class; an unknown class counts as
// 1.0.
double class_factor(std::string_view ship_class) {
    if (ship_class == "BB") return 1.25;
    if (ship_class == "CV") return 1.35;
    if (ship_class == "CA") return 1.05;
    if (ship_class == "DD") return 0.8;
    if (ship_class == "SS") return 0.9;
    return 1.0;
}

// Builds one report row as JSON. Unlike the live roster it has no hidden profile: row 3 keeps the
// ship and clan of its identity. The self row is a little stronger here, at 0.86.
json demo_result_row(std::int64_t o, std::int64_t i, std::int64_t relation, bool with_self) {
    const DemoIdentity id = demo_identity(o, i, with_self);
    const DemoShip& ship = *id.ship;
    const double s = demo_strength(o, i, id.self, 0.86);
    const bool dd = ship.ship_class == "DD";
    const double k = class_factor(ship.ship_class);
    const double g = dd ? 2.2 : ship.ship_class == "CV" ? 3.0 : 1.0;

    // Damage comes first because spotting, potential damage, a survivor's received damage and the
    // averages are shares of it. A battleship at strength 0.5 deals (59,000 + 26,000) * 1.25 =
    // 106,250.
    const double damage = rounded((118000 * s + 26000) * k);
    // Strength 1.0 gives 4.2, rounded to 4, so the cap of 5 is not reached with the present
    // factor.
    const double frags = std::min(rounded(4.2 * s), 5.0);
    // A row is sunk when 3 * i + o is a multiple of 5 and its strength is 0.7 or less. With o = 0,
    // row 5 (0.5) and row 10 (exactly 0.7) are sunk; the self row survives at any offset.
    const bool survived = (3 * i + o) % 5 != 0 || s > 0.7;
    // At strength 0.5 this is 220 * 2 + 925 + 760 = 2125.
    const double xp = rounded(220 * frags + (1850 * s + 760));

    const double pr = rounded(1850 * s + 700);
    const double wr = one_decimal(19 * s + 44);
    const double battles = 9000 * s + 1400;
    const std::int64_t ship_battles = whole(240 * s + 40);
    // The averages are cut from this battle's damage, so each row did better than its usual:
    // 106,250 dealt gives a ship average of 87,125.
    const json stats = {
        {"pr", pr},
        {"ship_wr", wr},
        {"account_pr", pr - 60},
        {"account_wr", one_decimal(wr - 1.2)},
        {"ship_battles", ship_battles},
        {"battles", whole(battles)},
        {"wins", whole(wr * static_cast<double>(ship_battles) / 100)},
        {"account_wins", whole(battles * (wr - 1.2) / 100)},
        {"avg_damage", rounded(0.82 * damage)},
        {"account_avg_damage", rounded(0.71 * damage)},
    };
    // Each element is a pair starting with a string, which makes nlohmann::json build an object;
    // one element of another shape would turn the whole list into an array.
    return json{
        {"name", id.name},
        {"clan_tag", id.clan_tag},
        {"account_id", id.account_id},
        {"ship_id", 4'000'000 + id.p % 18},
        {"is_bot", false},
        {"ship_name", ship.name},
        {"ship_class", ship.ship_class},
        {"nation", ship.nation},
        {"tier", 10},
        {"tier_roman", "X"},
        {"relation", relation},
        {"is_self", id.self},
        {"ship_is_test", i == 5},
        {"damage", damage},
        {"frags", frags},
        {"spotting_damage", rounded((0.18 * s + 0.08) * damage * (dd ? 2.4 : 1.0))},
        {"potential_damage", rounded((8 * s + 6) * damage * k)},
        {"received_damage",
         survived ? rounded((0.4 * s + 0.1) * damage) : rounded(60000 * s + 60000)},
        {"hits", rounded((90 * s + 30) * g)},
        {"distance", static_cast<double>((dd ? 26 : 14) + (7 * i + 3 * o) % 50)},
        {"battle_survival", survived ? 600.0 : static_cast<double>(120 + (11 * i + o) % 360)},
        {"xp", xp},
        {"base_xp", rounded(0.62 * xp)},
        {"survived", survived},
        {"ship_leaderboard_rank", s >= 0.82 ? json(whole(80 * (1 - s) + 1)) : json(nullptr)},
        {"stats", stats},
    };
}

// A missing key, a null or a text counts as 0, so sorting and summing do not throw on an
// incomplete row.
double number_or_zero(const json& row, std::string_view key) {
    const auto it = row.find(key);
    return it != row.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

std::vector<json> demo_result_rows(std::int64_t offset, std::int64_t relation, bool with_self) {
    std::vector<json> rows;
    for (std::int64_t i = 0; i < 12; ++i)
        rows.push_back(demo_result_row(offset, i, relation, with_self));
    // The stable sort keeps rows of equal damage in index order. The comparison must stay strict,
    // as std::stable_sort requires.
    std::stable_sort(rows.begin(), rows.end(), [](const json& a, const json& b) {
        return number_or_zero(a, "damage") > number_or_zero(b, "damage");
    });
    return rows;
}

json demo_battle_step() {
    const std::vector<json> allies = demo_result_rows(kDemoAllyOffset, 1, true);
    const std::vector<json> enemies = demo_result_rows(kDemoEnemyOffset, 2, false);
    // The outcome, its reason and the duration are fixed texts, not worked out from the rows; the
    // totals and the best player below are.
    json report = {
        {"has_results", true},
        {"file", "Demo battle"},
        {"date_time", "demo"},
        {"outcome", "Victory"},
        {"outcome_reason", "Enemy team eliminated"},
        {"mode", "Random Battle"},
        {"map_name", "Mountain Range"},
        {"duration", "13:42"},
        {"self_name", kDemoSelfName},
        {"allies", allies},
        {"enemies", enemies},
    };
    const auto total = [](const std::vector<json>& rows, std::string_view key) {
        double sum = 0;
        for (const json& row : rows)
            sum += number_or_zero(row, key);
        return sum;
    };
    report["ally_damage"] = total(allies, "damage");
    report["enemy_damage"] = total(enemies, "damage");
    report["ally_frags"] = total(allies, "frags");
    report["enemy_frags"] = total(enemies, "frags");
    // The highest damage of all rows, allies first; a later equal row replaces the kept one.
    const json* mvp = nullptr;
    // The pointer refers to the local vectors, which outlive its use, not to the copies inside the
    // report.
    for (const auto* team : {&allies, &enemies})
        for (const json& row : *team)
            if (!mvp || number_or_zero(row, "damage") >= number_or_zero(*mvp, "damage")) mvp = &row;
    // Stays 0 when there is no row or its account id is not an integer.
    std::int64_t mvp_id = 0;
    if (mvp) {
        if (auto it = mvp->find("account_id"); it != mvp->end() && it->is_number_integer())
            mvp_id = it->get<std::int64_t>();
    }
    report["mvp_account_id"] = mvp_id;
    return report;
}

std::vector<PlayerRow> demo_roster(std::int64_t offset, std::int64_t relation, bool with_self) {
    std::vector<PlayerRow> rows;
    for (std::int64_t i = 0; i < 12; ++i)
        rows.push_back(demo_row(offset, i, relation, with_self));
    // Sorting comes after generation because a row's index decides its values; afterwards a row's
    // place no longer tells its index, so the self row must be found by is_self.
    sort_roster_rows(rows);
    return rows;
}

// Accepts "1" and "true" in any letter case; an unset variable or another word such as "yes" means
// no.
bool demo_clan_battle_wanted(const std::optional<std::string>& value) {
    return value && (*value == "1" || ascii_lower(*value) == "true");
}

// set_demo_battle calls this while the reader's lock is held, so it must build the battle without
// touching the reader.
BattleData demo_clan_battle() {
    BattleData battle;
    battle.allies = demo_roster(kDemoAllyOffset, 1, true);
    battle.enemies = demo_roster(kDemoEnemyOffset, 2, false);
    battle.ally_summary = team_stat_averages(battle.allies);
    battle.enemy_summary = team_stat_averages(battle.enemies);
    // Both analyses are made for a Random Battle before the variable is read, so they do not
    // change with the clan battle labels.
    const MatchQualityInput input{"Random Battle", "", true, true, true};
    battle.match_quality =
        match_quality_json(score_match_quality(battle.allies, battle.enemies, input));
    battle.battle_narrative = battle_narrative_json(build_battle_narrative(
        battle.allies, battle.enemies, "Random Battle", "Mountain Range", true, true, true, ""));

    // Read on each call, so a changed value takes effect the next time the demo is switched on.
    // Text that is not valid UTF-8 is treated as unset.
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
    // Without the clan variant, clan_battle keeps the default of a new BattleData.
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
    // An active battle makes select_status_snapshot return the status with the roster instead of
    // the idle one.
    battle.active = true;
    battle.source_connected = true;
    battle.stats_configured = true;
    battle.stats_mock = true;
    return battle;
}

}  // namespace tidebell
