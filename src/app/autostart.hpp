// Starting with the desktop session: an XDG autostart entry that runs this program with
// "--minimized", kept in step with the "start_with_windows" setting.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tidebell {

// The Exec line the entry holds for the executable at `exe`.
std::string autostart_command(const std::filesystem::path& exe);

// Writes (on) or removes (off) the entry. Returns an empty text, or "can't resolve exe path (…)",
// "can't write the autostart entry (…)", "can't remove the autostart entry (…)". Removing an
// entry that does not exist succeeds.
std::string set_autostart(bool on);

// What start-up does with an existing entry while the option is on.
enum class AutostartRepair { Keep, Rewrite };

// Decides from the entry's current Exec line (none when there is no entry) whether it is
// rewritten for the executable at `exe`. An entry naming another program that exists is kept.
AutostartRepair decide_autostart_repair(const std::optional<std::string>& current,
                                        const std::filesystem::path& exe);

// Start-up: while "start_with_windows" is true, repairs the entry when it is missing or names
// this program in another form. Every failure is swallowed.
void apply_autostart_setting();

}  // namespace tidebell
