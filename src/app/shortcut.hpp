// The desktop launcher made once per installation, remembered by a marker in the settings folder.
#pragma once

namespace tidebell {

// Start-up: when the marker ".desktop_shortcut" is absent, writes it, then puts a launcher
// "Tidebell Agent.desktop" for this program into the user's desktop folder unless one is there.
// Every failure is swallowed; the marker makes sure the attempt is made only once.
void ensure_desktop_shortcut();

}  // namespace tidebell
