/*
 * Keeps the best damage, base XP and frags of the user's battles in a JSON file and queues a
 * notice when one is beaten. A finished battle report goes through record_battle_results: the
 * user's row is extracted, the file is loaded, compared, saved and the notice queued, all under a
 * process-wide mutex and a lock between running copies. The names of counted replays are stored
 * beside the records, so reading a replay again does not count it twice. Notices wait in memory
 * until pop_record_notice takes them.
 */
#include "players/records.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "core/crash_log.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/json_members.hpp"

namespace tidebell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A file above this size is treated as damaged and moved aside, not merely skipped.
constexpr std::uintmax_t kMaxRecordsFileBytes = 8 * 1024 * 1024;

// One read-update-save cycle at a time, whichever thread reads a finished replay.
std::mutex& records_file_lock() {
    static std::mutex lock;
    return lock;
}

// The queue has a lock of its own, so taking a notice never waits for the file work done under the
// records lock.
struct NoticeQueue {
    std::mutex lock;
    std::deque<RecordNotice> notices;
};

NoticeQueue& notice_queue() {
    static NoticeQueue queue;
    return queue;
}

// An absent record is written as null, which entry_from_json reads back as absent.
json entry_to_json(const std::optional<RecordEntry>& entry) {
    if (!entry) return json(nullptr);
    return json{{"value", entry->value},
                {"ship", entry->ship},
                {"date", entry->date},
                {"file", entry->file}};
}

std::optional<RecordEntry> entry_from_json(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return std::nullopt;
    auto value = finite_member(*it, "value");
    // Without a usable number the entry is dropped whole, and the next battle with a positive
    // value sets that record anew.
    if (!value) return std::nullopt;
    return RecordEntry{*value, text_member(*it, "ship"), text_member(*it, "date"),
                       text_member(*it, "file")};
}

// "184230" as "184,230": whole numbers, grouped by thousands. Formatted from the double itself,
// so a value beyond any integer type (a damaged replay) still prints instead of overflowing.
std::string grouped(double value) {
    double whole = std::round(value);  // halves away from zero
    // The sign is taken off before grouping, so it does not count as a digit, and is put back at
    // the end.
    std::string digits = fmt::format("{:.0f}", std::fabs(whole));
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: "1234567" gets one at index 1 (six left) and at index 4 (three left), giving
        // "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return whole < 0 ? "-" + out : out;
}

// The user's row among the report's allies and enemies.
const json* own_row(const json& report) {
    std::string self_name = text_member(report, "self_name");
    const json* by_name = nullptr;
    for (const char* side : {"allies", "enemies"}) {
        auto rows = report.find(side);
        if (rows == report.end() || !rows->is_array()) continue;
        for (const auto& row : *rows) {
            if (!row.is_object()) continue;
            // A row marked as the user's wins at once, even over an earlier match by name. That is
            // why a name match is only remembered and the search goes on through both sides.
            if (bool_member(row, "is_self")) return &row;
            if (!by_name && !self_name.empty() && text_member(row, "name") == self_name) {
                by_name = &row;
            }
        }
    }
    return by_name;
}

}  // namespace

json personal_records_to_json(const PersonalRecords& records) {
    json out = json::object();
    out["damage"] = entry_to_json(records.damage);
    out["base_xp"] = entry_to_json(records.base_xp);
    out["frags"] = entry_to_json(records.frags);
    out["seen_files"] = records.seen_files;
    return out;
}

