/*
 * Turns player and account objects from JSON answers into `PlayerStats` records and combines two
 * records of one player. Small readers at the top look a field up under several names and give an
 * absent value when nothing usable is there, so absence, not zero, marks unknown data down the
 * whole path. Answers with many players are first split into pairs of id and object, filtered by
 * the requested ids, then mapped one object at a time. Publisher accounts go through a
 * `StatBlock`, where averages computed from totals take precedence over ready-made ones. The
 * merging functions at the end rely on the same absence to decide what to fill in.
 */
#include "players/stats_mapping.hpp"

#include <re2/re2.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <set>
#include <utility>

#include "core/calendar_time.hpp"
#include "core/decimal.hpp"
#include "core/lenient_json.hpp"
#include "core/text_util.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// --- Lenient field readers ---------------------------------------------------------------------

std::optional<double> finite(std::optional<double> value) {
    // NaN and infinities become absent here, so they reach neither the averages nor the conversion
    // to an integer in `count_of`.
    if (value && !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<double> number(const json& object, KeyNames keys) {
    return finite(value_as_f64(pick_value(object, keys)));
}

// Counts keep JSON integers exact; anything else goes through the float reading and is
// truncated toward zero.
std::optional<std::int64_t> count_of(const json* value) {
    if (!value) return std::nullopt;
    // JSON integers skip the float path because a double holds whole numbers exactly only up to
    // 2^53. Anything else is read as a double and wrapped in JSON again so that `value_as_i64`
    // does the conversion, which makes 12.9 a count of 12.
    if (value->is_number_integer()) return value_as_i64(*value);
    auto f = finite(value_as_f64(*value));
    if (!f) return std::nullopt;
    return value_as_i64(json(*f));
}

std::optional<std::int64_t> count(const json& object, KeyNames keys) {
    return count_of(pick_value(object, keys));
}

// Numbers are set when they are not zero, but texts only when they read "true", "1" or "yes" after
// trimming and lowering. The number 2 is therefore set while the text "2" is not; null, arrays and
// objects are not set either.
bool flag_value(const json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value_as_f64(value).value_or(0.0) != 0.0;
    if (value.is_string()) {
        std::string text = ascii_lower(trim_unicode(value.get_ref<const std::string&>()));
        return text == "true" || text == "1" || text == "yes";
    }
    return false;
}

// A state flag set under any of its names.
bool any_flag(const json& object, KeyNames keys) {
    if (!object.is_object()) return false;
    // The search goes past names that are present but not set: {"hidden": false, "is_hidden":
    // true} counts as hidden.
    for (std::string_view key : keys) {
        auto it = object.find(key);
        if (it != object.end() && flag_value(*it)) return true;
    }
    return false;
}

// "Updated at" as Unix seconds: a number of seconds (or of milliseconds, which services also
// send), or an ISO 8601 UTC text such as "2024-05-01T12:00:00Z".
std::optional<std::int64_t> unix_seconds(const json* value) {
    if (!value) return std::nullopt;
    if (value->is_string()) {
        // Compiled once, on the first text value, and shared by later calls.
        static const RE2 iso(R"((\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})(?:\.\d+)?Z?)");
        CalendarTime t;
        std::string text(trim_unicode(value->get_ref<const std::string&>()));
        // The whole trimmed text has to match. Fractional seconds are accepted and dropped, and a
        // missing "Z" is still read as UTC. A text with an offset such as "+02:00" does not match
        // and goes on to the numeric reading below.
        if (RE2::FullMatch(text, iso, &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second)) {
            // An impossible date ("2024-13-45") is no time at all, not a later one.
            return utc_seconds(t);
        }
    }
    auto seconds = count_of(value);
    // The limit separates the two units: 100,000,000,000 as seconds lies thousands of years ahead,
    // as milliseconds in 1973. So 1,714,564,800,000 is taken as milliseconds and becomes
    // 1,714,564,800, while 1,714,564,800 stays as it is.
    if (seconds && *seconds > 100'000'000'000) *seconds /= 1000;
    return seconds;
}

// Only the batch form accepts a plain "id". In a list read with `kIdKeysPlayers`, an entry that
// carries nothing but "id" is skipped.
const KeyNames kIdKeysBatch = {"account_id", "id", "accountId"};
const KeyNames kIdKeysPlayers = {"account_id", "accountId"};
const KeyNames kNotIndexedListKeys = {"not_indexed", "not_indexed_ids", "notIndexed",  "not_in_db",
                                      "unindexed",   "needs_preload",   "needsPreload"};
// Flags on a single player object, unlike the list keys above, which name arrays of ids on the
// answer itself. The spellings overlap, so a new one may be needed in both.
const KeyNames kNotIndexedMarks = {"not_indexed", "notIndexed",    "not_in_db",   "notInDb",
                                   "unindexed",   "needs_preload", "needsPreload"};

// --- Statistic blocks --------------------------------------------------------------------------

// Values of one scope (the account, or one ship) before they go into the record.
struct StatBlock {
    std::optional<std::int64_t> battles;
    std::optional<std::int64_t> wins;
    std::optional<double> win_rate;
    std::optional<double> avg_damage;
    std::optional<double> avg_frags;
    std::optional<double> avg_xp;
    std::optional<double> pr;
    // Has a meaning only together with `pr`; the account reader clears it when no rating was
    // found.
    bool pr_estimated = false;
};

// A publisher statistics block ("pvp"): totals that become averages per battle.
StatBlock block_from_totals(const json& pvp) {
    StatBlock b;
    b.battles = count(pvp, {"battles"});
    b.wins = count(pvp, {"wins"});
    // Returning here avoids a division by zero. The counts read so far are kept and the averages
    // stay absent, so `fill_missing` can still take ready-made ones.
    if (!b.battles || *b.battles < 1) return b;
    auto n = static_cast<double>(*b.battles);
    // With 3 battles and 2 wins this gives 66.67, a percentage and not a fraction. Damage and
    // experience are rounded to whole numbers, frags to two decimals.
    if (b.wins) b.win_rate = round_to(static_cast<double>(*b.wins) / n * 100.0, 2);
    if (auto damage = number(pvp, {"damage_dealt", "damageDealt"})) {
        b.avg_damage = round_to(*damage / n, 0);
    }
    if (auto frags = number(pvp, {"frags"})) b.avg_frags = round_to(*frags / n, 2);
    if (auto xp = number(pvp, {"xp", "experience"})) b.avg_xp = round_to(*xp / n, 0);
    return b;
}

// Values given ready-made on an object, under the scope's names.
void fill_missing(StatBlock& b, const json& object, bool account_scope) {
    // A value that is already there stays, even a zero, so figures computed from totals win over
    // ready-made ones. One generic lambda serves both the integer and the floating-point fields.
    auto set = [](auto& field, auto value) {
        if (!field) field = value;
    };
    // The scope decides what the unprefixed names mean: "battles" or "pr" on an account object are
    // account values, on a ship entry they are the ship's. Only ready-made values are read; a win
    // rate is not worked out from battles and wins filled in here.
    if (account_scope) {
        set(b.battles, count(object, {"battles", "account_battles", "accountBattles",
                                      "total_battles", "totalBattles"}));
        set(b.wins, count(object, {"account_wins", "accountWins", "wins"}));
        set(b.win_rate, number(object, {"account_wr", "accountWr", "account_win_rate",
                                        "accountWinRate", "win_rate", "winRate", "winrate", "wr"}));
        set(b.avg_damage,
            number(object, {"account_avg_damage", "accountAvgDamage", "avg_damage", "avgDamage"}));
        set(b.avg_frags,
            number(object, {"account_avg_frags", "accountAvgFrags", "avg_frags", "avgFrags"}));
        set(b.avg_xp, number(object, {"account_avg_xp", "accountAvgXp", "avg_xp", "avgXp"}));
        set(b.pr,
            number(object, {"account_pr", "accountPr", "pr", "personal_rating", "personalRating"}));
        // The flag is only ever raised. `block_from_totals` sets no rating, so both `pr` and its
        // mark come from this function.
        b.pr_estimated =
            b.pr_estimated || any_flag(object, {"account_pr_estimated", "accountPrEstimated",
                                                "pr_estimated", "prEstimated"});
    } else {
        set(b.battles, count(object, {"ship_battles", "shipBattles", "battles"}));
        set(b.wins, count(object, {"ship_wins", "shipWins", "wins"}));
        set(b.win_rate, number(object, {"ship_wr", "shipWr", "ship_win_rate", "shipWinRate",
                                        "win_rate", "winRate", "winrate", "wr"}));
        set(b.avg_damage,
            number(object, {"avg_damage", "avgDamage", "ship_avg_damage", "shipAvgDamage"}));
        set(b.avg_frags,
            number(object, {"avg_frags", "avgFrags", "ship_avg_frags", "shipAvgFrags"}));
        set(b.avg_xp, number(object, {"avg_xp", "avgXp", "ship_avg_xp", "shipAvgXp"}));
        set(b.pr, number(object, {"pr", "ship_pr", "shipPr", "personal_rating", "personalRating"}));
        b.pr_estimated =
            b.pr_estimated || any_flag(object, {"pr_estimated", "prEstimated", "ship_pr_estimated",
                                                "shipPrEstimated"});
    }
}

// The result points into `object` and is valid only as long as that JSON value lives unchanged. A
// member of another type, such as a text or null, counts as absent.
const json* object_member(const json& object, KeyNames keys) {
    const json* found = pick_value(object, keys);
    return found && found->is_object() ? found : nullptr;
}

// The publisher statistics block of an account or ship entry: "statistics"."pvp", or "pvp".
const json* pvp_block(const json& object) {
    // A "statistics" object without a "pvp" object inside does not end the search; the direct
    // "pvp" member is still tried.
    if (const json* statistics = object_member(object, {"statistics"})) {
        if (const json* pvp = object_member(*statistics, {"pvp"})) return pvp;
    }
    return object_member(object, {"pvp"});
}

// The entry of one ship among an account's ships: a list of entries carrying their ship id, or
// an object keyed by the decimal ship id.
const json* ship_entry(const json& account, std::int64_t ship_id) {
    // Ship ids start at 1, so a caller with no ship to look up can pass 0 and gets no entry.
    if (ship_id < 1) return nullptr;
    const json* ships = pick_value(account, {"ships", "ship_stats", "shipStats"});
    if (!ships) return nullptr;
    const json* found = nullptr;
    if (ships->is_array()) {
        for (const auto& entry : *ships) {
            if (!entry.is_object()) continue;
            // An entry without a readable id compares unequal and is passed over. The loop does
            // not stop at a match, so the last of several entries with the same id is used.
            if (count(entry, {"ship_id", "shipId", "id"}) == ship_id) found = &entry;
        }
    } else if (ships->is_object()) {
        // In the keyed form the key alone identifies the ship; an id inside the entry is not
        // compared with it.
        auto it = ships->find(std::to_string(ship_id));
        if (it != ships->end() && it->is_object()) found = &*it;
    }
    return found;
}

// Overwrites all three texts, so it belongs on a fresh record. A region that is not recognised
// becomes empty, which lets `merge_player_stats` take the other record's region later.
void apply_identity(PlayerStats& s, const json& object) {
    s.clan_tag = clan_tag_from_json(object);
    s.brinedex_nickname =
        pick_field(object, {"brinedex_nickname", "brinedexNickname", "nickname", "name"});
    s.brinedex_region = normalized_service_region(
        pick_field(object, {"brinedex_region", "brinedexRegion", "region", "realm", "server"}));
}

// Call it after the record's values and flags are read, because the check for resolved statistics
// looks at the record as it stands. It can raise `preload_pending` but does not clear one that is
// already set.
void apply_not_indexed(PlayerStats& s) {
    s.not_indexed = true;
    if (!player_stats_resolved(s)) s.preload_pending = true;
}

// Player objects of an answer with their account ids: the answer itself as a list, or its
// "players" or "data" member as a list or as an object keyed by the decimal id.
std::vector<std::pair<std::int64_t, const json*>> players_in_answer(const json& answer,
                                                                    KeyNames id_keys) {
    // The pairs hold pointers into `answer`, which must outlive them. An id that occurs twice
    // yields two pairs; the caller decides which one counts.
    std::vector<std::pair<std::int64_t, const json*>> players;
    const json* holder = answer.is_array() ? &answer : pick_value(answer, {"players", "data"});
    if (!holder) return players;
    if (holder->is_array()) {
        for (const auto& item : *holder) {
            if (!item.is_object()) continue;
            if (auto id = count(item, id_keys)) players.emplace_back(*id, &item);
        }
    } else if (holder->is_object()) {
        for (const auto& [key, item] : holder->items()) {
            if (!item.is_object()) continue;
            // The key takes precedence over an id inside the object: {"512345678": {...}} gives
            // 512345678 whatever the object says. The inner id is used only when the key is not a
            // decimal number, and without either the player is left out.
            auto id = parse_decimal_i64(trim_ascii(key));
            if (!id) id = count(item, id_keys);
            if (id) players.emplace_back(*id, &item);
        }
    }
    return players;
}

std::set<std::int64_t> not_indexed_ids(const json& answer) {
    std::set<std::int64_t> ids;
    if (!answer.is_object()) return ids;
    // Every list present is read, not just the first, and the set drops ids that appear in more
    // than one. A member that is not an array, such as a flag of the same name, is ignored.
    for (std::string_view key : kNotIndexedListKeys) {
        auto it = answer.find(key);
        if (it == answer.end() || !it->is_array()) continue;
        for (const auto& item : *it) {
            // An item may be an object carrying an id, a number or a numeric text. Booleans and
            // nulls are skipped.
            if (item.is_object()) {
                if (auto id = count(item, kIdKeysBatch)) ids.insert(*id);
            } else if (item.is_number() || item.is_string()) {
                if (auto id = count_of(&item)) ids.insert(*id);
            }
        }
    }
    return ids;
}

}  // namespace

std::optional<std::string> region_from_account_id(std::int64_t account_id) {
    if (account_id <= 0 || account_id < 500'000'000) return std::nullopt;
    if (account_id < 1'000'000'000) return "eu";
    if (account_id < 2'000'000'000) return "na";
    return "asia";
}

std::string normalized_service_region(std::string_view text) {
    std::string region = ascii_lower(trim_unicode(text));
    if (region == "eu") return "eu";
    if (region == "na" || region == "us") return "na";
    if (region == "asia" || region == "sea" || region == "sg") return "asia";
    return {};
}

std::string clan_tag_from_json(const json& value) {
    if (!value.is_object()) return {};
    auto text_of = [](const json& object, std::string_view key) -> std::string {
        auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return {};
        return std::string(trim_unicode(it->get_ref<const std::string&>()));
    };
    for (std::string_view key : {"clan_tag", "clanTag", "clan_tag_name", "clan"}) {
        if (auto tag = text_of(value, key); !tag.empty()) return tag;
    }
    // When "clan" is an object, the loop above got an empty text for it and moved on, so its
    // members are read only after all the flat names failed.
    if (auto clan = value.find("clan"); clan != value.end() && clan->is_object()) {
        for (std::string_view key : {"tag", "clanTag", "clan_tag"}) {
            if (auto tag = text_of(*clan, key); !tag.empty()) return tag;
        }
    }
    return text_of(value, "tag");
}

// Maps a flat object in which account and ship values sit side by side. The unprefixed names are
// split between the scopes: "wr" and "battles" are account values, while "wins", "pr",
// "avg_damage" and "avg_xp" are the ship's. So {"wr": 52, "pr": 1500} sets `account_wr` and `pr`,
// not `account_pr`. This differs from the account reading in `fill_missing`, so names can't be
// copied from one to the other unchecked.
PlayerStats player_stats_from_service_json(const json& player) {
    PlayerStats s;
    if (!player.is_object()) return s;

    s.account_wr = number(player, {"account_wr", "accountWr", "account_win_rate", "accountWinRate",
                                   "accountWinrate", "win_rate", "winRate", "winrate", "wr"});
    s.battles = count(
        player, {"battles", "account_battles", "accountBattles", "total_battles", "totalBattles"});
    s.account_wins = count(player, {"account_wins", "accountWins"});
    s.account_avg_damage = number(
        player, {"account_avg_damage", "accountAvgDamage", "account_damage", "accountDamage"});
    s.account_avg_frags =
        number(player, {"account_avg_frags", "accountAvgFrags", "account_frags", "accountFrags"});
    s.account_avg_xp = number(player, {"account_avg_xp", "accountAvgXp"});
    s.account_pr = number(
        player, {"account_pr", "accountPr", "account_personal_rating", "accountPersonalRating"});
    s.account_pr_estimated = any_flag(player, {"account_pr_estimated", "accountPrEstimated"});

    s.ship_wr =
        number(player, {"ship_wr", "shipWr", "ship_win_rate", "shipWinRate", "shipWinrate"});
    s.ship_battles = count(player, {"ship_battles", "shipBattles"});
    s.wins = count(player, {"wins", "ship_wins", "shipWins"});
    s.avg_damage = number(player, {"avg_damage", "avgDamage", "ship_avg_damage", "shipAvgDamage",
                                   "ship_damage", "shipDamage"});
    s.frags = number(player, {"frags", "avg_frags", "avgFrags", "ship_avg_frags", "shipAvgFrags",
                              "ship_frags", "shipFrags"});
    s.pr = number(player, {"pr", "ship_pr", "shipPr", "personal_rating", "personalRating"});
    s.pr_estimated =
        any_flag(player, {"pr_estimated", "prEstimated", "ship_pr_estimated", "shipPrEstimated"});
    s.avg_xp = number(player, {"avg_xp", "avgXp", "ship_avg_xp", "shipAvgXp"});

    s.stats_updated_at = unix_seconds(
        pick_value(player, {"stats_updated_at", "statsUpdatedAt", "updated_at", "updatedAt"}));
    // A nested form object replaces the flat "form_" names altogether: if it lacks "days",
    // `form_days` stays absent even when the player object has "form_days".
    const json* form = object_member(player, {"form", "recent_form", "recentForm"});
    const json& form_source = form ? *form : player;
    s.form_winrate =
        form ? number(*form, {"winrate", "win_rate", "winRate", "wr"})
             : number(player, {"form_winrate", "formWinrate", "formWinRate", "form_win_rate"});
    s.form_battles =
        form ? count(form_source, {"battles"}) : count(player, {"form_battles", "formBattles"});
    s.form_days = form ? count(form_source, {"days"}) : count(player, {"form_days", "formDays"});

    apply_identity(s, player);
    s.hidden =
        any_flag(player, {"hidden", "hidden_profile", "hiddenProfile", "is_hidden", "isHidden"});
    s.no_ship_stats =
        any_flag(player, {"no_ship_stats", "noShipStats", "no_ship_battles", "noShipBattles"});
    s.no_pvp_stats = any_flag(player, {"no_pvp_stats", "noPvpStats"});
    s.preload_pending = any_flag(player, {"preload_pending", "preloadPending"});
    s.preload_timeout = any_flag(player, {"preload_timeout", "preloadTimeout"});
    s.baseline_only = any_flag(player, {"baseline_only", "baselineOnly"});
    // Has to stay last, since it tests whether the values read above already resolve the player,
    // and an earlier call would see an empty record.
    if (any_flag(player, kNotIndexedMarks)) apply_not_indexed(s);
    return s;
}

// Account values and ship values take the same route twice: averages from the "pvp" totals, then
// gaps filled from names on the object itself. A hidden profile does not stop the reading;
// whatever values are present are still mapped.
PlayerStats player_stats_from_account_json(const json& account, std::int64_t ship_id) {
    PlayerStats s;
    if (!account.is_object()) return s;
    s.hidden =
        any_flag(account, {"hidden_profile", "hiddenProfile", "hidden", "is_hidden", "isHidden"});
    apply_identity(s, account);

    const json* pvp = pvp_block(account);
    StatBlock overall = pvp ? block_from_totals(*pvp) : StatBlock{};
    fill_missing(overall, account, true);
    s.battles = overall.battles;
    s.account_wins = overall.wins;
    s.account_wr = overall.win_rate;
    s.account_avg_damage = overall.avg_damage;
    s.account_avg_frags = overall.avg_frags;
    s.account_avg_xp = overall.avg_xp;
    s.account_pr = overall.pr;
    // An estimate mark without a rating would describe nothing, so it is dropped.
    s.account_pr_estimated = overall.pr && overall.pr_estimated;

    // Without an entry for the ship, its values stay absent rather than zero, and `no_ship_stats`
    // is not set here.
    if (const json* entry = ship_entry(account, ship_id)) {
        const json* ship_pvp = pvp_block(*entry);
        StatBlock ship = ship_pvp ? block_from_totals(*ship_pvp) : StatBlock{};
        fill_missing(ship, *entry, false);
        s.ship_battles = ship.battles;
        s.wins = ship.wins;
        s.ship_wr = ship.win_rate;
        s.avg_damage = ship.avg_damage;
        s.frags = ship.avg_frags;
        s.avg_xp = ship.avg_xp;
        s.pr = ship.pr;
        s.pr_estimated = ship.pr && ship.pr_estimated;
    }
    return s;
}

namespace {

// The statistics of the requested players found in an answer, by account id.
std::map<std::int64_t, PlayerStats> requested_players_stats(const json& answer,
                                                            const std::set<std::int64_t>& requested,
                                                            const KeyNames& id_keys) {
    std::map<std::int64_t, PlayerStats> result;
    for (const auto& [id, player] : players_in_answer(answer, id_keys)) {
        // Ids nobody asked for are dropped. Assigning through the map makes the last object win
        // when an answer repeats an id.
        if (requested.count(id)) result[id] = player_stats_from_service_json(*player);
    }
    return result;
}

}  // namespace

std::map<std::int64_t, PlayerStats> player_stats_from_batch_answer(
    const json& answer, const std::vector<std::int64_t>& account_ids) {
    std::set<std::int64_t> requested(account_ids.begin(), account_ids.end());
    auto result = requested_players_stats(answer, requested, kIdKeysBatch);
    // Runs after the player objects are mapped, so that a listed player who does have statistics
    // is marked on the filled record and not on a blank one.
    for (std::int64_t id : not_indexed_ids(answer)) {
        if (!requested.count(id)) continue;
        apply_not_indexed(result[id]);  // a blank record when the answer had no player object
    }
    return result;
}

// Lists of ids that are not indexed are not read for this kind of answer, but a mark on a player
// object itself still takes effect through `player_stats_from_service_json`.
std::map<std::int64_t, PlayerStats> player_stats_from_players_answer(
    const json& answer, const std::vector<std::int64_t>& account_ids) {
    std::set<std::int64_t> requested(account_ids.begin(), account_ids.end());
    return requested_players_stats(answer, requested, kIdKeysPlayers);
}

PlayerStats merge_player_stats(const PlayerStats& first, const PlayerStats& second) {
    PlayerStats out = first;
    // Tests presence, not value: a win rate of 0.0 in `first` is kept.
    auto fill = [](auto& field, const auto& other) {
        if (!field) field = other;
    };
    fill(out.account_wr, second.account_wr);
    fill(out.battles, second.battles);
    fill(out.account_wins, second.account_wins);
    fill(out.account_avg_damage, second.account_avg_damage);
    fill(out.account_avg_frags, second.account_avg_frags);
    // The rating and its estimate mark move together. Filling the mark on its own could label a
    // rating from `first` as estimated because of `second`.
    if (!out.account_pr) {
        out.account_pr = second.account_pr;
        out.account_pr_estimated = second.account_pr_estimated;
    }
    fill(out.account_avg_xp, second.account_avg_xp);
    fill(out.stats_updated_at, second.stats_updated_at);
    fill(out.form_winrate, second.form_winrate);
    fill(out.form_battles, second.form_battles);
    fill(out.form_days, second.form_days);
    if (out.clan_tag.empty()) out.clan_tag = second.clan_tag;
    if (out.brinedex_nickname.empty()) out.brinedex_nickname = second.brinedex_nickname;
    if (out.brinedex_region.empty()) out.brinedex_region = second.brinedex_region;
    return out;
}

PlayerStats overlay_player_stats(const PlayerStats& first, const PlayerStats& second) {
    // With no ship battles in `second`, not even its account values are used to fill gaps; a
    // caller who wants that calls `merge_player_stats`.
    if (!second.ship_battles || *second.ship_battles <= 0) return first;
    PlayerStats out = first;
    // The ship values are taken as one set, absent ones included. If `second` has 40 battles but
    // no average damage, the result has none either, instead of pairing those 40 battles with a
    // damage figure from `first`.
    out.ship_wr = second.ship_wr;
    out.ship_battles = second.ship_battles;
    out.wins = second.wins;
    out.avg_damage = second.avg_damage;
    out.frags = second.frags;
    out.pr = second.pr;
    out.pr_estimated = second.pr_estimated;
    out.avg_xp = second.avg_xp;
    out.no_ship_stats = second.no_ship_stats;
    // The merge leaves ship values alone, so the ones just copied survive while gaps among the
    // account values and texts are filled.
    return merge_player_stats(out, second);
}

}  // namespace tidebell
