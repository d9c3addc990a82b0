/*
 * Turns the battle file tempArenaInfo.json into the two sorted teams and the figures derived from
 * them. The parsed document from read_arena_file goes to parse_arena_info, which builds one row
 * for each vehicle; statistics are not part of that step, so rows of human players start as
 * pending. fill_known_ships can complete rows later, when the ship database knows more.
 * refresh_battle_analyses derives summaries, match quality and narrative from the rows as they
 * stand, so it has to run again after rows or statistics change. Nothing is remembered between
 * calls.
 */
#include "monitor/arena_info.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "analysis/battle_narrative.hpp"
#include "analysis/match_quality.hpp"
#include "core/decimal.hpp"
#include "core/files.hpp"
#include "core/fnv1a.hpp"
#include "core/json.hpp"
#include "core/json_members.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "players/stats_mapping.hpp"
#include "refdata/map_db.hpp"
#include "refdata/ship_info.hpp"

namespace tidebell {

using nlohmann::json;

// --- The file ---------------------------------------------------------------------------------

ArenaRead read_arena_file(const std::filesystem::path& path) {
    const FileRead file = read_file_capped(path, kMaxArenaFileBytes);
    if (!file.ok()) {
        // Two wordings of one failure: why completes the detailed message, reason stands alone as
        // a short text.
        std::string why = file.problem;
        std::string reason = file.problem;
        if (file.state == FileReadState::Missing) why = reason = "file not found";
        if (file.state == FileReadState::TooLarge) {
            why = fmt::format("file larger than {} bytes", kMaxArenaFileBytes);
            // Shifting right by 20 bits turns bytes into whole MiB: 4194304 becomes 4.
            reason = fmt::format("larger than {} MiB", kMaxArenaFileBytes >> 20);
        }
        return {std::nullopt, "tempArenaInfo.json read failed: " + why, reason};
    }
    const auto parse_failed = [&](std::string_view why, std::string_view reason) {
        return ArenaRead{
            std::nullopt,
            fmt::format("tempArenaInfo.json parse failed ({} bytes): {}", file.bytes.size(), why),
            std::string(reason)};
    };
    JsonParse parsed = parse_json_guarded(file.bytes);
    // Handled before the general failure because it has a wording of its own and the parser's
    // message is not needed.
    if (parsed.failure == JsonParseFailure::TooDeep)
        return parse_failed("nested too deep", "nested too deep");
    if (!parsed) return parse_failed(parsed.message, "not complete JSON");
    if (!parsed.value->is_object()) return parse_failed("not a JSON object", "not a battle roster");
    // Only an oversized list is refused. A missing list, or one that is not an array, passes here
    // and gives empty teams in parse_arena_info.
    if (const auto vehicles = parsed.value->find("vehicles"); vehicles != parsed.value->end() &&
                                                              vehicles->is_array() &&
                                                              vehicles->size() > kMaxArenaVehicles)
        return parse_failed(fmt::format("not a battle roster ({} vehicles, more than {})",
                                        vehicles->size(), kMaxArenaVehicles),
                            "not a battle roster");
    return {std::move(parsed.value), {}, {}};
}

// --- Rows and battle --------------------------------------------------------------------------

namespace {

// A missing key, a fractional number or another type gives 0, so callers cannot tell an absent
// value from a zero.
std::int64_t integer_member(const json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end()) return 0;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(value);
    }
    // Ids may come as text: " 42 " gives 42, "4x" gives 0. Trimming and parsing share one
    // expression because the temporary string must live until the parse is done.
    if (it->is_string()) return parse_decimal_i64(trim_ascii(it->get<std::string>())).value_or(0);
    return 0;
}

// Sets all ship-derived fields together, so a row filled late by fill_known_ships matches one that
// was complete from the start.
void apply_ship(PlayerRow& row, const ShipInfo& ship) {
    row.ship_name = ship.name;
    row.tier = ship.tier;
    row.tier_roman = tier_roman(ship);
    row.ship_class = ship.ship_class;
    row.nation = nation_display_name(ship);
    row.ship_is_test = ship.is_test;
}

}  // namespace

PlayerRow arena_player_row(const json& vehicle, const ShipDb& ships) {
    PlayerRow row;
    // Gives a default row; parse_arena_info filters such entries out beforehand.
    if (!vehicle.is_object()) return row;
    row.name = text_member(vehicle, "name");
    row.account_id = integer_member(vehicle, "id");
    row.arena_id = row.account_id;
    row.ship_id = integer_member(vehicle, "shipId");
    row.relation = integer_member(vehicle, "relation");
    row.clan_tag = clan_tag_from_json(vehicle);
    // Either spelling of the flag or the look of the name is enough to make the row a bot.
    row.is_bot =
        bool_member(vehicle, "isBot") || bool_member(vehicle, "is_bot") || is_bot_name(row.name);
    row.is_self = row.relation == 0;
    apply_ship(row, lookup_ship(ships, row.ship_id));
    // Bots have no statistics to wait for, so they are not marked pending.
    row.stats_pending = !row.is_bot;
    return row;
}

