// The settings window: its body (header, scroll area) around the settings panel's nine sections,
// the pieces it shares with the help window (the statistics key row and the community links),
// and what each control does. Every control acts in the frame it is used; there is no Apply.
//
// Sections: texts and decisions · actions · drawing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/app_commands.hpp"
#include "app/update.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/colour.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

class WindowRequests;

// --- Texts and decisions ----------------------------------------------------------------------

inline constexpr float kStatsKeyFieldWidth = 196;

inline constexpr std::string_view kStartAtLoginChip = "Start at login";
inline constexpr std::string_view kStartAtLoginHint =
    "Launches the agent minimized when you log in, so battles are tracked from your first game. "
    "Just for you (no admin rights); manage it any time here or in your desktop's startup "
    "applications.";

// The DATA SHARING hint, naming the statistics site.
std::string share_hint(std::string_view site_name);
// The "Send feedback" hover text, naming the statistics site.
std::string feedback_hover(std::string_view site_name);
// The statistics service's contact page: the base URL without its trailing "/" characters,
// then "/about".
std::string feedback_url(std::string_view base_url);
// The key field's hint text.
std::string_view stats_key_hint(bool key_saved);
// The tray chip's hint: how closing behaves with a tray icon, or that there is none.
std::string_view tray_hint(bool tray_available);
// "Couldn't update the login autostart entry: " + error + ".".
std::string autostart_error_text(std::string_view error);

// The settings window's line for a failed update check.
inline constexpr std::string_view kUpdateCheckFailedText =
    "Could not check for updates: the update service did not answer. Try again later.";

// The replays folder line: the battle status's configured replays folder when there is one,
// else the folder found by itself (for both `configured` is true: the tooltip shows the path),
// else "Auto-detect".
struct ReplaysFolderLine {
    std::string text;
    bool configured = false;
};
ReplaysFolderLine replays_folder_line(const BattleStatus& status);

// The WARGAMING ACCOUNT section's reading of the sign-in status.
struct AccountLine {
    bool signed_in = false;
    std::string signed_in_as;  // "Signed in as " + the display name
    std::string region;        // "Region · " + the region upper-cased; empty when none
};
AccountLine account_line(const SignInStatus& auth_status);

// What the UPDATES section shows under the version card.
struct UpdateOutcomeLine {
    enum class Kind { None, Latest, Failed, Available } kind = Kind::None;
    std::string text;
    std::optional<UpdateManifest> manifest;  // Available: the release "Show update" offers
};
// From a copy of the manual check's cell (none while it runs or when there is no check).
UpdateOutcomeLine update_outcome_line(const std::optional<UpdateCheckOutcome>& outcome,
                                      std::string_view running_version);

// --- Actions ----------------------------------------------------------------------------------

// The sharing chip: the consent is stored with the prompt marked answered; the window's copy
// flips only when that was saved, so it never shows a choice the settings do not hold.
void toggle_share_battle_data(SettingsMirror& prefs, const SettingsCommands& commands);
void toggle_streamer_mode(SettingsMirror& prefs, const SettingsCommands& commands);
void toggle_minimize_to_tray(SettingsMirror& prefs, const SettingsCommands& commands);
// The autostart chip: the login entry first; on failure the chip and the setting stay and the
// error shows, on success the copy and the setting follow and the error clears.
void toggle_start_at_login(SettingsMirror& prefs, const SettingsCommands& commands);
// "Save": stores the trimmed draft (blank removes the key), empties the draft, and takes
// whether a key is now saved from the answer (not saved when the answer cannot be read).
void save_stats_key(SettingsMirror& prefs, const SettingsCommands& commands);
// "Change replays folder": the picker's refusal sets the warning, anything else clears it; the
// status is polled on the next frame.
void change_replays_folder(Dialogs& dialogs, FrameTimers& timers, const ShellCommands& shell);
// "Sign in with Wargaming" and "Manage account": a fresh sign-in status, then the sign-in
// dialog replaces this one.
void open_sign_in_from_settings(Dialogs& dialogs, SignInState& sign_in,
                                const SettingsCommands& commands);
// "Show update": the popup takes the release and the settings window closes.
void show_update(Dialogs& dialogs, SelfUpdateState& update, const UpdateManifest& manifest);

// --- Drawing ----------------------------------------------------------------------------------

// The space, separator and space between two sections of a dialog.
void dialog_section_gap();
// A hint: 11 pt muted text wrapped to the available width.
void dialog_hint(std::string_view text);

// The statistics key row: a masked field bound to `stats_key_draft` and "Save".
void stats_key_section(SettingsMirror& prefs, const SettingsCommands& commands);
// "Join Discord", "Send feedback" and the hint under them.
void community_links(const AppCommands& commands);
// The tooltip content of the replays folder line.
void replays_path_tooltip(std::string_view path);
// "Region" and a picker of EU, NA and ASIA bound to `region`.
void settings_region_row(std::string& region);
// "Version … is available." and "Show update".
void update_notice_row(const UpdateManifest& manifest, bool& settings_open,
                       std::optional<UpdateManifest>& available_update, bool& update_dismissed);

// The nine sections; the replays folder line reads the battle status the window polled last.
void settings_panel(AppState& state, const AppCommands& commands, WindowRequests& window);

// The window's body: the header and the scroll area around the panel.
void settings_body(AppState& state, DialogFrame& frame, const AppCommands& commands,
                   WindowRequests& window);

}  // namespace tidebell::ui
