// The player's personal bests ("records.json" in the settings folder): damage, base
// experience and frags of a single battle, kept across runs, raised from finished replays.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tidebell {

struct RecordEntry {
    double value = 0.0;
    std::string ship;
    std::string date;  // the battle's date and time as the replay gives it
    std::string file;  // the replay file's name
};

struct PersonalRecords {
    std::optional<RecordEntry> damage;
    std::optional<RecordEntry> base_xp;
    std::optional<RecordEntry> frags;
    // Replay file names already counted, oldest first, so that a replay read twice counts once.
    std::vector<std::string> seen_files;
};

// A new personal best, shown as a toast with a "Share battle" action for its replay.
struct RecordNotice {
    std::string text;
    std::string replay_file;
};

// The user's own results of one finished battle.
struct BattleRecordResults {
    std::string file;
    std::string date;
    std::string ship;
    std::optional<double> damage;
    std::optional<double> base_xp;
    std::optional<double> frags;
};

// How many replay names "seen_files" keeps; older names drop out first. An old replay read again
// after its name dropped out can only tie its own record, which is no new best.
inline constexpr std::size_t kMaxSeenFiles = 5000;

nlohmann::json personal_records_to_json(const PersonalRecords& records);

// Reads the file's JSON form; entries that are missing or malformed are left empty.
PersonalRecords personal_records_from_json(const nlohmann::json& value);

// The settings folder joined with "records.json".
std::filesystem::path records_path();

struct RecordsLoad {
    PersonalRecords records;
    std::string error;     // non-empty when the file exists but could not be used
    bool corrupt = false;  // the file was read but holds no records object
};

// Reads the records file; a missing file gives empty records.
RecordsLoad load_personal_records(const std::filesystem::path& path);

// Writes the records file through the replace-by-rename writer; a failure is logged with the
// context "records.save" and its text returned.
std::string save_personal_records(const PersonalRecords& records,
                                  const std::filesystem::path& path);

// The user's results in a finished battle's report object (the row marked "is_self", else the
// row named like "self_name"), or none when the report holds no results for the user.
std::optional<BattleRecordResults> record_results_from_report(const nlohmann::json& report);

struct RecordsUpdate {
    bool counted = false;                // the battle was new and the records changed
    std::optional<RecordNotice> notice;  // set when an earlier best was beaten
};

// Counts one battle: nothing when its replay has no name or was counted before; otherwise notes
// the replay and raises every record the battle beats (values above 0 only). The first record of
// a kind is kept without a notice, since it beats nothing.
RecordsUpdate apply_battle_to_records(PersonalRecords& records, const BattleRecordResults& results);

// Loads the file, counts the battle of `report`, saves when anything changed and queues the
// notice. A records file that cannot be parsed is kept beside as "records.json.bad" and the
// records start afresh. Safe to call from any thread.
void record_battle_results(const nlohmann::json& report);

// The oldest queued notice, or none.
std::optional<RecordNotice> pop_record_notice();

}  // namespace tidebell
