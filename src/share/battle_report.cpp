/*
 * Builds the JSON document that describes one battle from three loosely typed JSON inputs: the
 * battle report, the player ratings and the sign-in status. build_battle_report_payload gates on
 * the report having results, then fills the top-level fields and calls battle_report_team_players
 * once per side, which turns each roster entry into a player object. Reads go through small
 * helpers that treat a missing key and a wrong type alike, so malformed input becomes an empty
 * text, null or a fallback value. The code keeps no state, so calls are independent of each other.
 */
#include "share/battle_report.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/decimal.hpp"
#include "core/text_util.hpp"
#include "core/version.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

constexpr std::int64_t kMaxI64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinI64 = std::numeric_limits<std::int64_t>::min();

// The result points into `object`, so it must not outlive it. A key holding JSON null gives a
// non-null pointer; callers still have to check the type.
const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string text_or_empty(const json& object, std::string_view key) {
    const json* value = member(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// A JSON integer that fits the signed 64-bit range; a number with a fraction part (even .0),
// text or anything else does not read.
std::optional<std::int64_t> exact_whole(const json* value) {
    if (value == nullptr) return std::nullopt;
    // is_number_integer is also true for unsigned values, so those are excluded here and
    // range-checked below; otherwise one above kMaxI64 would wrap to a negative number.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const std::uint64_t n = value->get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(kMaxI64)) return static_cast<std::int64_t>(n);
    }
    return std::nullopt;
}

// Zero and negative numbers become null as well, so an id or tier of 0 is reported as unknown.
json positive_whole_or_null(const json* value) {
    const std::optional<std::int64_t> n = exact_whole(value);
    return n && *n > 0 ? json(*n) : json(nullptr);
}

// More lenient than exact_whole: fractions are rounded and oversized values clamped by
// whole_number_of, so 1234.5 gives 1235. Zero and negative numbers are kept.
json whole_or_null(const json* value) {
    if (value == nullptr) return nullptr;
    const std::optional<std::int64_t> n = whole_number_of(*value);
    return n ? json(*n) : json(nullptr);
}

// The first candidate that is a JSON number, as a floating-point number (written with a
// fraction part), or null.
json first_rating(std::initializer_list<const json*> candidates) {
    for (const json* candidate : candidates)
        if (candidate != nullptr && candidate->is_number()) return json(candidate->get<double>());
    return nullptr;
}

json player_object(const json& entry, const json& ratings) {
    // The statistics: the entry's own "stats" object, else the ratings' "by_name" under the name.
    const json* stats = member(entry, "stats");
    // A "stats" value of another type counts as absent, so the lookup by name still runs. An empty
    // object counts as present and prevents it.
    if (stats != nullptr && !stats->is_object()) stats = nullptr;
    if (stats == nullptr) {
        const json* by_name = member(ratings, "by_name");
        const json* name = member(entry, "name");
        if (by_name != nullptr && name != nullptr && name->is_string())
            stats = member(*by_name, name->get_ref<const std::string&>());
    }
    const auto stat = [stats](std::string_view key) {
        return stats != nullptr ? member(*stats, key) : nullptr;
    };
    // Returns a pointer so that callers can tell a missing flag from false: "survived" stays null
    // when unknown, while "isSelf" falls back to false.
    const auto flag = [&entry](std::string_view key) -> const json* {
        const json* value = member(entry, key);
        return value != nullptr && value->is_boolean() ? value : nullptr;
    };

    const json* test_ship = flag("ship_is_test");
    const bool under_test = test_ship != nullptr && test_ship->get<bool>();
    const std::string ship_class = text_or_empty(entry, "ship_class");
    const json* is_self = flag("is_self");
    const json* survived = flag("survived");

    json player = json::object();
    player["clan"] = text_or_empty(entry, "clan_tag");
    player["isSelf"] = is_self != nullptr && is_self->get<bool>();
    player["name"] = text_or_empty(entry, "name");
    player["shipClass"] = ship_class.empty() ? json(nullptr) : json(ship_class);
    player["shipId"] = positive_whole_or_null(member(entry, "ship_id"));
    player["shipName"] = text_or_empty(entry, "ship_name");
    player["survived"] = survived != nullptr ? *survived : json(nullptr);
    player["tier"] = positive_whole_or_null(member(entry, "tier"));
    if (under_test) {
        // A ship under test: its results and ratings are under non-disclosure.
        for (const char* key : {"baseXp", "damage", "frags", "pr", "wr"})
            player[key] = nullptr;
    } else {
        player["baseXp"] = whole_or_null(member(entry, "xp"));
        player["damage"] = whole_or_null(member(entry, "damage"));
        player["frags"] = whole_or_null(member(entry, "frags"));
        // The rating of this battle comes first, then the two from the statistics; a candidate
        // that is missing or not a number is passed over.
        player["pr"] = first_rating({member(entry, "battle_pr"), stat("pr"), stat("account_pr")});
        player["wr"] = first_rating({stat("ship_wr"), stat("account_wr")});
    }
    return player;
}

// Splits at every occurrence of the separator.
std::vector<std::string_view> split(std::string_view text, char separator) {
    // The pieces are views into `text`. Empty pieces are kept, so "1..2" split at '.' gives three
    // and an empty text gives one; played_at_from relies on this when it counts the parts.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) return pieces;
        // After a trailing separator `start` equals the text's length, where substr is still valid
        // and yields the final empty piece.
        start = at + 1;
    }
}

