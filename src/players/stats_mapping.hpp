// The statistics service's and the publisher's answers mapped onto `PlayerStats`, read
// leniently (several key names per field, numbers also as numeric texts), and the rules for
// combining two records of one player.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_stats.hpp"

namespace tidebell {

// The server region an account id belongs to: none for ids that are not positive or below
// 500,000,000, "eu" below 1,000,000,000, "na" below 2,000,000,000, "asia" from there on.
std::optional<std::string> region_from_account_id(std::int64_t account_id);

// A region text as services write it, as "eu", "na" or "asia" ("us" is na; "sea" and "sg" are
// asia); empty for an empty or unknown text.
std::string normalized_service_region(std::string_view text);

// The clan tag of a player or account object: "clan_tag", "clanTag", "clan_tag_name", "clan"
// as a text, then the "tag", "clanTag" or "clan_tag" of a "clan" object, then "tag". Blank texts
// count as absent; the result is trimmed; empty for anything else.
std::string clan_tag_from_json(const nlohmann::json& value);

// One player object of the statistics service (or of an "/api/players" server) as a record.
PlayerStats player_stats_from_service_json(const nlohmann::json& player);

// One account's publisher data as the statistics service's proxy returns it: account values
// from its overall random-battle statistics, ship values from the entry of `ship_id`, `hidden`
// when the profile is hidden. Values the answer lacks stay absent.
PlayerStats player_stats_from_account_json(const nlohmann::json& account, std::int64_t ship_id);

// The statistics service's players answer for the requested accounts. Players come as a list, or
// under "players" or "data" as a list or keyed by the decimal id. Accounts listed as not indexed
// or needing a preload get `not_indexed` (and `preload_pending` while unresolved); listed ones
// without a player object get a blank record with both. Other missing accounts get no entry.
std::map<std::int64_t, PlayerStats> player_stats_from_batch_answer(
    const nlohmann::json& answer, const std::vector<std::int64_t>& account_ids);

// An "/api/players" answer for the listed accounts: players as a list, or under "players" or
// "data" as a list or keyed by id; accounts the answer lacks get no entry.
std::map<std::int64_t, PlayerStats> player_stats_from_players_answer(
    const nlohmann::json& answer, const std::vector<std::int64_t>& account_ids);

// `first` with each absent account value (and empty text) taken from `second`; ship values,
// `pr` and the flags stay `first`'s.
PlayerStats merge_player_stats(const PlayerStats& first, const PlayerStats& second);

// When `second` has ship battles: `second`'s ship values and `no_ship_stats`, account values and
// texts from `first` where it has them, else `second`'s; other flags `first`'s. Otherwise `first`.
PlayerStats overlay_player_stats(const PlayerStats& first, const PlayerStats& second);

}  // namespace tidebell
