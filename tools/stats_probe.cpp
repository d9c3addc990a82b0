// Builds the statistics provider as the program does and asks it for the statistics of a roster
// file's human players; prints JSON with the provider kind, the service-health reason (service
// provider only), the player statistics answer (with each player's nickname, region, clan tag
// and loading marks), the resolved account ids, the publisher account statistics and the last
// error. The ship database is read from the settings folder's cache only. With --poll it then asks
// for the players the service is still loading, once a second, until none is pending (at most 60
// polls), and prints every poll. Refuses to run unless BRINEDEX_API_URL and TIDEBELL_WG_PROXY_URL
// both name loopback hosts, so it never reaches a real service. Links the core only.
//
//   stats_probe [--poll] <tempArenaInfo.json>
//   stats_probe --clan TAG REGION
//
// With --clan it prints the provider's clan dashboard of a tag in a region (as the window reads
// it) and its clans-by-tags entry instead; the clans site is looked for under "/clans" of the
// statistics address, so that this mode stays on loopback too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "clan/clan_records.hpp"
#include "core/decimal.hpp"
#include "core/env.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/json_members.hpp"
#include "core/text_util.hpp"
#include "net/http_client.hpp"
#include "players/player_row.hpp"
#include "players/player_stats.hpp"
#include "probe_loopback.hpp"
#include "refdata/ship_db.hpp"
#include "stats/brinedex_provider.hpp"
#include "stats/player_search.hpp"
#include "stats/stats_client.hpp"
#include "stats/stats_provider.hpp"

