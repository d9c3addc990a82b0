// A battle roster of 24 players with statistics, written to JSON text and read back: the work
// the battle status and every roster view do on each change.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "players/player_row.hpp"

namespace {

using nlohmann::json;
using tidebell::PlayerRow;
using tidebell::PlayerStats;

// Builds 24 fixed players and times three paths over them: rows to JSON text, text back to rows,
// and both together. The roster is made before each timed loop, and its values depend only on the
// index, so every run handles the same data. All three benchmarks get their text from
// write_roster, which makes the round trip comparable with the two halves.
std::vector<PlayerRow> roster() {
    std::vector<PlayerRow> rows;
    for (int i = 0; i < 24; ++i) {
        PlayerRow r;
        r.name = "Player_" + std::to_string(i);
        r.account_id = 560'000'000 + i;
        r.arena_id = r.account_id;
        // Above the signed 32-bit maximum of 2,147,483,647, so these ids need a wider type than
        // int.
        r.ship_id = 4'181'604'048 + i;
        r.ship_name = "Ship " + std::to_string(i);
        r.tier = 10;
        r.tier_roman = "X";
        r.ship_class = i % 3 == 0 ? "BB" : i % 3 == 1 ? "CA" : "DD";
        r.nation = "japan";
        r.relation = i < 12 ? 1 : 2;
        r.is_self = i == 0;
        r.clan_tag = "CLAN" + std::to_string(i % 4);
        PlayerStats s;
        s.account_wr = 50.0 + i * 0.3;
        s.ship_wr = 52.0 + i * 0.2;
        s.battles = 5000 + i * 100;
        s.ship_battles = 200 + i;
        s.wins = 110 + i;
        s.account_wins = 2600 + i * 50;
        s.avg_damage = 70000.0 + i * 1000;
        s.account_avg_damage = 55000.0 + i * 500;
        s.account_avg_frags = 0.8 + i * 0.01;
        s.frags = 0.9 + i * 0.01;
        s.pr = 1400.0 + i * 20;
        s.account_pr = 1350.0 + i * 15;
        s.avg_xp = 1600.0 + i;
        s.account_avg_xp = 1300.0 + i;
        s.stats_updated_at = 1'714'564'800;
        r.stats = s;
        r.brinedex_region = "eu";
        // Players 0, 5, 10, 15 and 20 get ranks 1, 6, 11, 16 and 21; the other 19 have none, so
        // both the filled and the empty case are covered.
        r.ship_leaderboard_rank = i % 5 == 0 ? std::optional<std::int64_t>(i + 1) : std::nullopt;
        r.clan_avg_pr = 1500.0;
        r.clan_avg_members = 30;
        rows.push_back(std::move(r));
    }
    return rows;
}

// The cost covers building the JSON tree row by row as well as the compact dump at the end.
std::string write_roster(const std::vector<PlayerRow>& rows) {
    json array = json::array();
    for (const auto& row : rows)
        array.push_back(tidebell::serialize_player_row(row));
    return array.dump();
}

void BM_WriteRoster(benchmark::State& state) {
    auto rows = roster();
    for (auto _ : state)
        benchmark::DoNotOptimize(write_roster(rows));
}
BENCHMARK(BM_WriteRoster);

// The text is written once, before the loop, so only parsing and decoding into rows are timed.
void BM_ReadRoster(benchmark::State& state) {
    std::string text = write_roster(roster());
    for (auto _ : state) {
        auto rows = tidebell::player_rows_from_json(json::parse(text));
        if (!rows.ok()) state.SkipWithError(rows.error.c_str());
        benchmark::DoNotOptimize(rows);
    }
    // Turns the result into a rate of JSON text read: iterations times the length of one roster's
    // text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadRoster);

void BM_RoundTripRoster(benchmark::State& state) {
    auto rows = roster();
    for (auto _ : state) {
        auto back = tidebell::player_rows_from_json(json::parse(write_roster(rows)));
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_RoundTripRoster);

}  // namespace
