// The window's dark theme: text styles, spacing and the visuals of every widget state.
#pragma once

namespace tidebell::ui {

// Installs the theme as the style of the current toolkit context.
void install_theme();

}  // namespace tidebell::ui
