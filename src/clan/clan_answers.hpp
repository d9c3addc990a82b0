// Readers of the statistics service's clan answers: the clan dashboard into a `ClanStats`, and
// the clans-by-tags answer into one `ClanEntry` per requested tag. Every field is read under all
// its known names with the lenient readers; none of these fails.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "players/clan_records.hpp"

namespace tidebell {

// The dashboard answer for the requested tag and region; a non-object gives the empty record
// with that tag and region.
ClanStats parse_clan_dashboard(const nlohmann::json& answer, std::string_view tag,
                               std::string_view region);

WrTrendRow wr_trend_row_from_json(const nlohmann::json& item);
ClanRecruitment recruitment_from_json(const nlohmann::json& value);
RecruitCandidate recruit_candidate_from_json(const nlohmann::json& item);

// Clan objects by tag: a "clans" array keyed by upper-cased tag, a "clans" object as it stands,
// or the answer's own object members (upper-cased keys, "error", "detail", "message" left out).
nlohmann::json clans_by_tag_map(const nlohmann::json& answer);

// One clan's standing; a non-object knows only the tag asked for.
ClanEntry clan_entry_from_json(const nlohmann::json& value, std::string_view tag);

// One entry per non-blank requested tag, stored under the trimmed tag; the clan is found under
// the tag as trimmed, then upper-cased, then lower-cased.
std::map<std::string, ClanEntry> clan_entries_from_json(const nlohmann::json& answer,
                                                        const std::vector<std::string>& tags);

}  // namespace tidebell
