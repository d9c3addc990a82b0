/*
 * Turns the newest replays of one account into matchmaking statistics. matchmaking_from_replays
 * lists the folder, sorts it newest first, decodes files until enough have a recorded outcome, and
 * reduces each to a small ReplayMatch. It then writes the outcomes into the match log, and only
 * after that takes the log's summary as the skill variance. matchmaking_from_matches does the
 * arithmetic on the collected matches without touching a file.
 */
#include "monitor/replay_matchmaking.hpp"

#include <algorithm>
#include <map>

#include "battlelog/match_log.hpp"
#include "core/decimal.hpp"
#include "core/json_members.hpp"
#include "core/lenient_json.hpp"
#include "monitor/replay_reports.hpp"
#include "replay/replay_file.hpp"

namespace tidebell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The positions here are the indexes of the ships and enemy_ships arrays and of kOpponentOrder, so
// a change of order has to be made in all of them.
constexpr std::array<const char*, 5> kClasses = {"CV", "SS", "DD", "CA", "BB"};
// The opponent-class list's order.
constexpr std::array<int, 5> kOpponentOrder = {2, 3, 4, 0, 1};

// Counts battles and wins. The rate is none for zero battles, which avoids the division and keeps
// "no data" apart from 0 percent; one win in four battles gives 25.0.
struct Tally {
    std::int64_t battles = 0;
    std::int64_t wins = 0;
    void add(bool won) {
        ++battles;
        if (won) ++wins;
    }
    std::optional<double> rate() const {
        if (battles == 0) return std::nullopt;
        return one_decimal(static_cast<double>(wins) * 100.0 / static_cast<double>(battles));
    }
};

int class_index(const std::string& ship_class) {
    // CL ships are counted together with CA. Any other code missing from the table gives -1, which
    // the caller must not use as an index.
    const std::string code = ship_class == "CL" ? "CA" : ship_class;
    for (std::size_t i = 0; i < kClasses.size(); ++i) {
        if (code == kClasses[i]) return static_cast<int>(i);
    }
    return -1;
}

// "dd.mm.yyyy hh:mm:ss" → hh.
std::optional<int> header_hour(const std::string& date_time) {
    const std::size_t blank = date_time.find(' ');
    // The length check makes sure two characters follow the blank: with the blank at index 10, the
    // hour is read from 11 and 12, so the text needs at least 13 characters.
    if (blank == std::string::npos || date_time.size() < blank + 3) return std::nullopt;
    auto hour = parse_decimal_i64(date_time.substr(blank + 1, 2));
    if (!hour || *hour < 0 || *hour > 23) return std::nullopt;
    return static_cast<int>(*hour);
}

}  // namespace

std::optional<MatchmakingAnalysis> matchmaking_from_matches(const std::vector<ReplayMatch>& matches,
                                                            std::int64_t account_id,
                                                            const std::string& region,
                                                            json skill_variance) {
    // This also guards the divisions by the number of matches below.
    if (matches.empty()) return std::nullopt;
    MatchmakingAnalysis analysis;
    analysis.accountId = account_id;
    analysis.region = region;
    analysis.totalBattles = analysis.sampleBattles = static_cast<std::int64_t>(matches.size());

    const struct {
        const char* label;
        int first, last;
    } kDayParts[] = {
        {"Night", 0, 5}, {"Morning", 6, 11}, {"Afternoon", 12, 17}, {"Evening", 18, 23}};
    // The ranges include both ends and together cover 0 to 23, so a valid hour falls into exactly
    // one part.
    for (const auto& part : kDayParts) {
        Tally tally;
        for (const ReplayMatch& match : matches) {
            if (match.hour >= part.first && match.hour <= part.last) tally.add(match.won);
        }
        analysis.timeOfDay.push_back(
            {part.label, part.first, part.last, tally.rate(), tally.battles});
    }

    for (int index : kOpponentOrder) {
        Tally tally;
        for (const ReplayMatch& match : matches) {
            // A battle counts once for a class however many of its ships were met. One battle can
            // count for several classes, so the percentages may add up to more than 100.
            if (match.enemy_ships[index] > 0) tally.add(match.won);
        }
        analysis.opponentShipClasses.push_back(
            {kClasses[index],
             one_decimal(static_cast<double>(tally.battles) * 100.0 /
                         static_cast<double>(matches.size())),
             tally.battles, tally.rate()});
    }

    json distribution = json::array();
    for (std::size_t index = 0; index < kClasses.size(); ++index) {
        // Battles keyed by how many ships of this class took part, zero included, so the buckets
        // of a class add up to all battles. Counts of 1, 2, 2 and 3 give an average of 2.0 and
        // buckets of 25, 50 and 25 percent. The map hands them out in ascending order.
        std::map<int, Tally> by_count;
        double ships = 0.0;
        for (const ReplayMatch& match : matches) {
            by_count[match.ships[index]].add(match.won);
            ships += match.ships[index];
        }
        json buckets = json::array();
        // A bucket exists only because a battle was added to it, so its rate can be dereferenced.
        for (const auto& [n, tally] : by_count) {
            buckets.push_back({{"n", n},
                               {"battles", tally.battles},
                               {"pct", one_decimal(static_cast<double>(tally.battles) * 100.0 /
                                                   static_cast<double>(matches.size()))},
                               {"winRate", *tally.rate()}});
        }
        distribution.push_back({{"class", kClasses[index]},
                                {"avg", one_decimal(ships / static_cast<double>(matches.size()))},
                                {"buckets", std::move(buckets)}});
    }
    analysis.classDistribution = std::move(distribution);
    analysis.skillVariance = std::move(skill_variance);
    return analysis;
}

