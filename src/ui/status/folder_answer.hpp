// The answers of the two replays-folder commands as the folder cards read them: the folder
// picker's (true, false for a folder it refused, or the note that no folder dialog could open)
// and a typed path's ({"ok": true, "path"} or {"ok": false, "error"}).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "players/player_stats.hpp"

namespace tidebell::ui {

// The folder picker's answer as a record.
struct FolderPick {
    bool rejected = false;          // the picked folder was refused (the answer false)
    bool no_folder_dialog = false;  // no folder dialog could start ({"no_folder_dialog": true})

    friend bool operator==(const FolderPick&, const FolderPick&) = default;
};

// true, false or an object whose "no_folder_dialog" is a boolean; anything else is an error.
JsonRead<FolderPick> decode_folder_pick(const nlohmann::json& answer);

// The folder message after a typed path's answer: empty when it was taken, else its error.
std::string folder_message_after(const nlohmann::json& answer);
// Whether the folder picker's answer refused the folder: only the value false does.
bool folder_rejected_after(const nlohmann::json& answer);
// Whether the folder picker's answer says that no folder dialog could start; an answer that
// does not decode says not.
bool no_folder_dialog(const nlohmann::json& answer);

}  // namespace tidebell::ui
