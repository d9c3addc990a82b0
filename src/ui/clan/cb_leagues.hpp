// Clan-battle leagues as every clan-battle view shows them: the five leagues' names, colours and
// division labels, the league pill, and the points projection that tells a clan how many wins
// lift it a division (or how many losses drop it). The decisions are pure functions; only
// `league_badge` and `cb_points_projection` draw.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/colour.hpp"
#include "ui/status/cb_live.hpp"

namespace tidebell::ui {

// The league key words, highest first; a league's index is its position.
inline constexpr std::string_view kLeagueKeys[] = {"hurricane", "typhoon", "storm", "gale",
                                                   "squall"};
inline constexpr Colour kLeagueNeutral = rgb(0x7e8c9a);

// The first league key word found inside either text (lower-cased), tried in league order with
// the primary text before the secondary one.
std::optional<std::string_view> league_from_str(std::string_view primary,
                                                std::string_view secondary);
// The index of an exact key word ("hurricane" 0 … "squall" 4); none for any other text.
std::optional<std::size_t> league_index(std::string_view league);
// The key word of a league index 0 to 4; none outside.
std::optional<std::string_view> league_key(std::int64_t index);
// "Gale" for "gale"; any other text unchanged.
std::string league_name(std::string_view league);
// The league's colour for an exact key word; neutral grey otherwise.
Colour league_color(std::string_view league);
// "Storm II": the name and the division's numeral, except for Hurricane and divisions outside
// 1 to 3.
std::string league_division_label(std::string_view league, std::uint64_t division);

// Draws the league pill at the cursor; nothing at all for an empty text.
void league_badge(std::string_view league, std::optional<std::uint64_t> division);

// --- Points swing and promotion ---------------------------------------------------------------

enum class CbDirection : std::uint32_t { Up = 0, Down = 1, None = 2 };

struct CbProjection {
    CbDirection direction = CbDirection::None;
    std::uint32_t battles = 0;          // 1 to 99 when there is a direction
    std::uint64_t target_division = 0;  // 0: none
    std::string_view target_league;     // a key word
    friend bool operator==(const CbProjection&, const CbProjection&) = default;
};

// How many recent points swings the views weigh for a clan's outlook.
inline constexpr std::size_t kRecentSwingCount = 10;

// The clan's recent points swings (finite, at least 0.5 in size) in the games' order, at most
// `limit`: the delta of each side whose tag is the clan's (trimmed, ASCII letters without case).
std::vector<double> clan_rating_deltas(std::span<const CbGame> games, std::string_view clan_tag,
                                       std::size_t limit);

// How many wins reach the next division or league, or how many losses drop one; direction None
// for Hurricane, unknown leagues and divisions outside 1 to 3.
CbProjection project_cb_promotion(std::string_view league, std::uint64_t division,
                                  std::int64_t points, const std::vector<double>& swings);

// "▲ ~3 WINS TO Typhoon II", "▼ ~1 LOSS TO Gale I"; empty without a direction.
std::string cb_projection_text(const CbProjection& projection);
inline constexpr std::string_view kCbProjectionHover =
    "Approximate — assumes the clan keeps its recent average points swing per battle (±20 when "
    "there's no recent history).";

// Draws the projection pill with its hover text; nothing without a direction.
void cb_points_projection(const CbProjection& projection);

}  // namespace tidebell::ui
