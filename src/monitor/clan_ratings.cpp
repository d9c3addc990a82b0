/*
 * Looks up the majority clan tags of both teams in one provider request and turns the answer into
 * the battle's league fields.
 */
#include "monitor/clan_ratings.hpp"

#include "players/battle_clans.hpp"

namespace tidebell {

nlohmann::json apply_clan_ratings(StatsProvider& provider, const std::vector<PlayerRow>& allies,
                                  const std::vector<PlayerRow>& enemies,
                                  const std::string& region) {
    std::vector<std::string> tags;
    for (const std::string& tag : {most_common_clan_tag(allies), most_common_clan_tag(enemies)}) {
        if (!tag.empty()) tags.push_back(tag);
    }
    // With no tag on either team, the leagues are built from an empty map.
    const ClanEntryMap entries =
        tags.empty() ? ClanEntryMap{} : provider.clans_by_tags(tags, region);
    return clan_battle_leagues_json(battle_clan_leagues(allies, enemies, entries));
}

}  // namespace tidebell
