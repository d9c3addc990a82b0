// The replay of a battle that just ended: the game writes it after the roster file goes away,
// and the post-battle results may be appended some time later. Each ended battle waits here
// until its replay has stopped changing and decodes with results (or predates them), or until
// its deadline, and is then read once on the monitor thread for the personal records and the
// clan-battle log.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "monitor/replay_reports.hpp"

namespace tidebell {

// How long an ended battle waits for the results of its replay.
inline constexpr std::chrono::minutes kFinishedReplayDeadline{25};
// Ticks the replay's size and time must stay the same before it is read.
inline constexpr int kFinishedReplayHeldTicks = 2;

struct PendingBattle {
    std::string date_time;  // the roster's "dateTime", as the replay header repeats it
    std::chrono::steady_clock::time_point first_seen;
    std::filesystem::file_time_type began;  // the roster file's time: replays older are not it
    // The file watched for this battle and how long it has held still.
    std::string file;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    int held = 0;
    bool decoded_without_results = false;  // at this size and time
};

struct FinishedReplayWatch {
    std::vector<PendingBattle> pending;
};

// Notes an ended battle.
void note_ended_battle(FinishedReplayWatch& watch, std::string date_time,
                       std::chrono::steady_clock::time_point now,
                       std::filesystem::file_time_type began);

// One tick: finds each pending battle's replay through the header index, reads the ones ready
// (or past their deadline), records their results and forgets them. Returns the reports read
// (errors included).
std::vector<nlohmann::json> check_finished_replays(FinishedReplayWatch& watch,
                                                   ReplayHeaderIndex& index,
                                                   const std::filesystem::path& folder,
                                                   std::chrono::steady_clock::time_point now,
                                                   const ReplayReadContext& context);

}  // namespace tidebell
