// The History list as the window holds it: the answer of `request_history_list` decoded once into
// the rows the list draws. A row keeps only what it shows; the whole entry of the selected battle
// (its header roster, and the results the demo entry carries) is decoded on its own when the
// selection changes.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "players/player_stats.hpp"
#include "ui/status/replay_report.hpp"

namespace tidebell::ui {

struct HistoryListRow {
    std::string file;
    std::string date_time;  // "dd.mm.yyyy hh:mm:ss"
    std::string map_name;
    std::string self_ship;  // empty when the replay names none
};

struct HistoryList {
    bool available = false;  // false: no replays folder
    std::vector<HistoryListRow> battles;
    bool lists_battles = false;  // the answer carried a "battles" list, maybe an empty one
};

// {"available", "battles": [entry, ...]}, null (no answer yet) read as no list: members
// optional, each of its own type; an entry that
// is not an object, or a row member of another type, is an error naming it ("battles: [2]: ...").
JsonRead<HistoryList> decode_history_list(const nlohmann::json& answer);

// The entry at `index` of the list answer as a report record (kind Report, "intel" as written);
// an error when the answer has no such entry.
JsonRead<ReplayReport> decode_history_entry(const nlohmann::json& answer, std::size_t index);

}  // namespace tidebell::ui
