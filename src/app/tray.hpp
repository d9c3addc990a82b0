// The program's icon, drawn in code, and the queue through which tray requests reach the
// window. Linux has no tray backend yet, so no tray icon is ever created there.
#pragma once

#include <cstdint>
#include <vector>

namespace tidebell {

// A request from the tray to the window.
enum class TrayEvent : std::uint8_t { Open = 0, CheckForUpdates = 1, Quit = 2 };

inline constexpr std::size_t kTrayQueueLimit = 32;

// The icon as n × n RGBA pixels (4 × n × n bytes, rows top to bottom, not premultiplied);
// empty when n is 0 or less.
std::vector<std::uint8_t> render_app_icon(std::int32_t n);

// Queues a request; when 32 are already waiting the new one is dropped.
void push_tray_event(TrayEvent event);

// Takes every waiting request, oldest first, leaving the queue empty.
std::vector<TrayEvent> take_tray_events();

}  // namespace tidebell
