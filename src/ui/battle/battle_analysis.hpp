// The battle's analyses on the Battle tab: the match-quality badge of the header row and the
// analysis pane with its match-quality and narrative cards.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "ui/colour.hpp"
#include "ui/streamer.hpp"

namespace tidebell::ui {

// What the header's badge shows; none when the status carries no usable match quality.
struct MatchQualityBadge {
    std::int64_t score = 0;
    Colour colour;
};

std::optional<MatchQualityBadge> match_quality_badge_info(const nlohmann::json& status);

// Draws the badge on the current row; true when it was clicked.
bool match_quality_badge(const MatchQualityBadge& badge);

// The analysis pane: the match-quality card, then the narrative card, inside the scroll area
// the caller provides. Texts naming players go through `mask`.
void battle_analysis_pane(const nlohmann::json& status, const StreamerMask& mask);

}  // namespace tidebell::ui
