/*
 * Derives clan tags from roster rows and joins them with clan standings. The tag of a single row,
 * taken from its own field or else from its name, feeds both the majority count and the search for
 * the user's own clan. The two majority tags then serve as keys into the clan entries, and the
 * result is turned into JSON. No state is kept between calls, and an empty string means "no tag"
 * throughout.
 */
#include "players/battle_clans.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/json_strict.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"

namespace tidebell {

using nlohmann::json;
using strict_json::optional_float;

std::string clan_tag_from_name(std::string_view name) {
    const std::string_view trimmed = trim_unicode(name);
    if (trimmed.empty() || trimmed.front() != '[') return {};
    const std::size_t close = trimmed.find(']', 1);
    if (close == std::string_view::npos) return {};
    // With "[ IRON ] Skipper" the bracket closes at index 7, so the six characters from index 1
    // are " IRON ", trimmed to "IRON". "[]" gives an empty tag. The result is a copy, so it does
    // not depend on the caller's buffer.
    return std::string(trim_unicode(trimmed.substr(1, close - 1)));
}

std::string row_clan_tag(const PlayerRow& row) {
    std::string tag(trim_unicode(row.clan_tag));
    // A field holding only blanks is empty after trimming, so it falls back to the name as well.
    if (tag.empty()) tag = clan_tag_from_name(row.name);
    return tag;
}

std::string most_common_clan_tag(const std::vector<PlayerRow>& rows) {
    // Distinct tags in the order first seen, with their counts.
    std::vector<std::pair<std::string, int>> counts;
    for (const PlayerRow& row : rows) {
        if (row.is_bot) continue;
        std::string tag = row_clan_tag(row);
        if (tag.empty()) continue;
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& entry) { return entry.first == tag; });
        if (it == counts.end()) {
            counts.emplace_back(std::move(tag), 1);
        } else {
            ++it->second;
        }
    }
    const std::pair<std::string, int>* best = nullptr;
    for (const auto& entry : counts) {
        // The strict comparison keeps the earlier tag on a tie: counts of 2, 3 and 3 pick the
        // second. Using >= would pick the last one instead.
        if (best == nullptr || entry.second > best->second) best = &entry;
    }
    return best == nullptr ? std::string() : best->first;
}

std::string resolve_own_clan_tag(const std::vector<PlayerRow>& allies,
                                 const std::vector<PlayerRow>& enemies,
                                 std::string_view player_name, std::string_view preferred_tag,
                                 std::string_view signed_in_tag, std::int64_t account_id) {
    if (auto preferred = trim_unicode(preferred_tag); !preferred.empty())
        return std::string(preferred);
    for (const auto* team : {&allies, &enemies}) {
        for (const PlayerRow& row : *team) {
            if (!row.is_self) continue;
            // An own row without a tag does not end the search; later steps still get their turn.
            if (std::string tag = row_clan_tag(row); !tag.empty()) return tag;
        }
    }
    const std::string wanted = unicode_lower(trim_unicode(player_name));
    // An empty needle is found in every string, so without this test any tagged human row would
    // pass as the user's.
    if (!wanted.empty()) {
        for (const auto* team : {&allies, &enemies}) {
            for (const PlayerRow& row : *team) {
                if (row.is_bot) continue;
                // Containment rather than equality lets "skipper" match a row named "[IRON]
                // Skipper", where the tag is part of the name.
                if (unicode_lower(trim_unicode(row.name)).find(wanted) == std::string::npos)
                    continue;
                if (std::string tag = row_clan_tag(row); !tag.empty()) return tag;
            }
        }
    }
    if (auto signed_in = trim_unicode(signed_in_tag); !signed_in.empty())
        return std::string(signed_in);
    // Zero and negative ids both count as no known account. Only allies are counted here, never
    // enemies.
    if (account_id <= 0) return most_common_clan_tag(allies);
    return {};
}

BattleClanLeagues battle_clan_leagues(const std::vector<PlayerRow>& allies,
                                      const std::vector<PlayerRow>& enemies,
                                      const std::map<std::string, ClanEntry>& entries) {
    BattleClanLeagues leagues;
    leagues.ally_tag = most_common_clan_tag(allies);
    leagues.enemy_tag = most_common_clan_tag(enemies);
    // Writes through the references only when the tag has an entry; otherwise the win rate stays
    // absent and the league stays empty. The tag itself is kept either way.
    auto fill = [&](const std::string& tag, std::optional<double>& winrate, std::string& league) {
        if (tag.empty()) return;
        if (auto it = entries.find(tag); it != entries.end()) {
            winrate = it->second.ratings_winrate;
            league = it->second.last_season_league;
        }
    };
    fill(leagues.ally_tag, leagues.ally_ratings_winrate, leagues.ally_last_season_league);
    fill(leagues.enemy_tag, leagues.enemy_ratings_winrate, leagues.enemy_last_season_league);
    return leagues;
}

json clan_battle_leagues_json(const BattleClanLeagues& leagues) {
    // A braced list made only of pairs that start with a string becomes a JSON object, not an
    // array; an element of another shape would change that.
    return json{{"ally_tag", leagues.ally_tag},
                {"enemy_tag", leagues.enemy_tag},
                {"ally_last_season_league", leagues.ally_last_season_league},
                {"enemy_last_season_league", leagues.enemy_last_season_league},
                {"ally_ratings_winrate", optional_float(leagues.ally_ratings_winrate)},
                {"enemy_ratings_winrate", optional_float(leagues.enemy_ratings_winrate)}};
}

}  // namespace tidebell
