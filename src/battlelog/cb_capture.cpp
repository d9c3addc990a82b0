/*
 * Turns a battle result into a clan battle record and keeps those records in a JSON lines file,
 * once per battle. cb_matchup_record is the way in: cb_matchup_from_result checks the result and
 * builds the matchup, its key is claimed, and only then is the line appended. The clans are
 * ordered by the bytes of their tags, not by ally and enemy, so that the teams, the winner and the
 * key do not depend on which side the result was recorded from. read_recent_cb_matchups returns
 * the last lines written.
 */
#include "battlelog/cb_capture.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "battlelog/json_lines.hpp"
#include "core/calendar_time.hpp"
#include "core/files.hpp"
#include "core/fnv1a.hpp"
#include "core/json_members.hpp"
#include "core/text_util.hpp"

namespace tidebell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool is_bot(const json& player) {
    return bool_member(player, "is_bot");
}

// The first of the keys whose value is a non-empty text.
const std::string* first_text(const json& player, std::initializer_list<const char*> keys) {
    // The order of the keys is their priority. An empty text does not end the search: with
    // "clan_tag" empty and "clan" set to "ABC", the answer is "ABC". The pointer refers into the
    // player object and is valid only while that object is unchanged.
    for (const char* key : keys) {
        auto it = player.find(key);
        if (it != player.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
            return &it->get_ref<const std::string&>();
        }
    }
    return nullptr;
}

// The first of the keys whose value is a number.
const json* first_number(const json& player, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        auto it = player.find(key);
        if (it != player.end() && it->is_number()) return &*it;
    }
    return nullptr;
}

