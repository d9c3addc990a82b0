// The self-update's records as the window holds them: the description of a published release,
// the outcome of a manual update check and the progress of an installation. The check and the
// installation themselves fill these from background threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/self_update.hpp"
#include "app/update_check.hpp"
#include "core/shared_slot.hpp"

namespace tidebell {

// The slots the window keeps: a newer release found by a check, a manual check's outcome, an
// installation's progress (written only by the installing thread), and the notes of a release
// newer than the one last run.
using UpdateSlot = SlotRef<UpdateManifest>;
using UpdateCheckSlot = SlotRef<UpdateCheckOutcome>;
using ReleaseNotesSlot = SlotRef<std::string>;

// Whether an installation is still under way (not failed).
inline bool update_install_running(const UpdateState& state) {
    return !std::holds_alternative<UpdateFailed>(state);
}

}  // namespace tidebell