bool fill_known_ships(BattleData& battle, const ShipDb& ships) {
    bool filled = false;
    for (auto* team : {&battle.allies, &battle.enemies}) {
        bool team_filled = false;
        for (PlayerRow& row : *team) {
            // A ship the database knows has a tier; one without was unknown when read.
            if (row.tier != 0 || row.ship_id == 0) continue;
            const ShipInfo ship = lookup_ship(ships, row.ship_id);
            if (ship.tier == 0) continue;
            apply_ship(row, ship);
            team_filled = true;
        }
        // Class, tier and ship name are sort keys and have just changed. Sorting waits until the
        // loop is over, because it would move rows under the iteration, and a team without changes
        // is left alone.
        if (team_filled) sort_roster_rows(*team);
        filled = filled || team_filled;
    }
    return filled;
}

BattleData parse_arena_info(const json& arena, const ShipDb& ships) {
    BattleData battle;
    battle.map_name = map_display_name(arena);
    battle.mode = battle_type_name(arena);
    battle.date_time = text_member(arena, "dateTime");
    battle.is_clan_battle = battle.mode == "Clan Battle";
    battle.active = true;
    battle.message = battle.mode + " in progress";
    const auto vehicles = arena.find("vehicles");
    if (vehicles != arena.end() && vehicles->is_array()) {
        for (const json& vehicle : *vehicles) {
            if (!vehicle.is_object()) continue;
            PlayerRow row = arena_player_row(vehicle, ships);
            // The first own row supplies the name. It has to be copied here, before the row is
            // moved into its team below.
            if (row.is_self && battle.self_name.empty()) battle.self_name = row.name;
            (row.relation == 2 ? battle.enemies : battle.allies).push_back(std::move(row));
        }
    }
    // Used when no own row carried a name.
    if (battle.self_name.empty()) battle.self_name = text_member(arena, "playerName");
    sort_roster_rows(battle.allies);
    sort_roster_rows(battle.enemies);
    return battle;
}

void refresh_battle_analyses(BattleData& battle, bool demo_stats) {
    // Everything here is recomputed from the current rows, not adjusted, so repeated calls do not
    // build up errors.
    battle.ally_summary = team_stat_averages(battle.allies);
    battle.enemy_summary = team_stat_averages(battle.enemies);
    // One team with rows is enough to count as a roster.
    const bool roster_present = !battle.allies.empty() || !battle.enemies.empty();
    MatchQualityInput input{battle.mode, battle.stats_error, roster_present,
                            battle.stats_configured, demo_stats};
    battle.match_quality =
        match_quality_json(score_match_quality(battle.allies, battle.enemies, input));
    battle.battle_narrative = battle_narrative_json(build_battle_narrative(
        battle.allies, battle.enemies, battle.mode, battle.map_name, roster_present,
        battle.stats_configured, demo_stats, battle.stats_error));
}

// --- Battle key -------------------------------------------------------------------------------

std::string arena_battle_key(const json& arena) {
    // Called before the type test below, which is fine because find on a JSON value that is not an
    // object returns end().
    const auto vehicles = arena.find("vehicles");
    if (!arena.is_object() || vehicles == arena.end() || !vehicles->is_array() || vehicles->empty())
        return {};
    std::vector<std::string> entries;
    for (const json& vehicle : *vehicles) {
        if (!vehicle.is_object()) continue;
        entries.push_back(fmt::format("{}:{}:{}", json_text_field(vehicle, "id"),
                                      json_text_field(vehicle, "shipId"),
                                      text_member(vehicle, "name")));
    }
    if (entries.empty()) return {};
    // Makes the key independent of the order in which the file lists the vehicles: "5:9:b" and
    // "3:7:a" are joined as "3:7:a,5:9:b" either way round.
    std::sort(entries.begin(), entries.end());
    std::string text;
    // The battle's own fields come first, each closed by a bar. dateTime keeps two battles with
    // the same players, ships and map apart.
    for (std::string_view key :
         {"mapId", "mapName", "matchGroup", "gameMode", "scenario", "dateTime"}) {
        text += json_text_field(arena, key);
        text += '|';
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) text += ',';
        text += entries[i];
    }
    return fnv1a64_hex(fnv1a64(text));
}

// --- Order and averages -----------------------------------------------------------------------

namespace {

// Lower ranks are listed first. Both cruiser codes share a rank, so tier decides between them, and
// an unknown or empty class goes last.
int class_rank(std::string_view ship_class) {
    const std::string code = ascii_lower(trim_ascii(ship_class));
    if (code == "cv") return 0;
    if (code == "bb") return 1;
    if (code == "ca" || code == "cl") return 2;
    if (code == "dd") return 3;
    if (code == "ss") return 4;
    return 5;
}

std::optional<double> mean(const std::vector<double>& values) {
    // No values means no average, rather than a division by zero.
    if (values.empty()) return std::nullopt;
    double sum = 0;
    for (double v : values)
        sum += v;
    const double result = sum / static_cast<double>(values.size());
    // A sum of finite values can still overflow to infinity; that is reported as no average.
    if (!std::isfinite(result)) return std::nullopt;
    return result;
}

json number_or_null(std::optional<double> value) {
    return value ? json(*value) : json(nullptr);
}

}  // namespace

