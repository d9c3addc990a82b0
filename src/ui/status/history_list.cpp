/*
 * Decodes the history answer in two ways: a light pass keeps four texts per battle for the list,
 * and a second function decodes one entry in full by its index. On success the light pass pushes
 * one row per array element and skips none, so a row's position is also the index that finds its
 * full entry.
 */
#include "ui/status/history_list.hpp"

#include <utility>

#include "core/json_strict.hpp"
#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

namespace {

using nlohmann::json;

std::string position(std::size_t index) {
    return "[" + std::to_string(index) + "]";
}

}  // namespace

JsonRead<HistoryList> decode_history_list(const json& answer) {
    HistoryList list;
    if (answer.is_null()) return {std::move(list), {}};
    FieldReader read(answer, MissingMembers::Skip);
    read.boolean("available", list.available);
    if (const json* battles = read.find("battles")) {
        // Set before the length matters, so an empty array still counts as a list.
        list.lists_battles = true;
        if (!battles->is_array()) {
            read.fail("battles", strict_json::type_error(*battles, "a sequence"));
        } else {
            list.battles.reserve(battles->size());
            // One bad entry ends the loop and fails the whole answer; the rows read before it are
            // not returned.
            for (std::size_t i = 0; i < battles->size() && read.ok(); ++i) {
                HistoryListRow row;
                FieldReader entry((*battles)[i], MissingMembers::Skip);
                entry.text("file", row.file);
                entry.text("date_time", row.date_time);
                entry.text("map_name", row.map_name);
                entry.text("self_ship", row.self_ship);
                if (!entry.ok())
                    read.fail("battles", strict_json::at_field(position(i), entry.error()));
                list.battles.push_back(std::move(row));
            }
        }
    }
    if (!read.ok()) return JsonRead<HistoryList>::failure(read.error());
    return {std::move(list), {}};
}

JsonRead<ReplayReport> decode_history_entry(const json& answer, std::size_t index) {
    FieldReader read(answer, MissingMembers::Skip);
    const json* battles = read.find("battles");
    if (!read.ok()) return JsonRead<ReplayReport>::failure(read.error());
    // With an empty array even index 0 is refused, since 0 >= 0.
    if (battles == nullptr || !battles->is_array() || index >= battles->size())
        return JsonRead<ReplayReport>::failure("battles: no entry " + position(index));
    JsonRead<ReplayReport> entry = decode_replay_report((*battles)[index]);
    if (!entry.ok())
        return JsonRead<ReplayReport>::failure(
            strict_json::at_field("battles", strict_json::at_field(position(index), entry.error)));
    // Replaces whatever kind the report decoder chose.
    entry.value->kind = ReplayReportKind::Report;
    return entry;
}

}  // namespace tidebell::ui
