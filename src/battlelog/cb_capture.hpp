// The clan-battle matchup log "cb_matchups.jsonl": one record per finished clan battle (both
// clans' tags, the winner, survivors, rosters, map, time), written once per battle from the
// replays the battle monitor reads, and the newest records for the upload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidebell {

// One line of the log. Clan A is the clan whose tag comes first in byte order; the JSON form uses
// the statistics service's camel-case keys, in byte order.
struct CbMatchup {
    std::string clan_a;
    std::uint64_t clan_a_survivors = 0;
    bool clan_a_won = false;
    std::string clan_b;
    std::uint64_t clan_b_survivors = 0;
    std::string map;
    std::string played_at;
    std::vector<nlohmann::json> team_a;  // roster entries of clan A's side
    std::vector<nlohmann::json> team_b;
    std::string source_key;  // "cb" and 16 hexadecimal digits, the same for the same battle
};

nlohmann::json cb_matchup_json(const CbMatchup& matchup);

// The settings folder joined with "cb_matchups.jsonl".
std::filesystem::path cb_matchups_path();

// The clan tag most human players of a team carry (trimmed); empty when none carries one. Of tags
// carried equally often, the one met first in the team wins.
std::string cb_team_clan_tag(const nlohmann::json& team);

// Human players of a team who survived.
std::uint64_t cb_survivor_count(const nlohmann::json& team);

// One roster entry {"clan", "dmg", "frags", "name", "ship", "shipId", "survived"} per human
// player of a team, in team order.
std::vector<nlohmann::json> cb_roster_entries(const nlohmann::json& team);

// "playedAt" of a replay time "14.12.2026 15:49:26": the local time in RFC 3339 form with its
// offset; a date that is no calendar day (or a time the clock skipped) is rearranged to
// "2026-02-31T10:00:00"; any other text is kept as it is.
std::string cb_played_at(std::string_view date_time);

// The source key of a battle: "cb" and the 64-bit FNV-1a hash of "date_time|smaller|greater".
std::string cb_source_key(std::string_view date_time, std::string_view smaller_tag,
                          std::string_view greater_tag);

// The matchup of a finished-battle result, or none when it is not a clan battle with results
// between two different tagged clans and a start time.
std::optional<CbMatchup> cb_matchup_from_result(const nlohmann::json& result);

// Records the matchup of a finished-battle result once: a battle already in the file (this run
// or an earlier one) is not written again. Safe from any thread; reports nothing.
void cb_matchup_record(const nlohmann::json& result);

// Appends one record as a line of the log; failures are ignored.
void append_cb_matchup(const nlohmann::json& record);

// {"matchups": [the newest `limit` records, in file order]}, or none when the file is missing,
// unreadable or holds no readable line.
std::optional<nlohmann::json> read_recent_cb_matchups(std::size_t limit);

}  // namespace tidebell
