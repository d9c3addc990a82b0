/*
 * Draws the program's icon into an RGBA buffer and turns clicks on the tray into requests for the
 * window. `create_tray` hands the platform a menu and the drawn icon, then installs two handlers
 * that map a platform event to an optional request. A request's event goes into a queue guarded by
 * one mutex, and the sink is called after that. Whoever handles the events drains the queue with
 * `take_tray_events`.
 */
#include "app/tray.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "core/version.hpp"

namespace tidebell {

namespace {

struct Rgb {
    float r, g, b;
};

std::uint8_t to_byte(float v) {
    // Round half away from zero, then limit to 0..255.
    float rounded = std::round(v);
    return static_cast<std::uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
}

// Lays a colour over a pixel with coverage `a`, which is capped at 1 but must not be negative. On
// a blank pixel, half coverage of red 226 stores 113 with alpha 128, so colours at a soft outer
// edge come out scaled by their coverage.
void blend(std::uint8_t* px, Rgb colour, float a) {
    a = std::min(a, 1.0f);
    float keep = 1.0f - a;
    px[0] = to_byte(static_cast<float>(px[0]) * keep + colour.r * a);
    px[1] = to_byte(static_cast<float>(px[1]) * keep + colour.g * a);
    px[2] = to_byte(static_cast<float>(px[2]) * keep + colour.b * a);
    px[3] = to_byte((a + keep * static_cast<float>(px[3]) / 255.0f) * 255.0f);
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

struct Bar {
    float x0, x1, y0;
};
// Bars are given on a 128-unit grid whose y grows downwards, so the smallest `y0` is the tallest
// bar; they share `kBarBottom`.
constexpr Bar kBars[] = {{42, 54, 74}, {58, 70, 60}, {74, 86, 46}};
constexpr float kBarBottom = 88.0f;
constexpr Rgb kDisc{11, 15, 24};
constexpr Rgb kAccent{226, 61, 77};

std::mutex& tray_mutex() {
    static std::mutex m;
    return m;
}

// Touched only while `tray_mutex` is held.
std::vector<TrayEvent>& tray_queue() {
    static std::vector<TrayEvent> queue;
    return queue;
}

}  // namespace

std::vector<std::uint8_t> render_app_icon(std::int32_t n) {
    if (n <= 0) return {};
    const auto size = static_cast<std::size_t>(n);
    std::vector<std::uint8_t> pixels(4 * size * size, 0);
    // Scales the 128-unit design to the asked size: 0.25 for 32 pixels, with the centre `c` at
    // 15.5, between the two middle pixels.
    const float s = static_cast<float>(n) / 128.0f;
    const float c = static_cast<float>(n - 1) / 2.0f;
    // Width of the soft edge, at least one pixel so that small icons keep smooth rims: for 32
    // pixels 1.3 × 0.25 is raised to 1.
    const float w = std::max(1.3f * s, 1.0f);

    for (std::int32_t y = 0; y < n; ++y) {
        const float dy = static_cast<float>(y) - c;
        // The ring's colour depends on the row only.
        const float t = clamp01((62.0f * s + dy) / (124.0f * s));
        // Smoothstep eases the gradient at both ends. It runs from (207, 214, 222) at the top to
        // (226, 61, 77) at the bottom, which is `kAccent`.
        const float e = t * t * (3.0f - 2.0f * t);
        const Rgb ring{207.0f + 19.0f * e, 214.0f - 153.0f * e, 222.0f - 145.0f * e};
        for (std::int32_t x = 0; x < n; ++x) {
            const float dx = static_cast<float>(x) - c;
            const float r = std::sqrt(dx * dx + dy * dy);
            std::uint8_t* px =
                &pixels[4 * (static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x))];
            const float disc = clamp01((60.0f * s - r) / w);
            if (disc > 0.0f) blend(px, kDisc, disc);
            // The smaller of the outer and inner edge coverage forms the ring between radii 50 and
            // 62. At 32 pixels these are 12.5 and 15.5, so a pixel at distance 15 gets 0.5. It is
            // blended after the disc and therefore covers the disc's rim.
            const float ring_cov =
                std::min(clamp01((62.0f * s - r) / w), clamp01((r - 50.0f * s) / w));
            if (ring_cov > 0.0f) blend(px, ring, ring_cov);
        }
    }

