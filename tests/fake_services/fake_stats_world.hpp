// The one world behind every endpoint of the fake statistics and publisher service: the humans
// of tests/fixtures/arena/tempArenaInfo.json and a few more players in the eu, na and asia
// ranges (a clan member, a hidden profile, a player without random battles, one the service
// indexes only after a preload and a few polls), two clans, and the ships of
// tests/fixtures/ship_db with their expected values. Any other account id or name gets a player
// derived from it, so the same question always gets the same figures; names marked "unknown"
// find nothing.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "players/rating.hpp"
#include "refdata/ship_info.hpp"

namespace tidebell::testing {

// The world's named players and clans, for tests to refer to.
namespace fake_world {
inline constexpr std::int64_t kCrazyWanna = 671300040;
inline constexpr std::int64_t kSamuelLau = 671203957;
inline constexpr std::int64_t kHenryQuan = 671163302;  // the recording player; clan TBELL
inline constexpr std::int64_t kAaakkkiii = 537194997;
inline constexpr std::int64_t kNorthStar = 1012345678;    // na; clan NSTAR
inline constexpr std::int64_t kSakuraTide = 2012345678;   // asia
inline constexpr std::int64_t kHiddenHarbor = 523456789;  // hidden profile
inline constexpr std::int64_t kFreshRecruit = 534567890;  // no random battles
inline constexpr std::int64_t kLateIndexer = 545678901;   // indexed after a preload and polls
inline constexpr std::int64_t kTbellClanId = 500012345;
inline constexpr std::int64_t kNstarClanId = 1000054321;
// The clan with clan-battle teams: the service knows its dashboard, standing and season.
inline constexpr std::int64_t kIronClanId = 500067890;
inline constexpr std::int64_t kIronMembers = 47;
// Players requests that still find the late indexer missing after its preload arrived.
inline constexpr int kPollsBeforeIndexed = 2;
// The "updated at" of every statistics record (2023-11-14 22:13:20 UTC).
inline constexpr std::int64_t kStatsUpdatedAt = 1'700'000'000;
}  // namespace fake_world

// One ship's random-battle totals of a player.
struct FakeShipRecord {
    std::int64_t ship_id = 0;
    std::int64_t battles = 0;
    std::int64_t wins = 0;
    std::int64_t damage_dealt = 0;
    std::int64_t frags = 0;
    std::int64_t xp = 0;
};

struct FakePlayer {
    std::int64_t account_id = 0;
    std::string nickname;
    std::string region;  // "eu", "na" or "asia"
    std::int64_t clan_id = 0;
    bool hidden = false;
    bool no_random_battles = false;
    double skill = 1.0;  // 1 is an average player
    std::vector<FakeShipRecord> ships;

    // The totals over all ships.
    FakeShipRecord account_totals() const;
    const FakeShipRecord* ship(std::int64_t ship_id) const;
    double account_pr() const;
    double ship_pr(std::int64_t ship_id) const;
};

struct FakeClan {
    std::int64_t clan_id = 0;
    std::string tag;
    std::string name;
    std::int64_t members_count = 42;
};

class FakeStatsWorld {
  public:
    FakeStatsWorld();

    // Any positive account id: the world's player, else one derived from the id. None below 1.
    std::optional<FakePlayer> player_by_id(std::int64_t account_id) const;
    // The player under `account_id` when it exists in `region`.
    std::optional<FakePlayer> player_in_region(std::int64_t account_id,
                                               std::string_view region) const;
    // Players of the region whose name starts with the term (any letter case) or, when `exact`,
    // equals it; with none, a player derived from the term (in eu), unless the term is marked
    // "unknown" or names a player of another region. At most `limit`.
    std::vector<FakePlayer> search(std::string_view term, std::string_view region, bool exact,
                                   std::size_t limit) const;
    std::optional<FakeClan> clan_by_id(std::int64_t clan_id) const;
    std::string clan_tag_of(const FakePlayer& player) const;
    // Clans whose tag starts with the term, any letter case, by clan id.
    std::vector<FakeClan> search_clans(std::string_view term) const;
    std::optional<FakeClan> clan_by_tag(std::string_view tag) const;

    // The ships of the ship-database fixture (those of the fixture rosters and the real one).
    const ShipMap& ships() const { return ships_; }
    // Expected damage, win rate and frags of every ship of the ship-database fixture.
    const std::map<std::int64_t, ExpectedValues>& expected_values() const { return expected_; }

    // The late indexer: a preload for it arrived; and whether a players request now finds it
    // indexed (each request that asks for it after the preload counts as one poll).
    void note_preload(const std::vector<std::int64_t>& account_ids);
    bool indexed_now(std::int64_t account_id);
    // Forgets preloads, polls and derived names.
    void reset_state();

  private:
    FakePlayer derived_player(std::int64_t account_id, std::string nickname) const;
    std::vector<FakeShipRecord> ship_records(std::uint64_t seed, double skill,
                                             std::optional<std::int64_t> must_have) const;

    ShipMap ships_;
    std::vector<std::int64_t> ship_ids_;  // ascending
    std::map<std::int64_t, ExpectedValues> expected_;
    std::map<std::int64_t, FakePlayer> players_;
    std::map<std::int64_t, FakeClan> clans_;

    mutable std::mutex mutex_;
    bool late_preloaded_ = false;
    int late_polls_ = 0;
    mutable std::map<std::int64_t, std::string> derived_names_;
};

// Rounded to `decimals` places, halves away from zero: the precision of the fake's figures.
double round_to(double value, int decimals);

// The fixture folder the world reads (tests/fixtures).
std::string fake_world_fixtures();

}  // namespace tidebell::testing
