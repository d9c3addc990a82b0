// The match log "match_log.jsonl": the program's own record of the battles it watched (both
// teams' ship classes and ratings, later the outcome), one line per battle, and what is read
// from it: the rating-difference samples of the win-chance calibration and the win rates by
// the spread of the allied team's ratings.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidebell {

// One line of the log; its JSON form lists the keys in this (byte) order.
struct MatchLogEntry {
    std::vector<std::string> ally_cls;  // ship class of each allied human player that has one
    std::vector<double> ally_pr;        // PR of each allied human player whose statistics hold one
    std::vector<std::string> enemy_cls;
    std::vector<double> enemy_pr;
    std::string key;  // the battle's "date_time" text, which names it in the log
    std::string mode;
    std::optional<bool> outcome;  // none until the replay tells: true won, false lost
    std::string region;
};

nlohmann::json match_log_entry_json(const MatchLogEntry& entry);

// The settings folder joined with "match_log.jsonl".
std::filesystem::path match_log_path();

// Every line of the log that parses, in file order; empty when the file is missing or unreadable.
std::vector<nlohmann::json> read_match_log();

// --- Writing -----------------------------------------------------------------------------------

struct TeamLists {
    std::vector<std::string> classes;
    std::vector<double> prs;
};

// The class texts and PR values of the human players under `team_key` ("allies" or "enemies")
// of a battle status. A player's PR is its statistics' "account_pr", else their "pr".
TeamLists collect_team_lists(const nlohmann::json& status, std::string_view team_key);

// Logs the battle of a polled battle status once: the first poll of an active, fully loaded
// battle with human enemies appends its line (outcome null); every later poll of the same battle,
// in this run or after a restart, appends nothing. Safe from any thread.
void match_log_entry_from_battle(const nlohmann::json& status);

// Sets the outcome of each entry whose outcome is still unknown and whose key is in `won_by_key`
// (key → true won, false lost). An outcome already set never changes. When anything changed the
// file is rewritten whole through a temporary file, dropping lines that do not parse; appends of
// other threads wait for the rewrite, so none is lost.
void fill_match_log_outcomes(const std::map<std::string, bool>& won_by_key);

// --- Reading -----------------------------------------------------------------------------------

// The numeric elements of a JSON array, in order; every other element is left out. Not an array:
// nothing.
std::vector<double> json_numbers(const nlohmann::json& array);

// A decided battle for the win-chance calibration: mean allied PR minus mean enemy PR.
struct PrSample {
    double difference = 0.0;
    bool won = false;
};

// One sample per decided entry with at least 4 PR values on each side, in file order.
std::vector<PrSample> pr_samples_from_log(const std::vector<nlohmann::json>& log);
std::vector<PrSample> match_log_pr_samples();

// The spread of a team's ratings: population standard deviation below 250, below 450, or above.
enum class SkillSpread { Even, Mixed, Polarised };

// The spread of at least 4 PR values; none for fewer.
std::optional<SkillSpread> skill_spread(const std::vector<double>& prs);

// The three buckets "Even", "Mixed", "Polarised" in this order, each {"battles", "label",
// "winRate"}: the entries with at least 4 allied PR values, by their spread, and the win rate in
// percent with one decimal of those decided (null when none is).
nlohmann::json summary_from_log(const std::vector<nlohmann::json>& log);
nlohmann::json match_log_summary();

}  // namespace tidebell
