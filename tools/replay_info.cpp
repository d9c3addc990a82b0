// Prints what the program reads from one finished replay file as JSON: the game version, the
// recording player, the outcome, and each player's ship, team and results where the game version
// stores them. Links only the replay library (the container, its results and the core helpers
// under them): no HTTP, TLS or window libraries are loaded, so the process spends its time on
// the replay. Ships are named by id; no ship database is read.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/json_members.hpp"
#include "replay/replay_file.hpp"
#include "replay/replay_results.hpp"

namespace {

using nlohmann::json;
using namespace tidebell;

using Version = std::array<std::uint32_t, 4>;

// "13,10,0,9129736" or "13.10.0.9129736"; none for anything else.
std::optional<Version> parse_version(std::string_view text) {
    Version version{};
    for (std::size_t part = 0; part < version.size(); ++part) {
        const std::size_t end = text.find_first_of(".,");
        if ((end == std::string_view::npos) != (part + 1 == version.size())) return std::nullopt;
        const std::string_view piece = text.substr(0, end);
        if (piece.empty() || piece.size() > 9 ||
            piece.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        for (char digit : piece)
            version[part] = version[part] * 10 + static_cast<std::uint32_t>(digit - '0');
        if (end != std::string_view::npos) text.remove_prefix(end + 1);
    }
    return version;
}

std::optional<Version> arena_version(const json& arena) {
    for (const char* key : {"clientVersionFromExe", "clientVersionFromXml"}) {
        if (auto version = parse_version(text_member(arena, key))) return version;
    }
    return std::nullopt;
}

struct Row {
    std::string name;
    std::int64_t ship_id = 0;
    bool enemy = false;
    const PlayerBattleResult* result = nullptr;
};

std::int64_t integer_of(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return 0;
    if (found->is_number_integer()) return found->get<std::int64_t>();
    if (found->is_number_float() && std::isfinite(found->get<double>()))
        return static_cast<std::int64_t>(found->get<double>());
    return 0;
}

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool less_ignoring_case(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return lower_ascii(x) < lower_ascii(y);
    });
}

// The program's roster order when no ship is known: by the ship's id as text, then by name,
// letter case aside (game names are plain ASCII).
bool roster_before(const Row& a, const Row& b) {
    const std::string ship_a = std::to_string(a.ship_id), ship_b = std::to_string(b.ship_id);
    if (ship_a != ship_b) return ship_a < ship_b;
    return less_ignoring_case(a.name, b.name);
}

std::string version_text(const Version& v) {
    return fmt::format("{}.{}.{}.{}", v[0], v[1], v[2], v[3]);
}

json finite_or_null(double value) {
    return std::isfinite(value) ? json(value) : json(nullptr);
}

int fail(std::string_view error) {
    std::printf("%s\n", indented_json(json{{"available", true}, {"error", error}}).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: replay_info <file.wowsreplay>\n");
        return 2;
    }
    const ReplayFileRead read = read_replay_file(argv[1]);
    if (read.failure == ReplayReadFailure::Missing) return fail("Replay not found");
    if (!read.file) return fail(read.error);
    const ReplayFile& file = *read.file;
    const json& arena = file.header.arena;

    std::vector<Row> rows;
    std::string self_name;
    if (const auto vehicles = arena.find("vehicles");
        vehicles != arena.end() && vehicles->is_array()) {
        for (const json& vehicle : *vehicles) {
            if (!vehicle.is_object()) continue;
            Row row{text_member(vehicle, "name"), integer_of(vehicle, "shipId"),
                    integer_of(vehicle, "relation") == 2};
            if (integer_of(vehicle, "relation") == 0 && self_name.empty()) self_name = row.name;
            rows.push_back(std::move(row));
        }
    }
    if (rows.empty()) return fail("Empty roster in replay");
    if (self_name.empty()) self_name = text_member(arena, "playerName");
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.enemy != b.enemy ? b.enemy : roster_before(a, b);
    });

    // Post-battle results: games 12.6 and later, when the battle ran to its end.
    const std::optional<Version> version = arena_version(arena);
    const bool newer =
        version && ((*version)[0] > 12 || ((*version)[0] == 12 && (*version)[1] >= 6));
    std::optional<BattleResults> results;
    if (newer) {
        const ReplayResultsRead packet = replay_results_packet(file);
        if (!packet.error.empty()) return fail(replay_corrupt_error(packet.error));
        if (packet.results) results = read_battle_results(*packet.results);
    }
    const bool has_results = results && results->known_layout;
    struct Side {
        int survivors = 0;
        double damage = 0.0;
    } sides[2];
    if (has_results) {
        for (Row& row : rows) {
            for (const PlayerBattleResult& result : results->players) {
                if (result.name != row.name) continue;
                row.result = &result;
                break;
            }
            if (!row.result) continue;
            sides[row.enemy].survivors += row.result->survived ? 1 : 0;
            sides[row.enemy].damage += row.result->damage;
        }
    }

    // The outcome: the recorded one, the older games' end-of-battle call, else one inferred from
    // the survivors and the damage when per-player results are there.
    std::optional<ReplayOutcome> outcome;
    if (results && results->winner_team && results->recorder_team)
        outcome = outcome_from_teams(*results->winner_team, *results->recorder_team);
    if (!newer && version) {
        if (const auto end = end_of_battle_call(file, (*version)[0], (*version)[1])) {
            const auto team = recorder_team_from_stream(file, text_member(arena, "playerName"));
            outcome = end->winner == -1 ? std::optional(ReplayOutcome::Draw)
                      : team            ? outcome_from_teams(end->winner, *team)
                                        : std::nullopt;
        }
    }
    const Side& allies = sides[0];
    const Side& enemies = sides[1];
    if (!outcome && has_results &&
        (allies.survivors != enemies.survivors || allies.damage != enemies.damage)) {
        outcome = allies.survivors > enemies.survivors ||
                          (allies.survivors == enemies.survivors && allies.damage >= enemies.damage)
                      ? ReplayOutcome::Victory
                      : ReplayOutcome::Defeat;
    }

    json players = json::array();
    for (const Row& row : rows) {
        json player{
            {"name", row.name}, {"ship_id", row.ship_id}, {"team", row.enemy ? "enemy" : "ally"}};
        if (row.result) {
            player["damage"] = finite_or_null(row.result->damage);
            player["frags"] = finite_or_null(row.result->frags);
            player["xp"] = finite_or_null(row.result->xp);
        }
        players.push_back(std::move(player));
    }
    const json out{
        {"game_version", version ? version_text(*version) : std::string()},
        {"player", self_name},
        {"outcome", outcome ? replay_outcome_text(*outcome) : std::string()},
        {"has_results", has_results},
        {"players", std::move(players)},
    };
    std::printf("%s\n", indented_json(out).c_str());
    return 0;
}