// Converts a JSON number to a signed 64-bit integer, clamping at the limits. The unsigned case
// must come first because is_number_integer is true for unsigned values too.
std::int64_t saturated_i64(const json& number) {
    if (number.is_number_unsigned()) {
        auto value = number.get<std::uint64_t>();
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return value > kMax ? std::numeric_limits<std::int64_t>::max()
                            : static_cast<std::int64_t>(value);
    }
    if (number.is_number_integer()) return number.get<std::int64_t>();
    // Fractions are cut toward zero, so 12.9 gives 12 and -12.9 gives -12.
    double value = std::trunc(number.get<double>());
    if (std::isnan(value)) return 0;
    // The limits are tested before the cast, because casting a double outside the range is
    // undefined. The upper literal rounds to 2^63 as a double, one above the largest integer,
    // hence >=.
    if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Builds one player's roster entry with the same seven keys whatever the input holds. Missing or
// mistyped values become empty text, 0 or false, and a player that is not an object yields an
// entry of defaults only.
json roster_entry(const json& player) {
    json entry = json::object();
    const bool object = player.is_object();
    const std::string* clan =
        object ? first_text(player, {"clan_tag", "clanTag", "clan"}) : nullptr;
    const json* dmg = object ? first_number(player, {"damage", "dmg"}) : nullptr;
    const json* frags = object ? first_number(player, {"frags"}) : nullptr;
    const std::string* name = nullptr;
    if (object) {
        auto it = player.find("name");
        if (it != player.end() && it->is_string()) name = &it->get_ref<const std::string&>();
    }
    const std::string* ship =
        object ? first_text(player, {"ship_name", "shipName", "ship"}) : nullptr;
    const json* ship_id = object ? first_number(player, {"ship_id", "shipId"}) : nullptr;
    bool survived = bool_member(player, "survived");
    entry["clan"] = clan ? *clan : std::string();
    entry["dmg"] = dmg ? dmg->get<double>() : 0.0;
    entry["frags"] = frags ? frags->get<double>() : 0.0;
    entry["name"] = name ? *name : std::string();
    entry["ship"] = ship ? *ship : std::string();
    entry["shipId"] = ship_id ? saturated_i64(*ship_id) : 0;
    entry["survived"] = survived;
    return entry;
}

// Reads exactly 1 to `max_digits` digits.
bool read_number(std::string_view& text, int min_digits, int max_digits, int& out) {
    int digits = 0;
    out = 0;
    // Digits are taken from the front of the view, so the next read continues behind them. Reading
    // stops at max_digits: in "20245" the year takes "2024", and the left-over "5" then fails the
    // check for a blank.
    while (digits < max_digits && !text.empty() && text.front() >= '0' && text.front() <= '9') {
        out = out * 10 + (text.front() - '0');
        text.remove_prefix(1);
        ++digits;
    }
    return digits >= min_digits;
}

bool read_char(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

// "day.month.year hours:minutes:seconds" as a calendar date and time of day.
std::optional<std::tm> parse_replay_time(std::string_view text) {
    std::tm t{};
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    // The reads run left to right and each consumes its part, so their order is the format itself.
    // Days, months and times may have one digit, the year needs four, and nothing may follow the
    // seconds. "5.3.2024 7:05:09" is accepted.
    if (!read_number(text, 1, 2, day) || !read_char(text, '.') || !read_number(text, 1, 2, month) ||
        !read_char(text, '.') || !read_number(text, 4, 4, year) || !read_char(text, ' ') ||
        !read_number(text, 1, 2, hour) || !read_char(text, ':') ||
        !read_number(text, 1, 2, minute) || !read_char(text, ':') ||
        !read_number(text, 1, 2, second) || !text.empty()) {
        return std::nullopt;
    }
    // mktime would quietly turn 31 February into a day in March, so impossible dates are refused
    // here.
    if (!is_valid_calendar_time({year, month, day, hour, minute, second})) return std::nullopt;
    // std::tm counts years from 1900 and months from 0.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

bool same_wall_time(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
           a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The instant a local wall time stands for, with its local form; the earlier instant when the
// clocks were set back over it, none when they skipped it.
std::optional<std::pair<std::time_t, std::tm>> resolve_local(const std::tm& wall) {
    ::tzset();
    std::optional<std::pair<std::time_t, std::tm>> best;
    // Standard time, summer time and the library's own choice are each tried. When the clocks go
    // back, an hour occurs twice; the first two probes then find both instants and the smaller is
    // kept.
    for (int dst : {0, 1, -1}) {
        // mktime rewrites its argument, so each probe starts from a fresh copy.
        std::tm probe = wall;
        probe.tm_isdst = dst;
        std::time_t instant = std::mktime(&probe);
        std::tm local{};
        // An instant counts only if it converts back to the same wall time. That drops a wrong
        // summer time guess, and a time the clocks skipped, such as 02:30 when 02:00 jumps to
        // 03:00, because it comes back as another hour.
        if (!localtime_r(&instant, &local) || !same_wall_time(local, wall)) continue;
        if (!best || instant < best->first) best = std::pair{instant, local};
    }
    return best;
}

std::string rfc3339(const std::tm& local) {
    long offset = local.tm_gmtoff;
    char sign = offset < 0 ? '-' : '+';
    // The sign is split off first, since dividing a negative offset would put a minus into both
    // parts. An offset of -12600 seconds prints as "-03:30".
    long magnitude = offset < 0 ? -offset : offset;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                       sign, magnitude / 3600, magnitude % 3600 / 60);
}

}  // namespace

json cb_matchup_json(const CbMatchup& matchup) {
    json out = json::object();
    out["clanA"] = matchup.clan_a;
    out["clanASurvivors"] = matchup.clan_a_survivors;
    out["clanAWon"] = matchup.clan_a_won;
    out["clanB"] = matchup.clan_b;
    out["clanBSurvivors"] = matchup.clan_b_survivors;
    out["map"] = matchup.map;
    out["playedAt"] = matchup.played_at;
    // Pairs that start with a text make the JSON library build an object here, not an array of
    // arrays.
    out["roster"] = {{"teamA", matchup.team_a}, {"teamB", matchup.team_b}};
    out["sourceKey"] = matchup.source_key;
    return out;
}

fs::path cb_matchups_path() {
    return config_dir() / "cb_matchups.jsonl";
}

// Picks the tag carried by the largest number of non-bot players, so a few players with another
// tag do not change the team's clan. Without any tag the result is empty, which
// cb_matchup_from_result treats as no clan battle.
std::string cb_team_clan_tag(const json& team) {
    if (!team.is_array()) return {};
    std::vector<std::pair<std::string, int>> counts;  // in the order the tags are met
    for (const auto& player : team) {
        if (!player.is_object() || is_bot(player)) continue;
        const std::string* raw = first_text(player, {"clan_tag", "clanTag", "clan"});
        if (!raw) continue;
        std::string_view tag = trim_unicode(*raw);
        // first_text rules out empty text but not text made of blanks, which is empty only after
        // trimming.
        if (tag.empty()) continue;
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& count) { return count.first == tag; });
        if (it == counts.end()) {
            counts.emplace_back(std::string(tag), 1);
        } else {
            ++it->second;
        }
    }
    const std::pair<std::string, int>* best = nullptr;
    for (const auto& count : counts) {
        // The strict comparison gives a tie to the tag met first: ABC, XYZ, XYZ, ABC counts two
        // each and yields "ABC".
        if (!best || count.second > best->second) best = &count;
    }
    return best ? best->first : std::string();
}

