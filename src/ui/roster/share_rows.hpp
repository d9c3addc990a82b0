// The rating metric's words and the share card's roster rows, shared by the Battle tab's and the
// report's share cards: each player's row with the roster's stat cell, its colour lightened
// where the image needs it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/report_sharing.hpp"
#include "players/player_row.hpp"
#include "ui/colour.hpp"
#include "ui/view_settings.hpp"

namespace tidebell::ui {

// The label ("ACC PR") and the settings word ("acc_pr") of a rating metric.
std::string_view rating_metric_label(RatingMetric metric);
std::string_view rating_metric_key(RatingMetric metric);

// The share card's column label of a metric: the roster's label, but the two ratings say whose
// they are ("PLAYER PR": the player's rating from their statistics, "ACCOUNT PR"), so the card
// never reads as the report's battle rating.
std::string_view share_card_metric_label(RatingMetric metric);

// The text and colour of a player's main rating for a metric (the roster's stat cell).
struct ShareCardStat {
    std::string text;
    Colour colour;
};
using ShareCardStatCell = std::function<ShareCardStat(const PlayerRow&, RatingMetric)>;

// The image keeps two dark greens of the roster lighter: #15803d → #22a04f, #047857 → #10a56b.
Colour share_card_colour(Colour colour);
// The opaque colour as the card draws it.
CardColour card_colour(Colour colour);

// The roster's stat cell of the metric, as the card shows it.
ShareCardStat roster_share_stat(const PlayerRow& row, RatingMetric metric);

// One card row per player, in order, the stat from `stat_cell`.
std::vector<ShareCardRow> share_card_rows(const std::vector<PlayerRow>& players,
                                          RatingMetric metric, const ShareCardStatCell& stat_cell);

}  // namespace tidebell::ui
