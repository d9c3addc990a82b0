// The clan's two clan-battle teams, Alpha and Bravo, read from the four shapes the services give
// them in: dashboard rows, a clan entry turned into an object, the relay's "clanWarsSeason" and
// the clans site's "claninfo" ladder. Also the label rules, the keep-Alpha-and-Bravo step, the
// merge of two row lists and the final pair. Pure functions over untyped JSON; none fails.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "players/clan_records.hpp"

namespace tidebell {

// Blank, middle dot (U+00B7), blank: joins a league or division with its rank or rating.
inline constexpr std::string_view kLabelSeparator = " \u00B7 ";

// "alpha", "team alpha", "division alpha" (any case, trimmed) give "Alpha"; the same for Bravo;
// any other text comes back trimmed.
std::string normalize_team_label(std::string_view text);

// A row from a list item, its name normalised; a non-object gives an empty row.
DivisionRow division_row_from_json(const nlohmann::json& item);
// A row with the given name; a non-object gives a row with only that name.
DivisionRow division_row_named(std::string_view label, const nlohmann::json& value);

// The display label and the rank of a team's standing.
std::pair<std::string, std::int64_t> league_fields_from_json(const nlohmann::json& value);

// The first Alpha and the first Bravo row, renamed to the canonical label, Alpha first.
std::vector<DivisionRow> alpha_bravo_divisions(const std::vector<DivisionRow>& rows);
// The first list without its unnamed rows, then the second; a later row replaces an earlier one
// of the same exact name in its place.
std::vector<DivisionRow> merge_division_rows(const std::vector<DivisionRow>& first,
                                             const std::vector<DivisionRow>& second);
// Exactly Alpha then Bravo, an empty row standing in for a missing team.
std::vector<DivisionRow> alpha_bravo_pair(const std::vector<DivisionRow>& rows);

// Team rows of an object in any of the dashboard's shapes ("alpha"/"Bravo" objects, team lists,
// or a bare league and ratings win rate giving one Alpha row).
std::vector<DivisionRow> team_rows_from_answer(const nlohmann::json& value);
// Team rows of the relay's clan record ("clanWarsSeason").
std::vector<DivisionRow> read_clan_wars_season_teams(const nlohmann::json& answer);
// Team rows of the clans site's claninfo ("clanview" → "wows_ladder").
std::vector<DivisionRow> read_claninfo_teams(const nlohmann::json& answer);
// One ladder rating entry as a team row, or none.
std::optional<DivisionRow> read_claninfo_rating(const nlohmann::json& entry);

// Whether a row carries anything: a league text, a win rate or a battle.
bool division_has_data(const DivisionRow& row);

}  // namespace tidebell