// Reads leniently: a member that is missing or of the wrong type is left out and the rest is kept,
// so one bad entry does not cost the other records.
PersonalRecords personal_records_from_json(const json& value) {
    PersonalRecords records;
    records.damage = entry_from_json(value, "damage");
    records.base_xp = entry_from_json(value, "base_xp");
    records.frags = entry_from_json(value, "frags");
    if (value.is_object()) {
        auto seen = value.find("seen_files");
        if (seen != value.end() && seen->is_array()) {
            for (const auto& name : *seen) {
                if (name.is_string()) records.seen_files.push_back(name.get<std::string>());
            }
        }
    }
    if (records.seen_files.size() > kMaxSeenFiles) {
        // Names are appended as battles are counted, so the oldest stand in front. With three
        // names over the limit, the first three go.
        records.seen_files.erase(records.seen_files.begin(),
                                 records.seen_files.end() - static_cast<long>(kMaxSeenFiles));
    }
    return records;
}

fs::path records_path() {
    return config_dir() / "records.json";
}

// The result tells three cases apart: no error (read, or no file yet), an error alone (the file
// could not be read), and an error with corrupt set (the content is unusable). The caller moves a
// file aside only in the last case.
RecordsLoad load_personal_records(const fs::path& path) {
    RecordsLoad load;
    // With every replay name ever kept the file stays far below the cap; anything larger is
    // not ours, and is not read into memory.
    FileRead read = read_file_capped(path, kMaxRecordsFileBytes);
    switch (read.state) {
        case FileReadState::Missing:
            return load;
        case FileReadState::Unreadable:
            load.error = fmt::format("{}: {}", path.string(), read.problem);
            return load;
        case FileReadState::TooLarge:
            load.error = fmt::format("{}: {}", path.string(), read.problem);
            load.corrupt = true;
            return load;
        case FileReadState::Read:
            break;
    }
    JsonParse parsed = parse_json_guarded(read.bytes);
    // Valid JSON of another kind, such as an array, counts as corrupt too.
    if (!parsed || !parsed.value->is_object()) {
        load.error = fmt::format("{}: not a records object", path.string());
        load.corrupt = true;
        return load;
    }
    load.records = personal_records_from_json(*parsed.value);
    return load;
}

std::string save_personal_records(const PersonalRecords& records, const fs::path& path) {
    // Ship names and replay names come from outside: bytes that are not valid text are written
    // as U+FFFD rather than failing the whole save.
    std::string error = write_file_atomic(path, indented_json(personal_records_to_json(records)));
    if (!error.empty()) log_error("records.save", error);
    return error;
}

std::optional<BattleRecordResults> record_results_from_report(const json& report) {
    if (!report.is_object()) return std::nullopt;
    const json* row = own_row(report);
    if (!row) return std::nullopt;
    BattleRecordResults results;
    results.damage = finite_member(*row, "damage");
    results.base_xp = finite_member(*row, "base_xp");
    // The "xp" member stands in only when the row has no usable base_xp.
    if (!results.base_xp) results.base_xp = finite_member(*row, "xp");
    results.frags = finite_member(*row, "frags");
    // A row needs either the result flag or a damage value. A flagged row without damage still
    // passes, and its damage record is then left alone.
    if (!bool_member(*row, "has_battle_result") && !results.damage) return std::nullopt;
    results.file = text_member(report, "file");
    results.date = text_member(report, "date_time");
    results.ship = text_member(*row, "ship_name");
    if (results.ship.empty()) results.ship = text_member(report, "self_ship");
    return results;
}

