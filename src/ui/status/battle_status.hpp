// The battle status the monitor publishes (the `get_state` answer) as one typed record: the
// header, both rosters, the team summaries, the clan-battle standing, the sign-in status and the
// two analyses. Decoded once per changed answer; the Battle tab and its neighbours draw the
// record, never the JSON.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/battle_narrative.hpp"
#include "analysis/match_quality.hpp"
#include "players/player_row.hpp"
#include "players/player_stats.hpp"
#include "ui/status/answer_fields.hpp"
#include "ui/status/sign_in_status.hpp"

namespace tidebell::ui {

// A team's averages over its rated players; a value is absent when nobody has it.
struct TeamSummary {
    std::optional<double> avg_ship_pr;
    std::optional<double> avg_account_pr;
    std::optional<double> avg_ship_wr;
    std::optional<double> avg_account_wr;
    std::optional<double> avg_damage;
    std::optional<double> avg_account_battles;
    std::int64_t players_with_stats = 0;

    friend bool operator==(const TeamSummary&, const TeamSummary&) = default;
};

// One side of a clan battle. The clan tags, last season's league and the rating win rate come
// from the statistics service; the league, ratings, division and rank only where a source knows
// them (the demo battle).
struct ClanBattleSide {
    std::string tag;
    std::string last_season_league;
    std::optional<double> ratings_winrate;
    std::string league;
    std::optional<std::int64_t> rating;
    std::optional<std::int64_t> division;
    std::optional<std::int64_t> division_rating;
    std::optional<std::int64_t> rank;

    friend bool operator==(const ClanBattleSide&, const ClanBattleSide&) = default;
};

struct ClanBattleStanding {
    ClanBattleSide ally;
    ClanBattleSide enemy;

    friend bool operator==(const ClanBattleStanding&, const ClanBattleStanding&) = default;
};

struct BattleStatus {
    bool active = false;
    bool ended = false;
    bool loading = false;
    std::string message;
    bool source_connected = false;
    bool roster_enriching = false;
    std::vector<PlayerRow> allies;
    std::vector<PlayerRow> enemies;
    // Absent while no roster is known (the standby status writes empty objects).
    std::optional<TeamSummary> ally_summary;
    std::optional<TeamSummary> enemy_summary;
    std::string date_time;
    std::string mode;
    std::string map_name;
    std::optional<std::string> season;  // the full status only
    std::string self_name;
    std::string self_clan_tag;
    std::string stats_error;
    bool stats_mock = false;
    std::optional<bool> stats_configured;  // the full status only
    bool replays_path_missing = false;
    std::string replays_path_configured;
    std::string replays_path_watched;  // the folder in use, also when detected; may be absent
    std::string watch_warning;
    bool is_clan_battle = false;
    // Absent until the standing of either clan is known.
    std::optional<ClanBattleStanding> clan_battle;
    std::optional<MatchQuality> match_quality;
    std::optional<BattleNarrative> battle_narrative;
    SignInStatus wg_auth;
    // Player rows, bullets, factors or critical players that did not read, and a sign-in status
    // that did not: skipped, the rest of the battle kept.
    UnreadableElements unreadable;
};

// Reads the full, lite or standby status. Every key is optional: one missing, or of another type,
// keeps its default (numbers of any JSON kind are taken, counts rounded); "season" and
// "stats_configured" stay absent unless given. A player row that does not read is skipped and
// counted. Fails only for an answer that is not an object.
JsonRead<BattleStatus> decode_battle_status(const nlohmann::json& answer);

// The battle's key: date and time, mode and map joined by "|". Two statuses belong to the same
// battle when their keys are equal.
std::string battle_key_text(const BattleStatus& status);

// The answer the window polled last with its record, decoded when the answer changes. A status
// that cannot be read (not an object) leaves the record of a missing answer (nothing running: the
// standby page) with "Couldn't read the battle status: …" as its message, for the status bar, and
// keeps the reader's error; the error and any skipped parts go to the error log.
struct BattleStatusCache {
    nlohmann::json answer;
    BattleStatus status;
    std::string error;
    bool decoded = false;
    std::uint64_t decode_count = 0;
};

// Stores `answer` and decodes it unless it equals the one held; answers the record.
const BattleStatus& store_battle_status(BattleStatusCache& cache, nlohmann::json answer);

}  // namespace tidebell::ui
