/*
 * Keeps a list of ended battles and turns an entry into a decoded report once its replay has
 * settled. note_ended_battle appends to the list; check_finished_replays, run once per tick, looks
 * an entry up in the header index, remembers the file's size and time in the entry between calls,
 * and erases the entry when it is reported or its deadline passes. The index is searched under its
 * lock, but files are read after the lock is released. A decoded report goes to the personal
 * records and the clan-battle log before it is returned.
 */
#include "monitor/finished_replay.hpp"

#include "battlelog/cb_capture.hpp"
#include "core/crash_log.hpp"
#include "core/json_members.hpp"
#include "players/records.hpp"

namespace tidebell {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

void note_ended_battle(FinishedReplayWatch& watch, std::string date_time, Clock::time_point now,
                       fs::file_time_type began) {
    for (const PendingBattle& battle : watch.pending) {
        // A repeat of the same battle keeps the first entry, so its deadline and hold count do not
        // restart.
        if (battle.date_time == date_time) return;
    }
    PendingBattle battle;
    battle.date_time = std::move(date_time);
    battle.first_seen = now;
    battle.began = began;
    watch.pending.push_back(std::move(battle));
}

namespace {

// The replay whose header names the battle's time; after the deadline, the newest one written
// since the battle began.
std::string find_replay(ReplayHeaderIndex& index, const PendingBattle& battle, bool late) {
    std::lock_guard guard(index.lock);
    for (const std::string& name : index.order) {
        const auto& entry = index.entries[name];
        if (entry.summary && text_member(*entry.summary, "date_time") == battle.date_time)
            return name;
    }
    if (!late) return {};
    for (const std::string& name : index.order) {
        // The index order is newest first, so the first hit is the newest file.
        if (index.entries[name].modified >= battle.began) return name;
    }
    return {};
}

void count_battle(const json& report) {
    if (report.contains("error")) {
        log_error("battle_reader", text_member(report, "error"));
        return;
    }
    record_battle_results(report);
    cb_matchup_record(report);
}

}  // namespace

std::vector<json> check_finished_replays(FinishedReplayWatch& watch, ReplayHeaderIndex& index,
                                         const fs::path& folder, Clock::time_point now,
                                         const ReplayReadContext& context) {
    std::vector<json> reports;
    for (auto it = watch.pending.begin(); it != watch.pending.end();) {
        PendingBattle& battle = *it;
        const bool late = now - battle.first_seen >= kFinishedReplayDeadline;
        const std::string file = find_replay(index, battle, late);
        if (file.empty()) {
            it = late ? watch.pending.erase(it) : std::next(it);
            continue;
        }
        std::error_code error;
        const fs::path path = folder / file;
        const std::uintmax_t size = fs::file_size(path, error);
        const fs::file_time_type modified = fs::last_write_time(path, error);
        // A new entry has no file name, so its first sighting takes the other branch. With two
        // held ticks required, an unchanged file is read on the third tick: held goes 0, 1, 2.
        if (file == battle.file && size == battle.size && modified == battle.modified) {
            ++battle.held;
        } else {
            battle.file = file;
            battle.size = size;
            battle.modified = modified;
            battle.held = 0;
            // A changed file may have gained its results, so it may be decoded again once it
            // settles.
            battle.decoded_without_results = false;
        }
        const bool settled = battle.held >= kFinishedReplayHeldTicks;
        if (!late && (!settled || battle.decoded_without_results)) {
            ++it;
            continue;
        }
        json report = read_replay_battle_file(path, context);
        // Still being written, or its results not yet appended: wait until the deadline.
        const bool waiting = report.contains("error") || bool_member(report, "stats_pending");
        if (waiting && !late) {
            battle.decoded_without_results = true;
            ++it;
            continue;
        }
        count_battle(report);
        reports.push_back(std::move(report));
        // This ends the life of the entry that the reference above names; use neither afterwards.
        it = watch.pending.erase(it);
    }
    return reports;
}

}  // namespace tidebell
