// The launchers made once per installation (the application menu's entry and, where the user
// has a desktop folder, one on the desktop), remembered by a marker in the settings folder.
#pragma once

namespace tidebell {

// Start-up: when the marker ".desktop_shortcut" is absent, puts a launcher for this program into
// the application menu's folder ("tidebell-agent.desktop", named after the window's application
// id so the desktop pairs the two) and into the user's desktop folder when that exists
// ("Tidebell Agent.desktop"), never replacing a launcher that is there. The marker is written
// only after a launcher was written, so a start that could write none tries again next time.
// Every failure is swallowed.
void ensure_desktop_shortcut();

}  // namespace tidebell