std::uint64_t cb_survivor_count(const json& team) {
    if (!team.is_array()) return 0;
    std::uint64_t survivors = 0;
    for (const auto& player : team) {
        // Bots are left out here as in the roster, so the number of survivors refers to the same
        // players.
        if (!player.is_object() || is_bot(player)) continue;
        if (bool_member(player, "survived")) ++survivors;
    }
    return survivors;
}

std::vector<json> cb_roster_entries(const json& team) {
    std::vector<json> entries;
    if (!team.is_array()) return entries;
    for (const auto& player : team) {
        // Only bots are dropped. An element that is not an object stays as an entry of defaults.
        if (player.is_object() && is_bot(player)) continue;
        entries.push_back(roster_entry(player));
    }
    return entries;
}

// Gives the time as RFC 3339 with the local offset when it names a real local instant. Otherwise
// the text is only rearranged, without an offset, or returned as it came.
std::string cb_played_at(std::string_view date_time) {
    if (auto wall = parse_replay_time(date_time)) {
        if (auto resolved = resolve_local(*wall)) return rfc3339(resolved->second);
    }
    std::size_t blank = date_time.find(' ');
    if (blank != std::string_view::npos) {
        std::string_view date = date_time.substr(0, blank);
        std::string_view rest = date_time.substr(blank + 1);
        std::size_t first_dot = date.find('.');
        std::size_t second_dot =
            first_dot == std::string_view::npos ? first_dot : date.find('.', first_dot + 1);
        // Exactly two dots are required; a third one sends the text to the unchanged return.
        if (second_dot != std::string_view::npos &&
            date.find('.', second_dot + 1) == std::string_view::npos) {
            std::string_view day = date.substr(0, first_dot);
            std::string_view month = date.substr(first_dot + 1, second_dot - first_dot - 1);
            std::string_view year = date.substr(second_dot + 1);
            // Only the lengths of day and year are checked, not their digits. "31.02.2024
            // 10:00:00" fails as a date above and becomes "2024-02-31T10:00:00", while a one-digit
            // day leaves the text unchanged.
            if (day.size() == 2 && year.size() == 4) {
                return fmt::format("{}-{}-{}T{}", year, month, day, rest);
            }
        }
    }
    return std::string(date_time);
}

// Hashes the replay's own time text and both tags, so the key does not depend on the computer's
// time zone. The tags must come in byte order: swapping them would give the same battle a second
// key.
std::string cb_source_key(std::string_view date_time, std::string_view smaller_tag,
                          std::string_view greater_tag) {
    std::string source = fmt::format("{}|{}|{}", date_time, smaller_tag, greater_tag);
    return "cb" + fnv1a64_hex(fnv1a64(source));
}

