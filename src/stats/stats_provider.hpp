// The statistics provider: the one interface behind which every source of player statistics
// stands, with its fourteen operations and their default answers, the record that names a roster
// player to it, and the choice of provider at start-up. The battle monitor sees the statistics
// folder only through this header.
//
// Every operation may be called from several threads at once and never fails: it answers a value
// (possibly empty) and keeps problems in its provider's last-error text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/matchmaking_stats.hpp"
#include "analysis/whatif_simulator.hpp"
#include "players/clan_records.hpp"
#include "players/player_stats.hpp"

namespace tidebell {

// One roster player as the statistics operations receive it.
struct PlayerQuery {
    std::string name;             // as the roster shows it
    std::int64_t account_id = 0;  // the caller's id: the account id or the roster's arena id
    std::int64_t ship_id = 0;     // 0 or negative: no ship
};

// Player statistics by the query's account id.
using PlayerStatsMap = std::map<std::int64_t, PlayerStats>;
// Clan entries by clan tag.
using ClanEntryMap = std::map<std::string, ClanEntry>;
// (account id, ship id)
using AccountShip = std::pair<std::int64_t, std::int64_t>;

// The interface. Each operation's base implementation gives its default answer, so a source
// overrides only what it serves. Held by shared pointer; implementations guard their own state.
class StatsProvider {
  public:
    virtual ~StatsProvider() = default;

    // 1. Statistics for a roster's players.
    virtual PlayerStatsMap player_stats(const std::vector<PlayerQuery>& queries);
    // 2. The most recent failure text; empty when none.
    virtual std::string last_error();
    // 3. Whether a statistics source is configured: true for every source.
    virtual bool stats_configured();
    // 4. Statistics of players the service was still loading.
    virtual PlayerStatsMap monitor_players(const std::vector<PlayerQuery>& queries);
    // 5. Statistics from the publisher's account data.
    virtual PlayerStatsMap publisher_account_stats(const std::vector<PlayerQuery>& queries);
    // 6. The publisher account id of a player; below 1: the caller keeps its own id.
    virtual std::int64_t resolve_account_id(std::int64_t query_id, const std::string& nickname);
    // 7. The clan tag of an account; empty when none is found.
    virtual std::string clan_tag_for_account(std::int64_t account_id, const std::string& region);
    // 8. Clans by their tags.
    virtual ClanEntryMap clans_by_tags(const std::vector<std::string>& tags,
                                       const std::string& region);
    // 9. A clan's dashboard; absent: the caller builds it from other sources.
    virtual std::optional<ClanStats> clan_dashboard(const std::string& tag,
                                                    const std::string& region);
    // 10. A player's matchmaking analysis; absent: the caller computes it.
    virtual std::optional<MatchmakingAnalysis> matchmaking_analysis(std::int64_t account_id,
                                                                    const std::string& region);
    // 11. A what-if simulation; absent: the caller computes it.
    virtual std::optional<SimulationResult> simulate(std::int64_t account_id,
                                                     const nlohmann::json& adjustments,
                                                     const std::string& region,
                                                     const std::optional<SimulationStats>& baseline,
                                                     const std::string& player_name);
    // 12. {"builds": {...}}
    virtual nlohmann::json ship_builds(const std::vector<std::int64_t>& ship_ids,
                                       const std::string& region);
    // 13. {"badges": {...}}
    virtual nlohmann::json roster_badges(const std::vector<AccountShip>& players,
                                         const std::string& region, bool ranked);
    // 14. {"averages": {...}}
    virtual nlohmann::json clan_averages(const std::vector<std::string>& tags,
                                         const std::string& region);
};

// --- Default answers (one routine per kind, shared by every operation of that kind) ----------

// The empty map of every map-valued operation.
template <typename Map>
Map no_entries() {
    return {};
}
std::string no_text();
std::int64_t no_account_id();
// The absent answer of operations 9 to 11.
template <typename Record>
std::optional<Record> no_record() {
    return std::nullopt;
}
nlohmann::json empty_builds();    // {"builds": {}}
nlohmann::json empty_badges();    // {"badges": {}}
nlohmann::json empty_averages();  // {"averages": {}}

// The program's provider: the service provider when the configured base URL belongs to the
// statistics service's site, else the plain client of any "/api/players" server. Reads the
// environment and the settings once; never fails.
std::shared_ptr<StatsProvider> create_stats_client();

}  // namespace tidebell
