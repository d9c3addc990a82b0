// The battle's analyses on the Battle tab: the match-quality badge of the header row and the
// analysis pane with its match-quality and narrative cards.
//
// Sections: decisions (pure, read from the decoded analyses) · drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/battle_narrative.hpp"
#include "analysis/match_quality.hpp"
#include "ui/colour.hpp"
#include "ui/streamer.hpp"

namespace tidebell::ui {

// ---- Decisions ----

// What the header's badge shows; none when the battle has no usable match quality.
struct MatchQualityBadge {
    std::int64_t score = 0;
    Colour colour;
    std::string summary;  // the badge's tooltip; may be empty
};

std::optional<MatchQualityBadge> match_quality_badge_info(
    const std::optional<MatchQuality>& match_quality);

// The badge's tooltip: the summary, or the invitation to open the breakdown when it is empty.
std::string match_quality_badge_tooltip(const MatchQualityBadge& badge);

// The band of an overall score: 70 and above good, below 45 poor, amber between.
Colour quality_band_colour(std::int64_t score);

// "HIGHLY BALANCED" from 80, "GOOD" from 70, "MODERATE" from 50, else "LOW".
std::string_view quality_grade_word(std::int64_t score);

// The part of the gauge's 270° sweep the value arc covers; 0 when it is too small to draw.
float gauge_value_fraction(std::int64_t score);

// One factor card of the breakdown, the detail already masked.
struct QualityFactor {
    double score = 0.0;
    double weight = 0.0;  // a fraction: 0.35 is 35 %
    std::string name;
    std::string detail;
    Colour colour;
};

// A factor's colour: 70 and above good, below 45 amber, else bright text.
Colour factor_colour(double score);

// The first four factors (fewer when there are fewer); a score or weight that is not a number
// counts 0.
std::vector<QualityFactor> quality_factors(const MatchQuality& match_quality,
                                           const StreamerMask& mask);

// The filled part of a factor's bar; 0 when it is too small to draw.
float factor_bar_fraction(double score);

// "35% weight" for 0.35.
std::string factor_weight_text(double weight);

// How a narrative sentence reads for the user's team; picks the colour of its bullet's dot.
enum class NarrativeTone : std::uint8_t { Favourable, Enemy, Neutral };
NarrativeTone narrative_tone(std::string_view sentence);
Colour narrative_dot_colour(std::string_view sentence);

// A critical player's row: side colour, class chip, masked name and rating.
struct CriticalPlayer {
    Colour side_colour;
    std::string ship_class;
    std::string name;
    std::string rating_text;  // "PR 1234"
    Colour rating_colour;
    std::string reason_text;  // "· " and the reason
};
CriticalPlayer critical_player(const tidebell::CriticalPlayer& player, const StreamerMask& mask);

// ---- Drawing ----

// Draws the badge on the current row; true when it was clicked.
bool match_quality_badge(const MatchQualityBadge& badge);

// The badge's content: the score in the band colour, then "QUALITY".
void quality_score_label(std::int64_t score, Colour colour);

// The analysis pane: the match-quality card, then the narrative card, inside the scroll area
// the caller provides; an analysis the battle does not have yet draws as an empty one. Texts
// naming players go through `mask`.
void battle_analysis_pane(const std::optional<MatchQuality>& match_quality,
                          const std::optional<BattleNarrative>& narrative,
                          const StreamerMask& mask);

// The round gauge (`size` points square) with the summary column beside it.
void quality_gauge(std::int64_t score, Colour colour, float size, const StreamerMask& mask,
                   const MatchQuality& match_quality);

// The explanation under the factor cards.
void quality_legend();

// The narrative card's content: caption, headline, bullets and critical players.
void narrative_panel(std::string_view title, const BattleNarrative& narrative,
                     const StreamerMask& mask);

}  // namespace tidebell::ui
