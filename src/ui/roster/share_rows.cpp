/*
 * Names the rating metrics and builds the share card's rows from the roster's players. For each
 * player, share_card_rows asks the given callback for text and colour, then lightens the colour
 * with share_card_colour and converts it with card_colour. roster_share_stat fits that callback.
 */
#include "ui/roster/share_rows.hpp"

#include <array>
#include <utility>

#include "ui/roster/roster_cells.hpp"

namespace tidebell::ui {

namespace {

struct MetricNames {
    std::string_view caption;
    std::string_view key;
};
// Indexed by the metric's numeric value, so the rows must keep the enum's order, and a new metric
// needs a row here.
constexpr std::array<MetricNames, 6> kMetricNames = {{{"PR", "pr"},
                                                      {"WR", "wr"},
                                                      {"DMG", "dmg"},
                                                      {"ACC PR", "acc_pr"},
                                                      {"ACC WR", "acc_wr"},
                                                      {"ACC DMG", "acc_dmg"}}};

}  // namespace

std::string_view rating_metric_label(RatingMetric metric) {
    return kMetricNames[static_cast<std::size_t>(metric)].caption;
}

std::string_view share_card_metric_label(RatingMetric metric) {
    if (metric == RatingMetric::Pr) return "PLAYER PR";
    if (metric == RatingMetric::AccPr) return "ACCOUNT PR";
    return rating_metric_label(metric);
}

std::string_view rating_metric_key(RatingMetric metric) {
    return kMetricNames[static_cast<std::size_t>(metric)].key;
}

Colour share_card_colour(Colour colour) {
    // Only these exact colours are swapped; a dimmed or otherwise altered green passes unchanged.
    if (colour == rgb(0x15803d)) return rgb(0x22a04f);
    if (colour == rgb(0x047857)) return rgb(0x10a56b);
    return colour;
}

CardColour card_colour(Colour colour) {
    // The alpha is dropped, so the dimmed colour of a hidden profile is drawn opaque.
    return CardColour{colour.r, colour.g, colour.b};
}

// The card shows each player's rating as the roster's stat cell does.
ShareCardStat roster_share_stat(const PlayerRow& row, RatingMetric metric) {
    StatCell cell = stat_cell(row, metric);
    return ShareCardStat{std::move(cell.text), cell.colour};
}

std::vector<ShareCardRow> share_card_rows(const std::vector<PlayerRow>& players,
                                          RatingMetric metric, const ShareCardStatCell& stat_cell) {
    std::vector<ShareCardRow> rows;
    rows.reserve(players.size());
    for (const PlayerRow& player : players) {
        // The parameter hides the free function of the same name. It must hold a callable, since
        // an empty std::function throws when called.
        ShareCardStat stat = stat_cell(player, metric);
        rows.push_back(ShareCardRow{player.name, player.clan_tag, player.ship_name,
                                    player.tier_roman, player.ship_class, std::move(stat.text),
                                    card_colour(share_card_colour(stat.colour)), player.is_self,
                                    player.ship_is_test});
    }
    return rows;
}

}  // namespace tidebell::ui