std::optional<MatchmakingAnalysis> matchmaking_from_replays(const BattleReader& reader,
                                                            std::int64_t account_id,
                                                            const std::string& region) {
    // Without replays there is nothing to read: the ship database (and its download) is not
    // needed.
    if (replay_folder_of(reader).empty() || account_id <= 0) return std::nullopt;
    ShipDb ships = ship_db_shared();
    load_ship_db(ships);
    return matchmaking_from_replays(reader, account_id, region, ships);
}

std::optional<MatchmakingAnalysis> matchmaking_from_replays(const BattleReader& reader,
                                                            std::int64_t account_id,
                                                            const std::string& region,
                                                            const ShipDb& ships) {
    const fs::path folder = replay_folder_of(reader);
    if (folder.empty() || account_id <= 0) return std::nullopt;
    struct Listed {
        fs::path path;
        fs::file_time_type modified;
    };
    std::vector<Listed> listed;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code entry_error;
        if (!is_plain_replay_name(it->path().filename().string()) ||
            !it->is_regular_file(entry_error))
            continue;
        const fs::file_time_type modified = it->last_write_time(entry_error);
        if (!entry_error) listed.push_back({it->path(), modified});
    }
    // A listing that broke off gives no analysis rather than one from part of the folder.
    if (error) return std::nullopt;
    // Newest first matters because the limit below cuts off the rest; the path settles equal
    // times.
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.path < b.path;
    });

    std::vector<ReplayMatch> matches;
    std::map<std::string, bool> won_by_key;
    for (const Listed& file : listed) {
        // The limit counts accepted matches, so files skipped below do not use it up.
        if (matches.size() >= kMatchmakingReplayLimit) break;
        ReplayHeaderRead header = read_replay_header_file(file.path);
        // The header already names the account, so replays of other accounts are dropped before
        // the costlier full decode.
        if (!header.header || header.header->account_id != account_id) continue;
        const json report = read_replay_battle_file(file.path, {ships, std::nullopt});
        const std::optional<std::string> result = report_player_result(report);
        // Replays whose outcome is missing or was only inferred are left out.
        if (!result) continue;
        ReplayMatch match;
        match.won = *result == "victory";
        const std::string date_time = text_member(header.header->arena, "dateTime");
        match.hour = header_hour(date_time).value_or(0);
        // The log takes won or lost, so a draw is not passed on. In the statistics it still counts
        // as a battle without a win.
        if (*result != "draw") won_by_key[date_time] = match.won;
        for (const char* side : {"allies", "enemies"}) {
            for (const json& row : report.value(side, json::array())) {
                const int index = class_index(text_member(row, "ship_class"));
                if (index < 0) continue;
                ++match.ships[index];
                // The string_view makes this a comparison of text; two plain char pointers would
                // compare addresses.
                if (side == std::string_view("enemies")) ++match.enemy_ships[index];
            }
        }
        matches.push_back(match);
    }
    if (matches.empty()) return std::nullopt;
    // This must run before match_log_summary() below, so that the summary sees the new outcomes.
    fill_match_log_outcomes(won_by_key);
    return matchmaking_from_matches(matches, account_id, region, match_log_summary());
}

}  // namespace tidebell
