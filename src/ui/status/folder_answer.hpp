// The answers of the two replays-folder commands as the folder cards read them: the folder
// picker's (true, false for a folder it refused, or the note that no folder dialog could open)
// and a typed path's ({"ok": true, "path"} or {"ok": false, "error"}).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tidebell::ui {

// The folder message after a typed path's answer: empty when it was taken, else its error.
std::string folder_message_after(const nlohmann::json& answer);
// Whether the folder picker's answer refused the folder: only the value false does.
bool folder_rejected_after(const nlohmann::json& answer);

}  // namespace tidebell::ui