// Both bounds are inclusive. Blanks around the number are accepted; text that does not parse gives
// none, just like a number out of range.
std::optional<std::uint64_t> in_range(std::string_view text, std::uint64_t low,
                                      std::uint64_t high) {
    const std::optional<std::uint64_t> n = parse_decimal_u64(trim_unicode(text));
    if (!n || *n < low || *n > high) return std::nullopt;
    return n;
}

}  // namespace

// Halves round away from zero (2.5 gives 3, -2.5 gives -3), and values beyond the signed 64-bit
// range, infinities included, are clamped to its ends. Anything but a number gives none.
std::optional<std::int64_t> whole_number_of(const json& value) {
    if (value.is_number_unsigned()) {
        const std::uint64_t n = value.get<std::uint64_t>();
        return n > static_cast<std::uint64_t>(kMaxI64) ? kMaxI64 : static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (!value.is_number_float()) return std::nullopt;
    const double rounded = std::round(value.get<double>());
    // NaN has to leave here: both comparisons below would be false for it, and casting it to an
    // integer is undefined.
    if (std::isnan(rounded)) return std::nullopt;
    // 2^63 is exact as a double while kMaxI64 is not, hence the >=. The lower test is strict
    // because -2^63 itself fits.
    if (rounded >= 0x1p63) return kMaxI64;
    if (rounded < -0x1p63) return kMinI64;
    return static_cast<std::int64_t>(rounded);
}

// Turns day.month.year and a time into ISO order without a time zone: "05.03.2024 18:07" gives
// "2024-03-05T18:07:00". Text that does not fit the pattern is returned trimmed but otherwise as
// it came.
std::string played_at_from(std::string_view date_time) {
    const std::string_view t = trim_unicode(date_time);
    const auto unchanged = [t] { return std::string(t); };
    const std::size_t blank = t.find(' ');
    if (blank == std::string_view::npos) return unchanged();

    const std::vector<std::string_view> date = split(t.substr(0, blank), '.');
    const std::vector<std::string_view> time = split(trim_unicode(t.substr(blank + 1)), ':');
    if (date.size() != 3 || time.size() < 2 || time.size() > 3) return unchanged();
    const auto day = in_range(date[0], 1, 31);
    const auto month = in_range(date[1], 1, 12);
    const std::optional<std::int64_t> year = parse_decimal_i64(trim_unicode(date[2]));
    const auto hours = in_range(time[0], 0, 23);
    const auto minutes = in_range(time[1], 0, 59);
    // Missing seconds count as 0, whereas seconds that are present but unreadable reject the whole
    // text. The bound of 60 admits a leap second.
    const auto seconds =
        time.size() == 3 ? in_range(time[2], 0, 60) : std::optional<std::uint64_t>(0);
    if (!day || !month || !year || *year < 1970 || *year > 9999 || !hours || !minutes || !seconds)
        return unchanged();
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", *year, *month, *day, *hours, *minutes,
                       *seconds);
}

// Keeps the roster's order and stops at kMaxReportPlayers. A missing roster, or one that is not an
// array, still yields the side with an empty player list.
json battle_report_team_players(const json& report, const json& ratings, std::string_view side,
                                std::string_view roster_key) {
    json players = json::array();
    const json* roster = member(report, roster_key);
    if (roster != nullptr && roster->is_array())
        for (std::size_t i = 0; i < roster->size() && i < kMaxReportPlayers; ++i)
            players.push_back(player_object((*roster)[i], ratings));
    return json{{"players", std::move(players)}, {"side", side}};
}

// Gives none unless "has_results" is the JSON boolean true. Other gaps in the input do not stop
// the document from being built.
std::optional<json> build_battle_report_payload(const json& report, const json& ratings,
                                                const json& auth_status) {
    const json* has_results = member(report, "has_results");
    if (has_results == nullptr || !has_results->is_boolean() || !has_results->get<bool>())
        return std::nullopt;

    std::string outcome = ascii_lower(text_or_empty(report, "outcome"));
    if (outcome != "victory" && outcome != "defeat" && outcome != "draw") outcome = "unknown";
    const std::optional<std::int64_t> duration = exact_whole(member(report, "duration"));
    // Copied into a string because trim_unicode returns a view of a temporary that ends with this
    // statement.
    const std::string nickname(trim_unicode(text_or_empty(auth_status, "nickname")));
    const std::optional<std::int64_t> account_id = exact_whole(member(auth_status, "account_id"));

    json document = json::object();
    document["schemaVersion"] = 1;
    document["playedAt"] = played_at_from(text_or_empty(report, "date_time"));
    document["map"] = text_or_empty(report, "map_name");
    document["mode"] = text_or_empty(report, "mode");
    document["outcome"] = outcome;
    document["durationSec"] = duration && *duration > 0 ? json(*duration) : json(nullptr);
    document["teams"] =
        json::array({battle_report_team_players(report, ratings, "ally", "allies"),
                     battle_report_team_players(report, ratings, "enemy", "enemies")});
    // Without a usable sign-in status both fields are null, but the "uploader" object itself is
    // still written.
    document["uploader"] = {
        {"accountId", account_id && *account_id > 0 ? json(*account_id) : json(nullptr)},
        {"nickname", nickname.empty() ? json(nullptr) : json(nickname)}};
    document["agentVersion"] = kVersion;
    return document;
}

}  // namespace tidebell
