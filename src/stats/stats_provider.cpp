/*
 * Supplies the answers a statistics source gives for operations it does not override. Each method
 * ignores its arguments and returns the neutral value of its kind: an empty map or text, id 0, an
 * absent optional, or a JSON object with one empty member. The values come from small shared
 * routines, so operations of one kind cannot drift apart. No state is kept here, so these bodies
 * need no lock.
 */
#include "stats/stats_provider.hpp"

namespace tidebell {

using nlohmann::json;

std::string no_text() {
    return {};
}

std::int64_t no_account_id() {
    return 0;
}

// The explicit json::object() matters: a default-constructed json is null, and a caller that looks
// inside "builds" would then find null where it expects an object.
json empty_builds() {
    return {{"builds", json::object()}};
}

json empty_badges() {
    return {{"badges", json::object()}};
}

json empty_averages() {
    return {{"averages", json::object()}};
}

PlayerStatsMap StatsProvider::player_stats(const std::vector<PlayerQuery>&) {
    return no_entries<PlayerStatsMap>();
}

std::string StatsProvider::last_error() {
    return no_text();
}

// A source that overrides nothing still reports itself as configured, so true here says nothing
// about whether the other operations return data.
bool StatsProvider::stats_configured() {
    return true;
}

PlayerStatsMap StatsProvider::monitor_players(const std::vector<PlayerQuery>&) {
    return no_entries<PlayerStatsMap>();
}

PlayerStatsMap StatsProvider::publisher_account_stats(const std::vector<PlayerQuery>&) {
    return no_entries<PlayerStatsMap>();
}

// The default 0 lies below the limit of 1, so the caller goes on with the id it passed in.
std::int64_t StatsProvider::resolve_account_id(std::int64_t, const std::string&) {
    return no_account_id();
}

std::string StatsProvider::clan_tag_for_account(std::int64_t, const std::string&) {
    return no_text();
}

ClanEntryMap StatsProvider::clans_by_tags(const std::vector<std::string>&, const std::string&) {
    return no_entries<ClanEntryMap>();
}

std::optional<ClanStats> StatsProvider::clan_dashboard(const std::string&, const std::string&) {
    return no_record<ClanStats>();
}

std::optional<MatchmakingAnalysis> StatsProvider::matchmaking_analysis(std::int64_t,
                                                                       const std::string&) {
    return no_record<MatchmakingAnalysis>();
}

std::optional<SimulationResult> StatsProvider::simulate(std::int64_t, const json&,
                                                        const std::string&,
                                                        const std::optional<SimulationStats>&,
                                                        const std::string&) {
    return no_record<SimulationResult>();
}

json StatsProvider::ship_builds(const std::vector<std::int64_t>&, const std::string&) {
    return empty_builds();
}

json StatsProvider::roster_badges(const std::vector<AccountShip>&, const std::string&, bool) {
    return empty_badges();
}

json StatsProvider::clan_averages(const std::vector<std::string>&, const std::string&) {
    return empty_averages();
}

}  // namespace tidebell
