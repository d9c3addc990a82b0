// The update check, the deciding side of the self-update: whether the statistics service
// publishes a release newer than the running one, the background jobs that ask, the one-line
// status of a running installation, and the notice the first run of a new version shows once.
//
// Sections: versions · the check · release notes and the notice · status text · jobs.
//
// The window owns the slots; the jobs here take what they write as plain callbacks, each
// called once with the lock of its own slot, never two at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/self_update.hpp"

namespace tidebell {

// --- Versions ---------------------------------------------------------------------------------

// "1.8.26" as 1, 8, 26: pieces split at ".", each trimmed and read as "+"-optional decimal;
// fewer than three numbers are filled up with 0. None for empty text or any unreadable piece.
std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text);

// A version text trimmed and without its leading lower-case "v"s.
std::string_view prepared_version(std::string_view text);

// Equal number lists when both parse, else equal prepared texts.
bool same_version(std::string_view a, std::string_view b);

// Whether the published version is newer than the running one. Number lists compare
// lexicographically (a longer list with an equal beginning is greater). A text that does not
// parse compares by its leading dotted number (up to the first character that is neither digit
// nor "."): newer only when that reads and is greater, so "1.9.0-rc1" is newer and
// "1.8.25-hotfix" is not.
bool is_newer_release(std::string_view published, std::string_view running);

// --- The check --------------------------------------------------------------------------------

struct UpToDate {
    bool operator==(const UpToDate&) const = default;
};
struct UpdateCheckFailed {
    std::string text;  // what went wrong, for the log (status codes, transport errors)
    bool operator==(const UpdateCheckFailed&) const = default;
};
// A newer release, the running build is current, or why the check failed.
using UpdateCheckOutcome = std::variant<UpdateManifest, UpToDate, UpdateCheckFailed>;

// The decision on a fetched manifest (or its failure) against the running version.
UpdateCheckOutcome update_check_outcome(const ManifestResult& fetched, std::string_view running);

// Fetches the manifest and decides against the running build.
UpdateCheckOutcome check_for_update();

// --- Release notes and the notice -------------------------------------------------------------

// The manifest's notes when it describes `version` and has any; none on a failed fetch.
std::optional<std::string> release_notes_in(const ManifestResult& fetched,
                                            std::string_view version);
std::optional<std::string> release_notes_for(std::string_view version);

// "Updated to v<version>", then " — " and the first line of the notes (bullets removed, blanks
// collapsed, at most 110 characters) when there is one.
std::string update_done_message(std::string_view version, std::string_view notes);

// What the window does at construction about the notice after an update.
struct UpdateNoticePlan {
    // Store this as "last_seen_version" now (set_last_seen_version).
    std::optional<std::string> store_last_seen;
    // Queue update_check_task; the setting is stored when its message is shown.
    bool queue_notice_task = false;
};
// `last_seen` is the stored "last_seen_version" (none when missing).
UpdateNoticePlan update_notice_plan(const std::optional<std::string>& last_seen,
                                    std::string_view running);

// --- Status text ------------------------------------------------------------------------------

// "Checking…", "Downloading  <n>%" (n rounded half to even in single precision, at most 100),
// "Downloading…" without a total, "Verifying…", "Restarting…", "Update failed".
std::string update_status_text(const UpdateState& state);

// --- Jobs (run on the background pool) --------------------------------------------------------

// The notice message after an update: the job the window queues when update_notice_plan asks
// for it; the window puts the result into its notice slot.
std::string update_check_task(std::string_view running_version);

// The manual check: a newer manifest goes to `offer_update` (the window's available update,
// never cleared here), then the outcome, whatever it is, to `store_result`.
void update_check_job(const std::function<void(const UpdateManifest&)>& offer_update,
                      const std::function<void(UpdateCheckOutcome)>& store_result);

}  // namespace tidebell
