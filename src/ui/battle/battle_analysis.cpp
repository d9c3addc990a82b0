#include "ui/battle/battle_analysis.hpp"

namespace tidebell::ui {

std::optional<MatchQualityBadge> match_quality_badge_info(const nlohmann::json&) {
    return std::nullopt;
}

bool match_quality_badge(const MatchQualityBadge&) {
    return false;
}

void battle_analysis_pane(const nlohmann::json&, const StreamerMask&) {}

}  // namespace tidebell::ui
