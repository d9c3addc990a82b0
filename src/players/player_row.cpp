/*
 * Converts roster rows to and from JSON, and also tests rows against a search text and recognises
 * bot names. Both input forms end in the same field reader: an object key is first turned into a
 * field number through a sorted table, while an array element's index already is that number.
 * Field readers return an error text, empty on success, and the first error stops the read.
 * Writing does not use the numbers but sets each key by name, so a new field has to be added to
 * the key list, the reader's switch, the writer and the field count together.
 */
#include "players/player_row.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/unicode_case.hpp"

namespace tidebell {

using nlohmann::json;
using namespace strict_json;

namespace {

// The index here is the field number, so the order must match the cases in read_row_field. Too
// many names fail to compile, but too few compile and leave empty names at the end.
constexpr std::array<std::string_view, kPlayerRowFieldCount> kRowKeys = {
    "name",
    "account_id",
    "arena_id",
    "ship_id",
    "ship_name",
    "tier",
    "tier_roman",
    "ship_class",
    "nation",
    "relation",
    "is_bot",
    "is_self",
    "clan_tag",
    "ship_is_test",
    "stats",
    "stats_hidden",
    "no_ship_battles",
    "no_pvp_stats",
    "stats_pending",
    "stats_preloading",
    "stats_preload_timeout",
    "brinedex_nickname",
    "brinedex_region",
    "ship_leaderboard_rank",
    "ranked_league",
    "ranked_rank",
    "ranked_stars",
    "clan_avg_pr",
    "clan_avg_wr",
    "clan_avg_damage",
    "clan_avg_members",
    "clan_cb_league",
    "clan_cb_division",
    "clan_cb_rating",
    "clan_cb_points",
};

// Pairs of key and field number, sorted by key for binary search. The number travels with its key:
// "account_id" sorts first but still carries 1. The table is built once, on the first call, and
// C++ makes that initialisation thread-safe.
const std::array<std::pair<std::string_view, int>, kPlayerRowFieldCount>& sorted_row_keys() {
    static const auto table = [] {
        std::array<std::pair<std::string_view, int>, kPlayerRowFieldCount> t{};
        for (int i = 0; i < kPlayerRowFieldCount; ++i)
            t[i] = {kRowKeys[i], i};
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

std::string read_stats(const json& v, std::optional<PlayerStats>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    // The statistics are parsed completely before `out` is assigned, so a failed read leaves the
    // previous value in place.
    auto read = player_stats_from_json(v);
    if (!read.ok()) return std::move(read.error);
    out = std::move(*read.value);
    return {};
}

std::string read_row_field(PlayerRow& r, int field, const json& v) {
    switch (field) {
        case 0:
            return read_text(v, r.name);
        case 1:
            return read_i64(v, r.account_id);
        case 2:
            return read_i64(v, r.arena_id);
        case 3:
            return read_i64(v, r.ship_id);
        case 4:
            return read_text(v, r.ship_name);
        case 5:
            return read_i64(v, r.tier);
        case 6:
            return read_text(v, r.tier_roman);
        case 7:
            return read_text(v, r.ship_class);
        case 8:
            return read_text(v, r.nation);
        case 9:
            return read_i64(v, r.relation);
        case 10:
            return read_bool(v, r.is_bot);
        case 11:
            return read_bool(v, r.is_self);
        case 12:
            return read_text(v, r.clan_tag);
        case 13:
            return read_bool(v, r.ship_is_test);
        case 14:
            return read_stats(v, r.stats);
        case 15:
            return read_bool(v, r.stats_hidden);
        case 16:
            return read_bool(v, r.no_ship_battles);
        case 17:
            return read_bool(v, r.no_pvp_stats);
        case 18:
            return read_bool(v, r.stats_pending);
        case 19:
            return read_bool(v, r.stats_preloading);
        case 20:
            return read_bool(v, r.stats_preload_timeout);
        case 21:
            return read_optional_text(v, r.brinedex_nickname);
        case 22:
            return read_optional_text(v, r.brinedex_region);
        case 23:
            return read_optional_i64(v, r.ship_leaderboard_rank);
        case 24:
            return read_optional_i64(v, r.ranked_league);
        case 25:
            return read_optional_i64(v, r.ranked_rank);
        case 26:
            return read_optional_i64(v, r.ranked_stars);
        case 27:
            return read_optional_f64(v, r.clan_avg_pr);
        case 28:
            return read_optional_f64(v, r.clan_avg_wr);
        case 29:
            return read_optional_f64(v, r.clan_avg_damage);
        case 30:
            return read_optional_i64(v, r.clan_avg_members);
        case 31:
            return read_optional_text(v, r.clan_cb_league);
        case 32:
            return read_optional_i64(v, r.clan_cb_division);
        case 33:
            return read_optional_f64(v, r.clan_cb_rating);
        case 34:
            return read_optional_i64(v, r.clan_cb_points);
        // Not reached from the two callers here: the key table yields 0..34 and the array loop
        // stops at 35 elements. A number without a case would be ignored and count as success.
        default:
            return {};
    }
}

}  // namespace

std::optional<int> player_row_field_from_key(std::string_view key) {
    const auto& table = sorted_row_keys();
    auto it =
        std::lower_bound(table.begin(), table.end(), key,
                         [](const auto& entry, std::string_view k) { return entry.first < k; });
    // lower_bound gives the first key not less than the one sought, which may be a different key:
    // "tie" lands on "tier". Only the equality test makes it a match, and the end test must come
    // first because the end iterator cannot be read.
    if (it == table.end() || it->first != key) return std::nullopt;
    return it->second;
}

void serialize_stats_field(json& row_object, const PlayerRow& row) {
    row_object["stats"] = row.stats ? serialize_player_stats(*row.stats) : json(nullptr);
}

json serialize_player_row(const PlayerRow& r) {
    json out = json::object();
    out["name"] = r.name;
    out["account_id"] = r.account_id;
    out["arena_id"] = r.arena_id;
    out["ship_id"] = r.ship_id;
    out["ship_name"] = r.ship_name;
    out["tier"] = r.tier;
    out["tier_roman"] = r.tier_roman;
    out["ship_class"] = r.ship_class;
    out["nation"] = r.nation;
    out["relation"] = r.relation;
    out["is_bot"] = r.is_bot;
    out["is_self"] = r.is_self;
    out["clan_tag"] = r.clan_tag;
    out["ship_is_test"] = r.ship_is_test;
    serialize_stats_field(out, r);
    out["stats_hidden"] = r.stats_hidden;
    out["no_ship_battles"] = r.no_ship_battles;
    out["no_pvp_stats"] = r.no_pvp_stats;
    out["stats_pending"] = r.stats_pending;
    out["stats_preloading"] = r.stats_preloading;
    out["stats_preload_timeout"] = r.stats_preload_timeout;
    // From here on, an absent value is treated in one of two ways: a guarded line leaves the key
    // out, while an unguarded one writes it as null. Readers of this JSON can see the difference,
    // so keep each field in its group.
    if (r.brinedex_nickname) out["brinedex_nickname"] = *r.brinedex_nickname;
    if (r.brinedex_region) out["brinedex_region"] = *r.brinedex_region;
    out["ship_leaderboard_rank"] = optional_int(r.ship_leaderboard_rank);
    out["ranked_league"] = optional_int(r.ranked_league);
    out["ranked_rank"] = optional_int(r.ranked_rank);
    out["ranked_stars"] = optional_int(r.ranked_stars);
    // The guard decides whether the key appears, and optional_float then handles the number
    // itself. A present NaN therefore gives the key with null, not a missing key.
    if (r.clan_avg_pr) out["clan_avg_pr"] = optional_float(r.clan_avg_pr);
    if (r.clan_avg_wr) out["clan_avg_wr"] = optional_float(r.clan_avg_wr);
    if (r.clan_avg_damage) out["clan_avg_damage"] = optional_float(r.clan_avg_damage);
    if (r.clan_avg_members) out["clan_avg_members"] = *r.clan_avg_members;
    if (r.clan_cb_league) out["clan_cb_league"] = *r.clan_cb_league;
    if (r.clan_cb_division) out["clan_cb_division"] = *r.clan_cb_division;
    if (r.clan_cb_rating) out["clan_cb_rating"] = optional_float(r.clan_cb_rating);
    if (r.clan_cb_points) out["clan_cb_points"] = *r.clan_cb_points;
    return out;
}

JsonRead<PlayerRow> player_row_from_json(const json& value) {
    // Starts from the defaults, so a field that the input does not mention keeps its default
    // value.
    PlayerRow row;
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            auto field = player_row_field_from_key(key);
            // Skipped before its value is looked at, so an unknown key may hold any type.
            if (!field) continue;
            std::string error = read_row_field(row, *field, member);
            // Members are visited in ascending key order, so with both "name" and "tier" bad the
            // error names "name", whatever their order in the source text.
            if (!error.empty()) return JsonRead<PlayerRow>::failure(at_field(key, error));
        }
        return {std::move(row), {}};
    }
    if (value.is_array()) {
        std::size_t length = value.size();
        // Shorter arrays are accepted: three elements set name, account_id and arena_id, and an
        // empty array gives a default row. The cap also keeps kRowKeys[i] within bounds for longer
        // ones.
        std::size_t readable = std::min<std::size_t>(length, kPlayerRowFieldCount);
        for (std::size_t i = 0; i < readable; ++i) {
            std::string error = read_row_field(row, static_cast<int>(i), value[i]);
            if (!error.empty()) return JsonRead<PlayerRow>::failure(at_field(kRowKeys[i], error));
        }
        // Checked after the loop, so a bad value among the first 35 elements is reported ahead of
        // the excess length.
        if (length > kPlayerRowFieldCount) {
            return JsonRead<PlayerRow>::failure(
                fmt::format("invalid length {}, expected fewer elements in array", length));
        }
        return {std::move(row), {}};
    }
    return JsonRead<PlayerRow>::failure(type_error(value, "struct PlayerRow"));
}

JsonRead<std::vector<PlayerRow>> player_rows_from_json(const json& value) {
    if (!value.is_array()) {
        return JsonRead<std::vector<PlayerRow>>::failure(type_error(value, "a sequence"));
    }
    std::vector<PlayerRow> rows;
    rows.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto row = player_row_from_json(value[i]);
        if (!row.ok()) {
            // Wraps the row's own error, which already names the field, with the row's zero-based
            // index. Rows read so far are dropped, so a caller never gets a partial list.
            return JsonRead<std::vector<PlayerRow>>::failure(
                at_field(fmt::format("[{}]", i), row.error));
        }
        rows.push_back(std::move(*row.value));
    }
    return {std::move(rows), {}};
}

bool player_row_matches(const PlayerRow& row, std::string_view query) {
    if (query.empty()) return true;
    // Joining the fields first lets a query span two neighbours: "skipper iron" matches name
    // "Skipper" with ship "Ironclad". The order of the fields therefore affects what matches.
    std::string haystack = unicode_lower(fmt::format("{} {} {} {} {}", row.name, row.ship_name,
                                                     row.ship_class, row.nation, row.clan_tag));
    haystack += ' ';
    // Appended after lower-casing, since digits have no case. Part of an id is enough: "234" finds
    // account 12345.
    haystack += std::to_string(row.account_id);
    return haystack.find(query) != std::string::npos;
}

bool is_bot_name(std::string_view trimmed_name) {
    // The length test runs first because front() and back() need a non-empty view. It also rejects
    // ":", where both ends are the same character, and "::", which has nothing between the colons.
    return trimmed_name.size() >= 3 && trimmed_name.front() == ':' && trimmed_name.back() == ':';
}

}  // namespace tidebell
