// The self-update's records as the window holds them: the description of a published release,
// the outcome of a manual update check and the progress of an installation. The check and the
// installation themselves fill these from background threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/shared_slot.hpp"

namespace tidebell {

// A published release.
struct UpdateManifest {
    std::string version;
    std::string notes;  // release notes

    bool operator==(const UpdateManifest&) const = default;
};

// --- A manual update check ---------------------------------------------------------------------

struct UpToDate {
    bool operator==(const UpToDate&) const = default;
};
struct UpdateCheckFailed {
    std::string text;
    bool operator==(const UpdateCheckFailed&) const = default;
};
// A newer release, the running build is current, or why the check failed. An empty slot means
// the check has no result yet.
using UpdateCheckOutcome = std::variant<UpdateManifest, UpToDate, UpdateCheckFailed>;

// --- An installation ---------------------------------------------------------------------------

struct UpdateChecking {};
struct UpdateDownloading {
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;
};
struct UpdateVerifying {};
struct UpdateRestarting {};
struct UpdateFailed {
    std::string text;
};
using UpdateState = std::variant<UpdateChecking, UpdateDownloading, UpdateVerifying,
                                 UpdateRestarting, UpdateFailed>;

// The slots the window keeps: a newer release found by a check, a manual check's outcome, an
// installation's progress (written only by the installing thread), and the notes of a release
// newer than the one last run.
using UpdateSlot = SlotRef<UpdateManifest>;
using UpdateCheckSlot = SlotRef<UpdateCheckOutcome>;
using UpdateProgress = SlotRef<UpdateState>;
using ReleaseNotesSlot = SlotRef<std::string>;

// Whether an installation is still under way (not failed).
inline bool update_install_running(const UpdateState& state) {
    return !std::holds_alternative<UpdateFailed>(state);
}

}  // namespace tidebell