// Carriers lead, then higher tiers before lower ones, then ship and player names without regard to
// case. Rows equal in all four give false both ways, as the sort requires.
bool compare_roster_rows(const PlayerRow& a, const PlayerRow& b) {
    const int class_a = class_rank(a.ship_class), class_b = class_rank(b.ship_class);
    if (class_a != class_b) return class_a < class_b;
    if (a.tier != b.tier) return a.tier > b.tier;
    const std::string ship_a = unicode_lower(a.ship_name), ship_b = unicode_lower(b.ship_name);
    if (ship_a != ship_b) return ship_a < ship_b;
    return unicode_lower(a.name) < unicode_lower(b.name);
}

void sort_roster_rows(std::vector<PlayerRow>& rows) {
    // Stable, so rows that tie keep their order and sorting again does not make them swap places.
    std::stable_sort(rows.begin(), rows.end(), compare_roster_rows);
}

json team_stat_averages(std::span<const PlayerRow> rows) {
    // Each figure has its own list and so its own divisor: a player without a rating still counts
    // towards the damage average.
    std::vector<double> ship_pr, account_pr, ship_wr, account_wr, damage, battles;
    std::int64_t rated = 0;
    const auto add = [](std::vector<double>& list, std::optional<double> value, bool positive) {
        // For ratings zero means no value: 1000, 0 and 2000 average to 1500, not 1000. A win rate
        // or damage of 0 is a real result and stays in.
        if (value && std::isfinite(*value) && (!positive || *value > 0)) list.push_back(*value);
    };
    for (const PlayerRow& row : rows) {
        if (row.is_bot || row.ship_is_test || !row.stats) continue;
        // Counts rows that have statistics at all, even when single values in them are missing.
        ++rated;
        const PlayerStats& s = *row.stats;
        add(ship_pr, s.pr, true);
        add(account_pr, s.account_pr, true);
        add(ship_wr, s.ship_wr, false);
        add(account_wr, s.account_wr, false);
        add(damage, s.avg_damage, false);
        if (s.battles) battles.push_back(static_cast<double>(*s.battles));
    }
    json out = json::object();
    out["avg_ship_pr"] = number_or_null(mean(ship_pr));
    out["avg_account_pr"] = number_or_null(mean(account_pr));
    out["avg_ship_wr"] = number_or_null(mean(ship_wr));
    out["avg_account_wr"] = number_or_null(mean(account_wr));
    out["avg_damage"] = number_or_null(mean(damage));
    out["avg_account_battles"] = number_or_null(mean(battles));
    out["players_with_stats"] = rated;
    return out;
}

// --- Game version -----------------------------------------------------------------------------

std::optional<GameVersion> parse_game_version(std::string_view text) {
    text = trim_ascii(text);
    GameVersion version{};
    for (std::size_t part = 0; part < version.size(); ++part) {
        const std::size_t end = text.find_first_of(".,");
        // A separator must follow every part but the last: "13.8.0" fails at its third part, where
        // the separator is missing, and "1.2.3.4.5" at its fourth, where one is left over. Dots
        // and commas are both accepted.
        if ((end == std::string_view::npos) != (part + 1 == version.size())) return std::nullopt;
        const std::string_view piece = text.substr(0, end);
        // Digits only, so a sign or a blank after a comma, as in "13, 8, 0, 1", makes the whole
        // text invalid.
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        const auto value = parse_decimal_u64(piece);
        // Checked before the cast, which would silently drop the high bits of a larger number.
        if (!value || *value > UINT32_MAX) return std::nullopt;
        version[part] = static_cast<std::uint32_t>(*value);
        if (end != std::string_view::npos) text.remove_prefix(end + 1);
    }
    return version;
}

std::optional<GameVersion> arena_game_version(const json& arena) {
    for (std::string_view key : {"clientVersionFromExe", "clientVersionFromXml"}) {
        // The version from the second key also steps in when the first is present but malformed.
        if (auto version = parse_game_version(text_member(arena, key))) return version;
    }
    return std::nullopt;
}

std::string game_version_text(const GameVersion& v) {
    return fmt::format("{}.{}.{}.{}", v[0], v[1], v[2], v[3]);
}

std::pair<std::string, bool> game_version_status_text(const std::optional<GameVersion>& version,
                                                      bool update_may_be_needed) {
    if (!version) return {"Detecting game version…", true};
    const std::string short_form = fmt::format("Game {}.{}", (*version)[0], (*version)[1]);
    if (update_may_be_needed) return {short_form + " — update may be needed", true};
    return {short_form + " supported", false};
}

}  // namespace tidebell
