// The report of one finished battle as the window holds it: the answer of `request_battle_intel`
// (a replay read whole: header roster, per-player results, outcome) decoded once into a typed
// record. The History list's demo entry has the same form and decodes the same way.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "players/player_row.hpp"
#include "players/player_stats.hpp"

namespace tidebell::ui {

// One player's values of this battle, beside the roster line. Every value is none when the
// answer left it out or wrote null (a non-finite number).
struct BattleResultValues {
    bool has_battle_result = false;
    bool survived = false;
    std::optional<double> battle_pr;
    bool battle_pr_estimated = false;
    std::optional<double> damage;
    std::optional<double> dmg_main;
    std::optional<double> dmg_secondary;
    std::optional<double> dmg_torpedo;
    std::optional<double> dmg_fire;
    std::optional<double> xp;
    std::optional<double> base_xp;
    std::optional<double> frags;
    std::optional<double> hits;
    std::optional<double> spotting_damage;
    std::optional<double> potential_damage;
    std::optional<double> received_damage;
    std::optional<double> distance;
    std::optional<double> battle_survival;  // seconds alive
    std::optional<double> citadels;
    std::optional<double> fires;
    std::optional<double> floods;
    std::optional<double> crits;
    std::optional<double> torpedo_hits;
    std::optional<double> secondary_hits;
    std::optional<double> planes_killed;
    std::optional<double> spotted;

    friend bool operator==(const BattleResultValues&, const BattleResultValues&) = default;
};

struct ResultRow {
    PlayerRow player;
    BattleResultValues result;
};

// Which answer the report is.
enum class ReplayReportKind : std::uint8_t {
    Loading,  // {"loading": true, ...}: the replay is being read
    NoIntel,  // {"available": true, "intel": false}: nothing read (demo mode, no file)
    Failed,   // {"available": ..., "error": text}: the replay could not be read
    Report,   // the battle's report
};

struct ReplayReport {
    ReplayReportKind kind = ReplayReportKind::NoIntel;
    std::string error;  // Failed: the reader's text
    bool intel = false;
    std::string file;
    std::string map_name;
    std::string mode;
    std::string date_time;
    std::string self_name;
    std::string self_ship;
    bool has_results = false;
    bool stats_pending = false;
    bool patch_hint = false;
    std::vector<ResultRow> allies;
    std::vector<ResultRow> enemies;
    std::string outcome;  // as written ("Victory"), empty when unknown
    std::string outcome_reason;
    bool outcome_inferred = false;
    std::optional<double> ally_damage;
    std::optional<double> enemy_damage;
    std::int64_t mvp_account_id = 0;

    // The report counts as the battle of `entry_file`: it was read ("intel") for that file.
    bool is_for(std::string_view entry_file) const { return intel && file == entry_file; }
};

// The report answer: the loading answer, the answer without a report, a reader's failure or the
// report itself; null (no answer yet) is the record of none. Members are optional; a member of
// another type, a roster row that is not a row or a result value that is not a number is an error
// naming it ("allies: [3]: damage: ...").
JsonRead<ReplayReport> decode_replay_report(const nlohmann::json& answer);

// One report row: the roster line and the battle's values.
JsonRead<ResultRow> decode_report_row(const nlohmann::json& row);

}  // namespace tidebell::ui