    const float bottom = kBarBottom * s;
    for (const Bar& bar : kBars) {
        const float left = bar.x0 * s;
        const float right = bar.x1 * s;
        const float top = bar.y0 * s;
        // Rounding outwards includes pixels the bar covers only in part; the loops then clip the
        // range to the image.
        const auto row_begin = static_cast<std::int32_t>(std::floor(top));
        const auto row_end = static_cast<std::int32_t>(std::ceil(bottom));
        const auto col_begin = static_cast<std::int32_t>(std::floor(left));
        const auto col_end = static_cast<std::int32_t>(std::ceil(right));
        for (std::int32_t y = std::max(row_begin, 0); y < std::min(row_end, n); ++y) {
            const auto fy = static_cast<float>(y);
            // Overlap of the pixel row with the bar's height. At 32 pixels the first bar starts at
            // y 18.5 and x 10.5, so row 18 and column 10 each give 0.5 and the corner pixel gets
            // 0.25.
            const float cov_y = clamp01(std::min(bottom, fy + 1.0f) - std::max(top, fy));
            for (std::int32_t x = std::max(col_begin, 0); x < std::min(col_end, n); ++x) {
                const auto fx = static_cast<float>(x);
                const float cov = clamp01(std::min(right, fx + 1.0f) - std::max(left, fx)) * cov_y;
                if (cov > 0.0f) {
                    blend(&pixels[4 * (static_cast<std::size_t>(y) * size +
                                       static_cast<std::size_t>(x))],
                          kAccent, cov);
                }
            }
        }
    }
    return pixels;
}

// When the queue is full the new event is dropped and the older ones stay.
void push_tray_event(TrayEvent event) {
    std::lock_guard lock(tray_mutex());
    if (tray_queue().size() < kTrayQueueLimit) tray_queue().push_back(event);
}

std::vector<TrayEvent> take_tray_events() {
    std::lock_guard lock(tray_mutex());
    std::vector<TrayEvent> out;
    // Swapping empties the queue under the same lock, so each event is handed out once.
    out.swap(tray_queue());
    return out;
}

// --- The tray facility ------------------------------------------------------------------------

namespace {

// What answers where the platform has no tray: never an icon.
class NoTray final : public Tray {
  public:
    std::unique_ptr<TrayIcon> build_icon(const TrayIconSpec&) override { return nullptr; }
};

}  // namespace

Tray& system_tray() {
    if (Tray* tray = platform::current().tray) return *tray;
    // Static, so the returned reference stays valid after the call.
    static NoTray none;
    return none;
}

// --- The event handlers -----------------------------------------------------------------------

std::optional<TrayRequest> on_tray_menu_event(const TrayMenuHandlerState& state,
                                              TrayItemId chosen) {
    const std::pair<TrayItemId, TrayEvent> items[] = {
        {state.ids.open, TrayEvent::Open},
        {state.ids.check, TrayEvent::CheckForUpdates},
        {state.ids.quit, TrayEvent::Quit},
    };
    for (const auto& [id, event] : items) {
        if (id == chosen) return TrayRequest{event, state.has_window};
    }
    // An id that belongs to none of the three items makes no request.
    return std::nullopt;
}

std::optional<TrayRequest> on_tray_icon_event(bool has_window, const TrayIconEvent& event) {
    if (event.button != TrayIconEvent::Button::Left) return std::nullopt;
    // A plain click counts only on its release, so a press reported separately doesn't open the
    // window a second time.
    const bool counts = (event.kind == TrayIconEvent::Kind::Click && event.released) ||
                        event.kind == TrayIconEvent::Kind::DoubleClick;
    if (!counts) return std::nullopt;
    return TrayRequest{TrayEvent::Open, has_window};
}

// --- Making the tray --------------------------------------------------------------------------

namespace {

constexpr std::int32_t kTrayIconSize = 32;
// The entries that can be chosen; the two separators in the menu have no id in this count.
constexpr std::size_t kTrayMenuItems = 3;

}  // namespace

std::string tray_hover_text() {
    return std::string(kAppName) + " v" + kVersion;
}

std::unique_ptr<TrayIcon> create_tray(Tray& tray, bool has_window, TrayRequestSink sink) {
    TrayIconSpec spec;
    spec.menu = {
        {"Open Tidebell Agent", false},
        {"", true},
        {"Check for updates", false},
        {"", true},
        {"Quit", false},
    };
    spec.rgba = render_app_icon(kTrayIconSize);
    spec.width = kTrayIconSize;
    spec.height = kTrayIconSize;
    spec.hover_text = tray_hover_text();

    std::unique_ptr<TrayIcon> icon = tray.build_icon(spec);
    if (!icon) return nullptr;
    const std::vector<TrayItemId> ids = icon->item_ids();
    // The ids are taken by position as open, check and quit, so another count can't be mapped and
    // the icon is given up. Changing the menu means changing this mapping and `kTrayMenuItems`
    // too.
    if (ids.size() != kTrayMenuItems) return nullptr;

    // The code is queued before the window is raised, so the frame that raising brings about
    // finds it.
    const TrayMenuHandlerState menu_state{{ids[0], ids[1], ids[2]}, has_window};
    auto deliver = [sink = std::move(sink)](const std::optional<TrayRequest>& request) {
        if (!request) return;
        push_tray_event(request->event);
        if (sink) sink(*request);
    };
    // Both handlers hold their own copies of `deliver` and the state, so they stay usable after
    // this function returns. `has_window` is thereby fixed at creation.
    icon->set_handlers([menu_state, deliver](
                           TrayItemId chosen) { deliver(on_tray_menu_event(menu_state, chosen)); },
                       [has_window, deliver](const TrayIconEvent& event) {
                           deliver(on_tray_icon_event(has_window, event));
                       });
    return icon;
}

}  // namespace tidebell
