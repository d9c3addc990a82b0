// The one-time data-sharing question: its texts, the two answers and the prompt's body.
#pragma once

#include <string>
#include <string_view>

#include "app/app_commands.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

inline constexpr float kSharePromptBodyWidth = 410;

inline constexpr std::string_view kSharePromptQuestion =
    "Help improve the builds & CB database — share anonymous battle data?";
inline constexpr std::string_view kShareThanksToast = "Thanks — battle-data sharing is on.";
inline constexpr std::string_view kShareSaveFailedToast =
    "Couldn't save the data-sharing choice — see crash.log.";

// The line under the question, naming the statistics site's host.
std::string share_prompt_explanation(std::string_view site_host);

// "Enable": stores the consent and closes the prompt. The window's copy turns on and the thanks
// show only when the choice was saved; otherwise the copy keeps the stored value and a failure
// toast says so.
void enable_sharing(Dialogs& dialogs, SettingsMirror& prefs, const AppCommands& commands);

// "No thanks": the prompt is marked answered and closes; the consent stays as it was.
void decline_sharing(Dialogs& dialogs, const SettingsCommands& commands);

// The prompt's body, each frame while it is open.
void share_prompt_body(Dialogs& dialogs, SettingsMirror& prefs, const AppCommands& commands);

}  // namespace tidebell::ui
