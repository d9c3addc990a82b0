// The publisher's live facts about a clan (name and member count) merged into a dashboard
// object, with the note that says where the dashboard's data comes from. Pure: JSON in, JSON out.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace tidebell {

inline constexpr std::int64_t kClanMemberCap = 50;

// The dashboard with the live clan's name, its member count (at most 50) as "members_total",
// "membersReal", "activityReal" when the activity counts battles outside sample data, and a fresh
// "dataNote". Facts of a clan with another tag are never merged; a non-object dashboard gives {}.
nlohmann::json fetch_clan_activity(const nlohmann::json& dashboard, const nlohmann::json& live);

// "Live from Wargaming: N members (clan cap 50)." and one sentence on the rest of the data.
std::string clan_data_note(std::int64_t members, bool has_activity, bool has_other_data,
                           bool sample);

}  // namespace tidebell
