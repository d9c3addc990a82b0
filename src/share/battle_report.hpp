// The battle report that "Share battle" publishes: one JSON document built from the battle's
// report object, its ratings object and the sign-in status, with its keys sorted and every value
// rule of the service's schema (whole numbers, ratings with a fraction, nulls for test ships).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tidebell {

// At most this many players per team are published.
inline constexpr std::size_t kMaxReportPlayers = 30;

// The document, or none when the report is not a JSON object with "has_results": true.
std::optional<nlohmann::json> build_battle_report_payload(const nlohmann::json& report,
                                                          const nlohmann::json& ratings,
                                                          const nlohmann::json& auth_status);

// One team object: {"players": [...], "side": side} from the report's roster under `roster_key`.
nlohmann::json battle_report_team_players(const nlohmann::json& report,
                                          const nlohmann::json& ratings, std::string_view side,
                                          std::string_view roster_key);

// The replay's "dd.mm.yyyy hh:mm[:ss]" as "YYYY-MM-DDTHH:MM:SS"; any other text comes back
// trimmed and otherwise unchanged.
std::string played_at_from(std::string_view date_time);

// A JSON number of any form made whole: rounded half away from zero and held to the signed
// 64-bit range; none for anything that is not a number.
std::optional<std::int64_t> whole_number_of(const nlohmann::json& value);

}  // namespace tidebell
