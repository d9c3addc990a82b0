/*
 * Turns the replays-folder answers into a record, a message or a yes/no. `no_folder_dialog` goes
 * through the full decode, while the two `_after` functions look at the raw JSON themselves.
 */
#include "ui/status/folder_answer.hpp"

#include "core/json_members.hpp"
#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

JsonRead<FolderPick> decode_folder_pick(const nlohmann::json& answer) {
    FolderPick pick;
    // A bare boolean is the whole answer: false sets `rejected`, true leaves both flags false.
    if (answer.is_boolean()) {
        pick.rejected = !answer.get<bool>();
        return {pick, {}};
    }
    FieldReader fields(answer);
    fields.boolean("no_folder_dialog", pick.no_folder_dialog);
    if (!fields.ok()) return JsonRead<FolderPick>::failure(fields.error());
    return {pick, {}};
}

std::string folder_message_after(const nlohmann::json& answer) {
    if (bool_member(answer, "ok")) return {};
    return text_member(answer, "error");
}

bool folder_rejected_after(const nlohmann::json& answer) {
    return answer.is_boolean() && !answer.get<bool>();
}

bool no_folder_dialog(const nlohmann::json& answer) {
    const JsonRead<FolderPick> pick = decode_folder_pick(answer);
    return pick.value && pick.value->no_folder_dialog;
}

}  // namespace tidebell::ui