RecordsUpdate apply_battle_to_records(PersonalRecords& records,
                                      const BattleRecordResults& results) {
    RecordsUpdate update;
    // Only the file name identifies a battle, so the same replay read from another folder is
    // recognised as already counted.
    std::string file = fs::path(results.file).filename().string();
    // A battle without a file name could not be recognised the next time, so it is not counted.
    if (file.empty()) return update;
    auto& seen = records.seen_files;
    if (std::find(seen.begin(), seen.end(), file) != seen.end()) return update;

    // The name is noted before the comparison, so a battle that beats nothing is still counted and
    // saved.
    seen.push_back(file);
    // A name dropped here is forgotten: if that replay were read again, it would count as new.
    if (seen.size() > kMaxSeenFiles) seen.erase(seen.begin());
    update.counted = true;

    std::vector<std::string> beaten;
    auto consider = [&](std::optional<RecordEntry>& best, const std::optional<double>& value,
                        const char* label) {
        if (!value || !std::isfinite(*value) || *value <= 0.0) return;
        // A tie keeps the earlier battle as the holder of the record.
        if (best && *value <= best->value) return;
        // The first value ever stored is no beaten record and gives no notice, so this test must
        // come before the assignment. With a best of 100,000, a battle of 184,230 adds "184,230
        // damage".
        if (best) beaten.push_back(fmt::format("{} {}", grouped(*value), label));
        best = RecordEntry{*value, results.ship, results.date, file};
    };
    consider(records.damage, results.damage, "damage");
    consider(records.base_xp, results.base_xp, "base XP");
    consider(records.frags, results.frags, "frags");

    // All records beaten in one battle share a single notice, for example "184,230 damage, 5
    // frags".
    if (!beaten.empty()) {
        std::string list = fmt::format("{}", fmt::join(beaten, ", "));
        std::string text = results.ship.empty()
                               ? fmt::format("New personal best: {}", list)
                               : fmt::format("New personal best in {}: {}", results.ship, list);
        update.notice = RecordNotice{std::move(text), file};
    }
    return update;
}

void record_battle_results(const json& report) {
    auto results = record_results_from_report(report);
    if (!results) return;

    // Held until the function returns, so two threads cannot load the same state and overwrite
    // each other's battle.
    std::lock_guard hold(records_file_lock());
    fs::path path = records_path();
    // Another running copy counting the same or another battle reads and saves in turn.
    FileLock other_copies(path, FileLock::Mode::Exclusive);
    if (!other_copies.held()) {
        log_error("records.save", "battle not counted: " + other_copies.error());
        return;
    }
    // Loaded afresh for each battle, and only once both locks are held, so battles saved by
    // another copy are included.
    RecordsLoad load = load_personal_records(path);
    if (!load.error.empty()) {
        if (!load.corrupt) {
            // The file is there but could not be read: writing now would replace records we
            // could not see, so this battle is left uncounted.
            log_error("records.load", load.error);
            return;
        }
        // Each damaged file gets a name of its own, so an earlier one kept aside is not lost.
        std::optional<fs::path> kept = free_aside_name(path);
        if (!kept) {
            log_error("records.load",
                      fmt::format("{}; could not keep it aside: no free name", load.error));
            return;
        }
        std::error_code ec;
        // The rename must succeed before anything is saved, or the save would overwrite the
        // damaged file. The loaded records are empty in this case, so counting starts from
        // nothing.
        fs::rename(path, *kept, ec);
        if (ec) {
            log_error("records.load",
                      fmt::format("{}; could not keep it aside: {}", load.error, ec.message()));
            return;
        }
        log_error("records.load",
                  fmt::format("{}; kept as {} and started afresh", load.error, kept->string()));
    }

    RecordsUpdate update = apply_battle_to_records(load.records, *results);
    // A battle already seen leaves the file untouched.
    if (!update.counted) return;
    // A failed save is logged inside; the best was still set in this battle, so it is shown.
    save_personal_records(load.records, path);
    if (update.notice) {
        auto& queue = notice_queue();
        // This lock is taken while the records lock is held. The reader of the queue takes only
        // this one, so the two cannot block each other for good.
        std::lock_guard hold_queue(queue.lock);
        queue.notices.push_back(std::move(*update.notice));
    }
}

// Gives one notice per call, oldest first, and none at once when the queue is empty.
std::optional<RecordNotice> pop_record_notice() {
    auto& queue = notice_queue();
    std::lock_guard hold(queue.lock);
    if (queue.notices.empty()) return std::nullopt;
    // Moved out before pop_front, which destroys the element.
    RecordNotice notice = std::move(queue.notices.front());
    queue.notices.pop_front();
    return notice;
}

}  // namespace tidebell
