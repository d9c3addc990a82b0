// The update offer: the popup's body (the offered version, its notes, the last failed attempt,
// "Update & restart" and "Later", then the installation's progress), the version card the
// settings window shows, and the start of a manual update check.
//
// Sections: decisions · drawing · the manual check.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/app_commands.hpp"
#include "app/update.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

class WindowRequests;

// --- Decisions --------------------------------------------------------------------------------

inline constexpr float kUpdatePopupBodyWidth = 380;
inline constexpr float kUpdateProgressHeight = 6;
inline constexpr double kUpdateProgressRepaintSecs = 0.15;
inline constexpr double kVersionCardRepaintSecs = 0.12;

// The received share of a download with a known, non-zero total, at most 1; none otherwise
// (no bar is drawn then).
std::optional<double> download_share(const UpdateState& status);

// The filled part of the progress bar: the track's width times the share, never narrower than
// the bar is tall.
float progress_fill_width(float track_width, double share);

// What the popup shows this frame.
struct UpdatePopupModel {
    std::string version_line;  // "Version … is ready to install."
    std::string notes;         // empty: no notes area
    std::string error;         // empty: no error line
    bool installing = false;
    std::string status_line;               // while installing
    std::optional<double> download_share;  // while installing, a bar at this share
};

// `status` is the installation's status copied this frame; none when no installation runs or
// its status is not there yet (read as Checking while installing).
UpdatePopupModel update_popup_model(const UpdateManifest& offered, const std::string& update_error,
                                    bool installing, const std::optional<UpdateState>& status);

// Starts installing a release; the handle its thread reports through.
using StartSelfUpdate = std::function<UpdateProgress(const UpdateManifest&)>;

// "Update & restart": the last failure is forgotten and a new installation of a copy of the
// offered release replaces any previous handle. Nothing without an offer or a starter.
void begin_update_install(SelfUpdateState& update, const StartSelfUpdate& start);

// --- Drawing ----------------------------------------------------------------------------------

// The popup's body, each frame while the popup shows. "Later" dismisses the offer.
void update_popup_body(Dialogs& dialogs, SelfUpdateState& update,
                       const std::optional<UpdateState>& status, const StartSelfUpdate& start,
                       WindowRequests& window);

// The settings window's version card: "Tidebell Agent v1.8.26", then a spinner and
// "Checking…" while a manual check runs, else "Check for updates", which calls `check`.
void version_card(bool checking, const std::function<void()>& check, WindowRequests& window);

// --- The manual check -------------------------------------------------------------------------

// Whether the manual check in `update_check` is still running: its cell holds no outcome yet.
bool update_check_running(const SelfUpdateState& update);

// Starts a manual update check: a fresh cell in `update_check` (empty while the check runs)
// and the check queued with it and `update_slot`. When it cannot be queued the cell holds the
// failure "submit failed: …" at once, so the window offers the button again.
void start_update_check(SelfUpdateState& update, const UpdateCommands& commands);

}  // namespace tidebell::ui
