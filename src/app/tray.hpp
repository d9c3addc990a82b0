// The program's icon, drawn in code; the tray icon with its menu; and the queue through which
// tray requests reach the window. Linux has no tray backend yet, so no tray icon is ever created
// there: the window then behaves as without a tray.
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

// The identifier the tray menu gave one of its items.
using TrayItemId = std::uint64_t;

// One line of the tray menu: an item with its label, or a separator.
struct TrayMenuEntry {
    std::string label;  // empty for a separator
    bool separator = false;

    friend bool operator==(const TrayMenuEntry&, const TrayMenuEntry&) = default;
};

// Everything the notification area shows. The menu opens on a right-button release only, never
// on a left click.
struct TrayIconSpec {
    std::vector<TrayMenuEntry> menu;  // top to bottom
    std::vector<std::uint8_t> rgba;   // width × height pixels, not premultiplied
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string hover_text;
};

// An event on the icon itself (not on its menu).
struct TrayIconEvent {
    enum class Kind : std::uint8_t { Click, DoubleClick, Enter, Move, Leave };
    enum class Button : std::uint8_t { Left, Right, Middle };

    Kind kind = Kind::Click;
    Button button = Button::Left;
    bool released = false;  // a click: the button went up (false: it went down)
};

// An icon in the notification area; it goes away with its handle.
class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    // The identifiers the menu gave its items, in menu order; separators have none.
    virtual std::vector<TrayItemId> item_ids() const = 0;
    // Installs the handlers the facility calls, on the thread that built the icon (the UI
    // thread), for a chosen menu item and for an event on the icon.
    virtual void set_handlers(std::function<void(TrayItemId)> on_menu,
                              std::function<void(const TrayIconEvent&)> on_icon) = 0;
};

// The system's notification-area facility.
class Tray {
  public:
    virtual ~Tray() = default;
    // The icon, or nothing when the system has no tray or its menu, image or icon cannot be made.
    virtual std::unique_ptr<TrayIcon> build_icon(const TrayIconSpec& spec) = 0;
};

// The facility of this system. Linux has no tray backend: it never builds an icon.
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