std::optional<CbMatchup> cb_matchup_from_result(const json& result) {
    if (!result.is_object()) return std::nullopt;
    auto mode = result.find("mode");
    std::string mode_text = mode != result.end() && mode->is_string()
                                ? ascii_lower(mode->get_ref<const std::string&>())
                                : std::string();
    // Any mode containing "clan", in whatever ASCII case, qualifies; a missing or non-text mode
    // leaves mode_text empty and fails here.
    if (mode_text.find("clan") == std::string::npos) return std::nullopt;
    auto has_results = result.find("has_results");
    if (has_results == result.end() || !has_results->is_boolean() || !has_results->get<bool>()) {
        return std::nullopt;
    }
    auto allies = result.find("allies");
    auto enemies = result.find("enemies");
    if (allies == result.end() || !allies->is_array() || enemies == result.end() ||
        !enemies->is_array()) {
        return std::nullopt;
    }
    std::string ally_tag = cb_team_clan_tag(*allies);
    std::string enemy_tag = cb_team_clan_tag(*enemies);
    // Both clans must be known and different, since equal tags could not be put in order or told
    // apart as winner and loser.
    if (ally_tag.empty() || enemy_tag.empty() || ally_tag == enemy_tag) return std::nullopt;
    auto date_time = result.find("date_time");
    if (date_time == result.end() || !date_time->is_string() ||
        date_time->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    const std::string& when = date_time->get_ref<const std::string&>();

    // std::string compares by bytes (as unsigned char), a prefix first.
    const bool allies_are_a = ally_tag < enemy_tag;
    // Everything below uses this one choice, so tags, survivors, rosters and winner stay on
    // matching sides. With allies "XYZ", enemies "ABC" and a "Victory", clan A is "ABC", team A is
    // the enemies, and clan_a_won is false.
    const json& team_a = allies_are_a ? *allies : *enemies;
    const json& team_b = allies_are_a ? *enemies : *allies;
    auto outcome = result.find("outcome");
    const bool allies_won = outcome != result.end() && outcome->is_string() &&
                            outcome->get_ref<const std::string&>() == "Victory";

    CbMatchup matchup;
    matchup.clan_a = allies_are_a ? ally_tag : enemy_tag;
    matchup.clan_b = allies_are_a ? enemy_tag : ally_tag;
    // A draw counts as a loss of the allied clan, so as a win of the other.
    matchup.clan_a_won = allies_are_a ? allies_won : !allies_won;
    matchup.clan_a_survivors = cb_survivor_count(team_a);
    matchup.clan_b_survivors = cb_survivor_count(team_b);
    matchup.team_a = cb_roster_entries(team_a);
    matchup.team_b = cb_roster_entries(team_b);
    auto map = result.find("map_name");
    if (map != result.end() && map->is_string()) matchup.map = map->get<std::string>();
    matchup.played_at = cb_played_at(when);
    // The key takes the original time text, not played_at, and the tags already in order, as
    // cb_source_key requires.
    matchup.source_key = cb_source_key(when, matchup.clan_a, matchup.clan_b);
    return matchup;
}

void cb_matchup_record(const json& result) {
    auto matchup = cb_matchup_from_result(result);
    // Results that are no usable clan battle end here without touching the file.
    if (!matchup) return;
    fs::path path = cb_matchups_path();
    // The same replay is read after the battle and again for a report; the key set lets only
    // the first read write.
    if (!claim_json_lines_key(json_lines_file(path), path, "sourceKey", matchup->source_key)) {
        return;
    }
    append_cb_matchup(cb_matchup_json(*matchup));
}

void append_cb_matchup(const json& record) {
    fs::path path = cb_matchups_path();
    JsonLinesFile& file = json_lines_file(path);
    // The lock belongs to the shared entry for this path, so two threads appending through this
    // function write one after the other and their lines do not mix.
    std::lock_guard guard(file.write_lock);
    append_json_line(path, record);
}

std::optional<json> read_recent_cb_matchups(std::size_t limit) {
    JsonLinesRead read = read_json_lines(cb_matchups_path());
    if (!read.readable || read.values.empty()) return std::nullopt;
    // Lines are appended, so the newest are last and the surplus is skipped from the front: 10
    // records with a limit of 3 skip 7 and return the last three, oldest first. A limit of 0 gives
    // an empty array, while an unreadable or empty file gives none.
    std::size_t skip = read.values.size() > limit ? read.values.size() - limit : 0;
    json matchups = json::array();
    for (std::size_t i = skip; i < read.values.size(); ++i)
        matchups.push_back(std::move(read.values[i]));
    return json{{"matchups", std::move(matchups)}};
}

}  // namespace tidebell