namespace {

using namespace tidebell;
using nlohmann::json;

constexpr std::uint64_t kMaxRosterBytes = 1 << 20;
constexpr int kMaxPolls = 60;

std::vector<PlayerQuery> roster_humans(const json& arena) {
    std::vector<PlayerQuery> humans;
    const json* vehicles =
        arena.is_object() && arena.contains("vehicles") ? &arena["vehicles"] : nullptr;
    if (!vehicles || !vehicles->is_array()) return humans;
    for (const json& vehicle : *vehicles) {
        const std::string name = text_member(vehicle, "name");
        const auto id = vehicle.is_object() ? vehicle.value("id", json()) : json();
        const auto ship = vehicle.is_object() ? vehicle.value("shipId", json()) : json();
        if (is_bot_name(trim_unicode(name)) || !id.is_number_integer() ||
            id.get<std::int64_t>() < 1)
            continue;
        humans.push_back(PlayerQuery{name, id.get<std::int64_t>(),
                                     ship.is_number_integer() ? ship.get<std::int64_t>() : 0});
    }
    return humans;
}

// The record's statistics and what the JSON form leaves out: who the player is and its marks.
json probe_record(const PlayerStats& record) {
    json out = serialize_player_stats(record);
    out["brinedex_nickname"] = record.brinedex_nickname;
    out["brinedex_region"] = record.brinedex_region;
    out["clan_tag"] = record.clan_tag;
    for (auto [name, flag] : {std::pair{"hidden", record.hidden},
                              {"no_pvp_stats", record.no_pvp_stats},
                              {"not_indexed", record.not_indexed},
                              {"preload_pending", record.preload_pending},
                              {"preload_timeout", record.preload_timeout}}) {
        if (flag) out[name] = true;
    }
    return out;
}

json probe_records(const PlayerStatsMap& records) {
    json out = json::object();
    for (const auto& [account_id, record] : records)
        out[std::to_string(account_id)] = probe_record(record);
    return out;
}

// The ship database of the settings folder's cache as it is, marked loaded: the probe never
// starts the encyclopedia refresh, which would reach the publisher's real profile services.
ShipDb cached_ship_db() {
    ShipDb db = new_ship_db();
    FileRead read = read_file_capped(ship_cache_path(), kMaxRosterBytes * 32);
    JsonParse cache = read.ok() ? parse_json_guarded(read.bytes) : JsonParse{};
    if (cache) replace_ships(db, ships_from_cache(*cache.value));
    db.load->loaded = true;
    return db;
}

// Asks for the loading players until the answer holds none that is still pending.
json poll_pending(StatsProvider& provider, const std::vector<PlayerQuery>& humans) {
    json polls = json::array();
    for (int poll = 1; poll <= kMaxPolls; ++poll) {
        const PlayerStatsMap answer = provider.monitor_players(humans);
        polls.push_back({{"poll", poll}, {"players", probe_records(answer)}});
        const bool pending = std::any_of(answer.begin(), answer.end(), [](const auto& entry) {
            return entry.second.preload_pending;
        });
        if (!pending) break;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return polls;
}

// The provider's clan dashboard and clans-by-tags entry of one tag.
json clan_probe(StatsProvider& provider, const std::string& tag, const std::string& region) {
    if (auto* service = dynamic_cast<BrinedexProvider*>(&provider)) {
        const std::string site = std::string(without_trailing_slashes(
                                     trim_unicode(env_text("BRINEDEX_API_URL").value_or("")))) +
                                 "/clans";
        service->set_clans_sites({site, site, site});
    }
    json out = json::object();
    const std::optional<ClanStats> dashboard = provider.clan_dashboard(tag, region);
    out["clan_dashboard"] = dashboard ? clan_dashboard_json(*dashboard) : json(nullptr);
    json entries = json::object();
    for (const auto& [key, entry] : provider.clans_by_tags({tag}, region)) {
        entries[key] = {{"tag", entry.tag},
                        {"last_season_league", entry.last_season_league},
                        {"ratings_winrate",
                         entry.ratings_winrate ? json(*entry.ratings_winrate) : json(nullptr)}};
    }
    out["clans_by_tags"] = std::move(entries);
    out["last_error"] = provider.last_error();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bool poll = argc == 3 && std::strcmp(argv[1], "--poll") == 0;
    const bool clan_mode = argc == 4 && std::string_view(argv[1]) == "--clan";
    if (argc != 2 && !poll && !clan_mode) {
        std::fprintf(stderr,
                     "usage: stats_probe [--poll] <tempArenaInfo.json> | --clan TAG REGION\n");
        return 2;
    }
    const char* roster_path = argv[argc - 1];
    for (const char* variable : {"BRINEDEX_API_URL", "TIDEBELL_WG_PROXY_URL"}) {
        if (!probe::names_loopback(variable)) {
            std::fprintf(stderr,
                         "stats_probe: %s must name a loopback host (127.0.0.1 or *.localhost); "
                         "refusing to reach a real service\n",
                         variable);
            return 2;
        }
    }
    if (clan_mode) {
        std::shared_ptr<StatsProvider> provider = create_stats_client();
        std::printf("%s\n", indented_json(clan_probe(*provider, argv[2], argv[3])).c_str());
        return 0;
    }
    FileRead read = read_file_capped(roster_path, kMaxRosterBytes);
    JsonParse arena = read.ok() ? parse_json_guarded(read.bytes) : JsonParse{};
    if (!arena) {
        std::fprintf(stderr, "stats_probe: %s is no readable roster file\n", roster_path);
        return 1;
    }
    const std::vector<PlayerQuery> humans = roster_humans(*arena.value);

    std::shared_ptr<StatsProvider> provider = create_stats_client();
    json out = json::object();
    json health = nullptr;
    if (auto* service = dynamic_cast<BrinedexProvider*>(provider.get())) {
        out["provider"] = "brinedex";
        service->use_ship_db(cached_ship_db());
        health = service->service_health_error();
    } else {
        out["provider"] = dynamic_cast<StatsClient*>(provider.get()) ? "stats_client" : "other";
    }
    out["health_reason"] = health;
    json roster = json::array();
    for (const PlayerQuery& human : humans)
        roster.push_back(
            {{"name", human.name}, {"account_id", human.account_id}, {"ship_id", human.ship_id}});
    out["roster"] = std::move(roster);
    out["player_stats"] = probe_records(provider->player_stats(humans));
    out["player_stats_error"] = provider->last_error();
    json resolved = json::object();
    for (const PlayerQuery& human : humans)
        resolved[std::to_string(human.account_id)] =
            provider->resolve_account_id(human.account_id, human.name);
    out["resolved_ids"] = std::move(resolved);
    json publisher = json::object();
    for (const auto& [account_id, record] : provider->publisher_account_stats(humans))
        publisher[std::to_string(account_id)] = serialize_player_stats(record);
    out["publisher_account_stats"] = std::move(publisher);
    if (poll) out["polls"] = poll_pending(*provider, humans);
    out["last_error"] = provider->last_error();
    std::printf("%s\n", indented_json(out).c_str());
    return 0;
}
