// The program's icon, drawn in code; the tray icon with its menu; and the queue through which
// tray requests reach the window. Where no tray icon can be made (no StatusNotifier host on the
// session bus) the window behaves as without a tray.
//
// Sections: requests and their queue · the icon image · the tray facility · the event handlers ·
// making the tray.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace tidebell {

// --- Requests and their queue -----------------------------------------------------------------

// A request from the tray to the window.
enum class TrayEvent : std::uint8_t { Open = 0, CheckForUpdates = 1, Quit = 2 };

inline constexpr std::size_t kTrayQueueLimit = 32;

// Queues a request; when 32 are already waiting the new one is dropped.
void push_tray_event(TrayEvent event);

// Takes every waiting request, oldest first, leaving the queue empty.
std::vector<TrayEvent> take_tray_events();

// --- The icon image ---------------------------------------------------------------------------

// The icon as n × n RGBA pixels (4 × n × n bytes, rows top to bottom, not premultiplied);
// empty when n is 0 or less.
std::vector<std::uint8_t> render_app_icon(std::int32_t n);

// --- The tray facility ------------------------------------------------------------------------

// The facility is a platform service (platform/platform.hpp).
using platform::Tray;
using platform::TrayIcon;
using platform::TrayIconEvent;
using platform::TrayIconSpec;
using platform::TrayItemId;
using platform::TrayMenuEntry;

// The facility of this system: the platform's tray (on Linux a StatusNotifierItem, shown when the
// session bus has a StatusNotifier host), or one that never builds an icon when the platform in
// use has none.
Tray& system_tray();

// --- The event handlers -----------------------------------------------------------------------

// What the window must do at once after the tray raised a request. The request's code is queued
// for the window's next frame, which decides what open, check for updates and quit mean; the
// window is raised first (quit included) so that the frame can run, and a repaint always follows.
struct TrayRequest {
    TrayEvent event = TrayEvent::Open;
    bool raise_window = false;  // restore the window when minimised, else show it; then focus it

    friend bool operator==(const TrayRequest&, const TrayRequest&) = default;
};

// The menu items' identifiers, as the menu assigned them.
struct TrayMenuIds {
    TrayItemId open = 0;
    TrayItemId check = 0;
    TrayItemId quit = 0;
};

// What the menu handler holds: the three identifiers and whether a window is there to raise.
struct TrayMenuHandlerState {
    TrayMenuIds ids;
    bool has_window = false;
};

// The request of a chosen menu item: the first of open, check, quit whose identifier matches;
// nothing for an identifier that matches none.
std::optional<TrayRequest> on_tray_menu_event(const TrayMenuHandlerState& state, TrayItemId chosen);

// The request of an event on the icon: open, for a left-button release or a left double click;
// nothing for any other event.
std::optional<TrayRequest> on_tray_icon_event(bool has_window, const TrayIconEvent& event);

// --- Making the tray --------------------------------------------------------------------------

// Carries a request to the window (raise it, repaint); called after the code was queued.
using TrayRequestSink = std::function<void(const TrayRequest&)>;

// "Tidebell Agent v" and the compiled-in version.
std::string tray_hover_text();

// Puts the icon into the notification area: the menu "Open Tidebell Agent", a separator, "Check
// for updates", a separator, "Quit"; the 32 × 32 program icon; the hover text. Its handlers queue
// each request and hand it to `sink`. Nothing when no tray icon could be made.
std::unique_ptr<TrayIcon> create_tray(Tray& tray, bool has_window, TrayRequestSink sink);

}  // namespace tidebell
