// The window's one X11 call: handing the pointer to the window manager to move the window.
#pragma once

struct GLFWwindow;

namespace tidebell::ui {

// Hands the pointer to the window manager to move `window` (the EWMH move request); nothing
// when the window has no X11 display.
void x11_start_move(GLFWwindow* window);

}  // namespace tidebell::ui
