// Writes the battle statuses the Battle tab's tests, pictures and benchmark draw from into
// <fixtures>/ui/: the monitor's 12 v 12 demo battle with the row states it lacks (a bot, hidden
// profiles with and without clan averages, no battles in the ship, a test ship, statistics still
// pending, old statistics, recent form, accented and Cyrillic names), its states (preload,
// ended, loading, standby, no replays folder), and the real roster file of the fixtures read as
// the monitor reads it. Match quality and narrative come from the program's own analyses.
//   make_battle_fixtures tests/fixtures
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "core/files.hpp"
#include "monitor/arena_info.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/demo.hpp"
#include "refdata/ship_db.hpp"

namespace {

using namespace tidebell;
using nlohmann::json;
namespace fs = std::filesystem;

// 2025-01-01 00:00 UTC: statistics this old show their age.
constexpr std::int64_t kOldStatsTime = 1735689600;

PlayerStats& stats_of(PlayerRow& row) {
    if (!row.stats) row.stats = PlayerStats{};
    return *row.stats;
}

void without_stats(PlayerRow& row) {
    row.stats.reset();
}

// The demo battle with one row of every state the demo lacks.
BattleData live_battle() {
    BattleData battle = demo_clan_battle();
    battle.date_time = "17.12.2026 21:04:11";
    battle.stats_mock = false;
    battle.stats_configured = true;
    battle.message = "Random Battle in progress";

    std::vector<PlayerRow>& allies = battle.allies;
    std::vector<PlayerRow>& enemies = battle.enemies;

    PlayerRow& bot = allies[11];
    bot.name = ":Sandpiper:";
    bot.account_id = 0;
    bot.is_bot = true;
    bot.clan_tag.clear();
    without_stats(bot);

    PlayerRow& hidden_clan = allies[10];
    hidden_clan.stats_hidden = true;
    hidden_clan.clan_tag = "MIST";
    without_stats(hidden_clan);
    hidden_clan.clan_avg_pr = 1384.0;
    hidden_clan.clan_avg_wr = 51.7;
    hidden_clan.clan_avg_damage = 46210.0;
    hidden_clan.clan_avg_members = 38;

    PlayerRow& hidden = enemies[11];
    hidden.stats_hidden = true;
    hidden.clan_tag.clear();
    without_stats(hidden);

    PlayerRow& no_ship = enemies[10];
    no_ship.no_ship_battles = true;
    PlayerStats& no_ship_stats = stats_of(no_ship);
    no_ship_stats.ship_wr.reset();
    no_ship_stats.ship_battles = 0;
    no_ship_stats.wins = 0;
    no_ship_stats.avg_damage.reset();
    no_ship_stats.frags.reset();
    no_ship_stats.pr.reset();
    no_ship_stats.avg_xp.reset();

    PlayerRow& test_ship = allies[9];
    test_ship.ship_is_test = true;
    without_stats(test_ship);

    PlayerRow& pending = enemies[9];
    pending.stats_pending = true;
    without_stats(pending);

    stats_of(allies[8]).stats_updated_at = kOldStatsTime;

    PlayerStats& form = stats_of(enemies[8]);
    form.form_winrate = 61.5;
    form.form_battles = 23;
    form.form_days = 14;

    allies[7].name = "Mövenpick_Sé";
    enemies[7].name = "Ледокол_77";

    refresh_battle_analyses(battle, false);
    return battle;
}

// The demo battle while its statistics still arrive: the later half of each team pending.
BattleData enriching_battle() {
    BattleData battle = live_battle();
    battle.roster_enriching = true;
    for (std::vector<PlayerRow>* team : {&battle.allies, &battle.enemies})
        for (std::size_t i = 5; i < team->size(); ++i) {
            PlayerRow& row = (*team)[i];
            if (row.is_bot) continue;
            row.stats.reset();
            row.stats_hidden = row.ship_is_test = row.no_pvp_stats = false;
            row.stats_pending = row.stats_preloading = true;
        }
    refresh_battle_analyses(battle, false);
    return battle;
}

// The demo battle after its end, the statistics service having failed meanwhile.
BattleData ended_battle() {
    BattleData battle = live_battle();
    battle.active = false;
    battle.ended = true;
    battle.stats_error = "statistics service answered HTTP 503";
    battle.message =
        "Battle ended — last roster. Watching /home/pilot/Games/World_of_Warships/replays";
    return battle;
}

BattleData standby(bool loading) {
    BattleData battle;
    battle.source_connected = true;
    battle.loading = loading;
    battle.message =
        loading ? "Reading the roster of the new battle…" : std::string(kLookingForGameMessage);
    battle.wg_auth = json{{"signed_in", false}};
    return battle;
}

ShipDb fixture_ship_db(const fs::path& fixtures) {
    ShipDbOptions options;
    options.spawn = [](const std::string&, std::function<void()>) { return true; };
    options.now = [] { return std::chrono::system_clock::now(); };
    options.sleep = [](std::chrono::seconds) {};
    ShipDb db = new_ship_db(std::move(options));
    const FileRead cache = read_file_capped(fixtures / "ship_db" / "ships.v4.json", 1 << 24);
    replace_ships(db, ships_from_cache(json::parse(cache.bytes)));
    return db;
}

bool write(const fs::path& path, const json& status) {
    const std::string error = write_file_atomic(path, status.dump(2) + "\n");
    if (!error.empty()) {
        std::cerr << path.string() << ": " << error << "\n";
        return false;
    }
    std::cout << "wrote " << path.string() << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_battle_fixtures <tests/fixtures folder>\n";
        return 2;
    }
    // The demo's clan-battle variant follows the environment; these statuses are random battles.
    ::unsetenv("TIDEBELL_DEMO_CB");
    const fs::path fixtures = argv[1];
    const fs::path out = fixtures / "ui";
    fs::create_directories(out);

    const ArenaRead arena = read_arena_file(fixtures / "arena" / "tempArenaInfo.json");
    if (!arena.arena) {
        std::cerr << arena.error << "\n";
        return 1;
    }
    BattleData real = parse_arena_info(*arena.arena, fixture_ship_db(fixtures));
    real.source_connected = true;
    real.stats_configured = true;
    refresh_battle_analyses(real, false);

    json folder = build_idle_status_json(standby(false));
    folder["replays_path_missing"] = true;

    bool ok = true;
    ok &= write(out / "battle_live.json", build_status_json(live_battle()));
    ok &= write(out / "battle_enriching.json", build_status_json(enriching_battle()));
    ok &= write(out / "battle_ended.json", build_status_json(ended_battle()));
    ok &= write(out / "battle_loading.json", build_idle_status_json(standby(true)));
    ok &= write(out / "battle_idle.json", build_idle_status_json(standby(false)));
    ok &= write(out / "battle_folder.json", folder);
    ok &= write(out / "battle_arena.json", build_status_json(real));
    return ok ? 0 : 1;
}
