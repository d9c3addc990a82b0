/*
 * Builds the dashboard record of a single player and adds the same overview to an existing
 * dashboard object. player_overview_json lets player_team_ratings tidy the nickname and region,
 * then takes just the overview from its record.
 */
#include "clan/clan_player_overview.hpp"

#include <string>

#include "clan/clan_lookups.hpp"
#include "clan/clan_records.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"

namespace tidebell {

ClanStats player_team_ratings(std::int64_t account_id, std::string_view nickname,
                              std::string_view region, const std::optional<PlayerStats>& stats) {
    const std::string place = clan_lookup_region(region);
    PlayerOverview overview;
    overview.account_id = account_id;
    overview.nickname = std::string(trim_unicode(nickname));
    if (overview.nickname.empty()) overview.nickname = "#" + std::to_string(account_id);
    overview.region = place;
    // Without statistics the id, nickname and region are still filled in and the figures keep
    // their defaults. An unknown battle count becomes 0, while the rates are passed on as they
    // are.
    if (stats) {
        overview.battles = stats->battles.value_or(0);
        overview.win_rate = stats->account_wr;
        overview.pr = stats->account_pr;
        overview.avg_damage = stats->account_avg_damage;
        overview.clan_tag = std::string(trim_unicode(stats->clan_tag));
    }
    ClanStats record = clan_stats_default();
    record.region = place;
    record.mode = "player";
    record.player_overview = std::move(overview);
    return record;
}

nlohmann::json player_overview_json(const nlohmann::json& value, std::int64_t account_id,
                                    std::string_view nickname, std::string_view region,
                                    const std::optional<PlayerStats>& stats) {
    nlohmann::json copy = value;
    // Checked first because setting a key on an array or number would throw. An older
    // "playerOverview" is replaced.
    if (!copy.is_object() || account_id < 1) return copy;
    copy["playerOverview"] = player_overview_object(
        player_team_ratings(account_id, nickname, region, stats).player_overview);
    return copy;
}

}  // namespace tidebell
