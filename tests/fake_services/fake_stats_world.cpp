/*
 * Builds a fixed world of players, clans and ships in the constructor and answers look-ups from
 * it. Numbers come from hashing ids rather than a random generator, so the same account yields the
 * same ships and results on each run. Account ids outside the named table get a player derived on
 * demand, and a search for an unused name in eu makes one up. What changes after construction is
 * the made-up names and the late-indexing progress, both guarded by mutex_ and cleared by
 * reset_state().
 */
#include "fake_services/fake_stats_world.hpp"

#include <algorithm>
#include <cmath>

#include "core/files.hpp"
#include "core/json.hpp"
#include "core/text_util.hpp"
#include "players/stats_mapping.hpp"
#include "refdata/ship_db.hpp"

namespace tidebell::testing {

namespace {

using namespace fake_world;

// A well-mixed 64-bit value from a seed (splitmix64), and a fraction in [0, 1) from it.
std::uint64_t mix(std::uint64_t x) {
    // Adding the constant first keeps a zero seed from mixing to zero, and spreads neighbouring
    // seeds such as seed and seed + 1 into unrelated values, which the callers rely on.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The shift keeps the top 53 bits, which a double holds exactly, so the quotient cannot round up
// to 1.0.
double fraction(std::uint64_t seed) {
    return static_cast<double>(mix(seed) >> 11) / 9007199254740992.0;  // 2^53
}

// Trims and lower-cases before hashing, so "Foo" and " foo " give the same made-up account id.
std::uint64_t name_hash(std::string_view name) {
    std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
    // The unsigned type matters: a negative char from a non-ASCII name would sign-extend and flip
    // the upper bits of the hash.
    for (unsigned char c : ascii_lower(trim_unicode(name))) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

struct NamedPlayer {
    std::int64_t account_id;
    const char* nickname;
    const char* region;
    std::int64_t clan_id;
    // Drives both the rating and the battle results: 1.0 gives an account rating of 1500 and 1200
    // xp per battle.
    double skill;
    std::int64_t ship_id;  // the ship the player sails in the roster fixture, or 0
};

constexpr NamedPlayer kNamedPlayers[] = {
    {kCrazyWanna, "crazy_wanna", "eu", 0, 1.25, 4290689008},
    {kSamuelLau, "Samuel_Lau_SL", "eu", 0, 0.95, 4290689008},
    {kHenryQuan, "HenryQuan", "eu", kTbellClanId, 1.10, 4186879312},
    {kAaakkkiii, "aaakkkiii", "eu", 0, 0.80, 4186879440},
    {kNorthStar, "NorthStar_NA", "na", kNstarClanId, 1.30, 0},
    {kSakuraTide, "Sakura_Tide", "asia", 0, 1.00, 0},
    {kHiddenHarbor, "Hidden_Harbor", "eu", 0, 1.05, 0},
    {kFreshRecruit, "Fresh_Recruit", "eu", 0, 1.00, 0},
    {kLateIndexer, "Late_Indexer", "eu", 0, 0.90, 0},
};

// An unreadable or unparsable fixture yields an empty map instead of an error; the world then has
// no expected values, and players have at most the ship named in the table.
ShipMap fixture_ships() {
    FileRead read = read_file_capped(fake_world_fixtures() + "/ship_db/ships.v4.json", 1 << 20);
    if (!read.ok()) return {};
    JsonParse parsed = parse_json_guarded(read.bytes);
    return parsed ? ships_from_cache(*parsed.value) : ShipMap{};
}

}  // namespace

// Halves round away from zero; with two decimals 48.127 becomes 4812.7, then 4813, then 48.13.
double round_to(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

std::string fake_world_fixtures() {
    return TIDEBELL_TEST_FIXTURES;
}

// --- Players ----------------------------------------------------------------------------------

FakeShipRecord FakePlayer::account_totals() const {
    // These are sums over the ships, so averages have to be weighted by battles; a player without
    // ships gives the untouched default record.
    FakeShipRecord total;
    for (const auto& ship : ships) {
        total.battles += ship.battles;
        total.wins += ship.wins;
        total.damage_dealt += ship.damage_dealt;
        total.frags += ship.frags;
        total.xp += ship.xp;
    }
    return total;
}

// The pointer refers into this player's ships, so it must not outlive the player or a change to
// that vector; null means the ship was not sailed.
const FakeShipRecord* FakePlayer::ship(std::int64_t ship_id) const {
    for (const auto& record : ships) {
        if (record.ship_id == ship_id) return &record;
    }
    return nullptr;
}

// Linear in skill: 0.80 gives 1290 and 1.25 gives 1762.5, rounded to 1763.
double FakePlayer::account_pr() const {
    return std::round(450.0 + 1050.0 * skill);
}

// Scales the account rating by a factor from 0.85 up to 1.15 fixed by the account and ship pair,
// so 1500 becomes 1275 to 1725. It does not check that the player has the ship.
double FakePlayer::ship_pr(std::int64_t ship_id) const {
    const auto seed =
        static_cast<std::uint64_t>(account_id) * 31 + static_cast<std::uint64_t>(ship_id);
    return std::round(account_pr() * (0.85 + 0.3 * fraction(seed)));
}

// --- The world --------------------------------------------------------------------------------

FakeStatsWorld::FakeStatsWorld() : ships_(fixture_ships()) {
    for (const auto& [id, ship] : ships_)
        ship_ids_.push_back(id);
    // ship_records() picks ships by position, so sorting makes the choice independent of the map's
    // iteration order.
    std::sort(ship_ids_.begin(), ship_ids_.end());
    for (std::int64_t id : ship_ids_) {
        const ShipInfo& ship = ships_.at(id);
        // Expected values lie within a tenth of the fallback for the tier and class, with a win
        // rate from 48 to 52. They must be filled before the players below, whose records are
        // scaled from them.
        const ExpectedValues base = fallback_expected_values(ship.tier, ship.ship_class);
        const auto seed = static_cast<std::uint64_t>(id);
        expected_[id] = ExpectedValues{std::round(base.damage * (0.9 + 0.2 * fraction(seed))),
                                       round_to(48.0 + 4.0 * fraction(seed + 1), 2),
                                       round_to(base.frags * (0.9 + 0.2 * fraction(seed + 2)), 2)};
    }

    clans_[kTbellClanId] = FakeClan{kTbellClanId, "TBELL", "Tidebell Testers"};
    clans_[kNstarClanId] = FakeClan{kNstarClanId, "NSTAR", "North Star Fleet"};
    clans_[kIronClanId] = FakeClan{kIronClanId, "IRON", "Iron Tide", kIronMembers};

    for (const NamedPlayer& named : kNamedPlayers) {
        FakePlayer player;
        player.account_id = named.account_id;
        player.nickname = named.nickname;
        player.region = named.region;
        player.clan_id = named.clan_id;
        player.skill = named.skill;
        // A hidden player still gets ship records; the flag alone marks the account, while a
        // player without random battles keeps an empty list.
        player.hidden = named.account_id == kHiddenHarbor;
        player.no_random_battles = named.account_id == kFreshRecruit;
        if (!player.no_random_battles) {
            std::optional<std::int64_t> sailed;
            if (named.ship_id != 0) sailed = named.ship_id;
            player.ships =
                ship_records(static_cast<std::uint64_t>(named.account_id), named.skill, sailed);
        }
        players_[named.account_id] = std::move(player);
    }
}

// Makes up to four distinct ships, the required one first and counted among the four. The same
// seed and skill give the same records.
std::vector<FakeShipRecord> FakeStatsWorld::ship_records(
    std::uint64_t seed, double skill, std::optional<std::int64_t> must_have) const {
    std::vector<std::int64_t> chosen;
    if (must_have) chosen.push_back(*must_have);
    // Repeated draws are skipped, so the limit of 32 ends the loop when the fixture has fewer than
    // four ships; the emptiness check also guards the modulo below.
    for (std::uint64_t i = 0; chosen.size() < 4 && !ship_ids_.empty() && i < 32; ++i) {
        std::int64_t id = ship_ids_[mix(seed + i) % ship_ids_.size()];
        if (std::find(chosen.begin(), chosen.end(), id) == chosen.end()) chosen.push_back(id);
    }
    std::vector<FakeShipRecord> records;
    for (std::int64_t id : chosen) {
        auto expected = expected_.find(id);
        // A required ship may be absent from the fixture and so have no expected values.
        const ExpectedValues values =
            expected != expected_.end() ? expected->second : fallback_expected_values(0, "");
        const auto ship_seed = seed * 131 + static_cast<std::uint64_t>(id);
        FakeShipRecord record;
        record.ship_id = id;
        // Gives 30 to 399 battles, so averages never divide by zero.
        record.battles = 30 + static_cast<std::int64_t>(mix(ship_seed) % 370);
        const auto n = static_cast<double>(record.battles);
        // Skill 1.0 gives 49 to 53 percent; the upper clamp of 70 also keeps wins below battles.
        const double win_rate =
            std::clamp(43.0 + 8.0 * skill + 4.0 * (fraction(ship_seed + 1) - 0.5), 35.0, 70.0);
        record.wins = std::llround(n * win_rate / 100.0);
        record.damage_dealt = std::llround(n * values.damage * (0.55 + 0.5 * skill) *
                                           (0.9 + 0.2 * fraction(ship_seed + 2)));
        record.frags = std::llround(n * values.frags * (0.5 + 0.55 * skill));
        record.xp = std::llround(n * (700.0 + 500.0 * skill));
        records.push_back(record);
    }
    return records;
}

// Everything but the nickname follows from the id, with skill from 0.6 up to 1.5, so a player
// looked up again has the same results.
FakePlayer FakeStatsWorld::derived_player(std::int64_t account_id, std::string nickname) const {
    FakePlayer player;
    player.account_id = account_id;
    player.nickname = std::move(nickname);
    player.region = region_from_account_id(account_id).value_or("eu");
    player.skill = 0.6 + 0.9 * fraction(static_cast<std::uint64_t>(account_id));
    player.ships = ship_records(static_cast<std::uint64_t>(account_id), player.skill, std::nullopt);
    return player;
}

// Any positive id finds a player: a named one, else a derived one under the name an earlier search
// stored, or "Sailor_<id>" without such a search.
std::optional<FakePlayer> FakeStatsWorld::player_by_id(std::int64_t account_id) const {
    if (account_id < 1) return std::nullopt;
    if (auto named = players_.find(account_id); named != players_.end()) return named->second;
    std::string nickname = "Sailor_" + std::to_string(account_id);
    {
        // Only derived_names_ needs the lock here, since players_ is filled in the constructor and
        // not changed afterwards.
        std::lock_guard lock(mutex_);
        if (auto known = derived_names_.find(account_id); known != derived_names_.end())
            nickname = known->second;
    }
    return derived_player(account_id, std::move(nickname));
}

std::optional<FakePlayer> FakeStatsWorld::player_in_region(std::int64_t account_id,
                                                           std::string_view region) const {
    auto player = player_by_id(account_id);
    if (!player || player->region != ascii_lower(trim_unicode(region))) return std::nullopt;
    return player;
}

// Matches named players of the region by whole name or prefix, ignoring case. Failing that, an eu
// search invents one player named after the term, even for a prefix search, unless the term
// contains "unknown".
std::vector<FakePlayer> FakeStatsWorld::search(std::string_view term, std::string_view region,
                                               bool exact, std::size_t limit) const {
    const std::string wanted = ascii_lower(trim_unicode(term));
    const std::string in_region = ascii_lower(trim_unicode(region));
    std::vector<FakePlayer> found;
    if (wanted.empty() || limit == 0) return found;
    for (const auto& [id, player] : players_) {
        const std::string name = ascii_lower(player.nickname);
        const bool match = exact ? name == wanted : name.rfind(wanted, 0) == 0;
        if (match && player.region == in_region && found.size() < limit) found.push_back(player);
    }
    if (!found.empty() || wanted.find("unknown") != std::string::npos || in_region != "eu")
        return found;
    // A named player of another region has no made-up twin here.
    for (const auto& [id, player] : players_) {
        // Searching "NorthStar_NA" in eu therefore finds nothing, as a name kept for na must not
        // also appear there.
        const std::string name = ascii_lower(player.nickname);
        if (exact ? name == wanted : name.rfind(wanted, 0) == 0) return found;
    }
    // Names nobody in the world carries live in eu under an id made from the name; the id keeps
    // the name for later look-ups.
    const auto account_id =
        500'000'000 + static_cast<std::int64_t>(name_hash(wanted) % 400'000'000);
    // Should the hash land on a named player's id, nothing is returned, because a later look-up by
    // that id would give the named player instead.
    if (players_.count(account_id)) return found;
    std::string nickname(trim_unicode(term));
    {
        std::lock_guard lock(mutex_);
        // Spellings differing only in case share an id, so the latest search decides the name that
        // player_by_id() reports.
        derived_names_[account_id] = nickname;
    }
    found.push_back(derived_player(account_id, std::move(nickname)));
    return found;
}

std::optional<FakeClan> FakeStatsWorld::clan_by_id(std::int64_t clan_id) const {
    auto it = clans_.find(clan_id);
    if (it == clans_.end()) return std::nullopt;
    return it->second;
}

// Matches the start of the tag, not the clan's name: "t" finds TBELL. A blank term finds nothing
// rather than every clan.
std::vector<FakeClan> FakeStatsWorld::search_clans(std::string_view term) const {
    const std::string wanted = ascii_lower(trim_unicode(term));
    std::vector<FakeClan> found;
    for (const auto& [id, clan] : clans_) {
        if (!wanted.empty() && ascii_lower(clan.tag).rfind(wanted, 0) == 0) found.push_back(clan);
    }
    return found;
}

std::optional<FakeClan> FakeStatsWorld::clan_by_tag(std::string_view tag) const {
    const std::string wanted = ascii_lower(trim_unicode(tag));
    for (const auto& [id, clan] : clans_) {
        if (ascii_lower(clan.tag) == wanted) return clan;
    }
    return std::nullopt;
}

// A clan_id with no entry in clans_ gives an empty tag.
std::string FakeStatsWorld::clan_tag_of(const FakePlayer& player) const {
    auto clan = clan_by_id(player.clan_id);
    return clan ? clan->tag : std::string();
}

// Lists without the late-indexing account change nothing; repeating the preload does not restart
// the poll count.
void FakeStatsWorld::note_preload(const std::vector<std::int64_t>& account_ids) {
    if (std::find(account_ids.begin(), account_ids.end(), kLateIndexer) == account_ids.end())
        return;
    std::lock_guard lock(mutex_);
    late_preloaded_ = true;
}

// Asking changes the answer: after the preload each call for the late account counts as a poll,
// and the first kPollsBeforeIndexed of them say no. Polls before the preload are not counted, so
// call this once per simulated request.
bool FakeStatsWorld::indexed_now(std::int64_t account_id) {
    if (account_id != kLateIndexer) return true;
    std::lock_guard lock(mutex_);
    if (!late_preloaded_) return false;
    return ++late_polls_ > kPollsBeforeIndexed;
}

// Named players and clans stay. A made-up player can still be found by id with the same results,
// but is called "Sailor_<id>" until its name is searched again.
void FakeStatsWorld::reset_state() {
    std::lock_guard lock(mutex_);
    late_preloaded_ = false;
    late_polls_ = 0;
    derived_names_.clear();
}

}  // namespace tidebell::testing
