// The tray icon as a StatusNotifierItem (the indicator library over GTK 3), and the questions put
// to the session bus before one is made.
//
// Sections: the session bus · the icon file · the GTK thread · the icon handle · building.
#include <libayatana-appindicator/app-indicator.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "core/crash_log.hpp"
#include "core/failure.hpp"
#include "core/files.hpp"
#include "core/image_io.hpp"
#include "core/version.hpp"
#include "platform/linux/linux_platform.hpp"

namespace tidebell::platform::linux_impl {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr auto kBusTimeout = 1000ms;
// GTK's start and the watcher taking the item: well under a second normally, longer on a busy
// machine (GTK loads its theme and fonts first).
constexpr auto kStartTimeout = 10s;
// The icon is given to the host by name, looked up in the folder of the icon file.
constexpr const char* kIconName = "tidebell-agent-tray";
constexpr std::uint64_t kMaxIconFileBytes = 1 << 20;
constexpr const char* kItemIdKey = "tidebell-tray-item-id";

void log_tray(std::string_view message) {
    log_error("tray", message);
}

// The error's message, freeing the error.
std::string take_error(GError* error) {
    if (!error) return "unknown error";
    std::string text = error->message ? error->message : "unknown error";
    g_error_free(error);
    return text;
}

}  // namespace

// --- The session bus --------------------------------------------------------------------------

std::optional<std::string> session_bus_address() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return std::string(address);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return std::nullopt;
    const fs::path socket = fs::path(runtime) / "bus";
    std::error_code ec;
    if (!fs::is_socket(socket, ec)) return std::nullopt;
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string out = std::string("unix:path=") + escaped;
    g_free(escaped);
    return out;
}

namespace {

struct Connecting {
    GDBusConnection* bus = nullptr;
    std::string error;
    bool done = false;
};

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
    auto* connecting = static_cast<Connecting*>(data);
    GError* error = nullptr;
    connecting->bus = g_dbus_connection_new_for_address_finish(result, &error);
    if (!connecting->bus) connecting->error = take_error(error);
    connecting->done = true;
}

gboolean on_connect_timeout(gpointer cancellable) {
    g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
    return G_SOURCE_REMOVE;
}

// A private connection to the bus (closing it never ends the process), or the reason none was
// made within `timeout`. Runs a context of its own, so it neither needs nor disturbs a loop.
GDBusConnection* connect_bus(const std::string& address, std::chrono::milliseconds timeout,
                             std::string& problem) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(timer, on_connect_timeout, cancellable, nullptr);
    g_source_attach(timer, context);

    Connecting connecting;
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, on_connected, &connecting);
    while (!connecting.done)
        g_main_context_iteration(context, TRUE);

    g_source_destroy(timer);
    g_source_unref(timer);
    g_object_unref(cancellable);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (!connecting.bus) problem = "the session bus cannot be reached: " + connecting.error;
    return connecting.bus;
}

// One call's single answer value, or nothing with the reason in `problem`.
GVariant* call_for_value(GDBusConnection* bus, const char* name, const char* path,
                         const char* interface, const char* method, GVariant* arguments,
                         const GVariantType* answer, std::chrono::milliseconds timeout,
                         std::string& problem) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, name, path, interface, method, arguments, answer, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        static_cast<gint>(timeout.count()), nullptr, &error);
    if (!reply) {
        problem = std::string(method) + " failed: " + take_error(error);
        return nullptr;
    }
    GVariant* value = g_variant_get_child_value(reply, 0);
    g_variant_unref(reply);
    return value;
}

}  // namespace

std::string status_notifier_host_problem(const std::string& address,
                                         std::chrono::milliseconds timeout) {
    std::string problem;
    GDBusConnection* bus = connect_bus(address, timeout, problem);
    if (!bus) return problem;

    if (GVariant* owned = call_for_value(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "NameHasOwner",
                                         g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
                                         timeout, problem)) {
        if (!g_variant_get_boolean(owned)) problem = "no StatusNotifier watcher on the session bus";
        g_variant_unref(owned);
    }
    if (problem.empty()) {
        if (GVariant* boxed = call_for_value(
                bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
                G_VARIANT_TYPE("(v)"), timeout, problem)) {
            GVariant* registered = g_variant_get_variant(boxed);
            if (!g_variant_is_of_type(registered, G_VARIANT_TYPE_BOOLEAN) ||
                !g_variant_get_boolean(registered))
                problem = "the StatusNotifier watcher has no host registered";
            g_variant_unref(registered);
            g_variant_unref(boxed);
        }
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return problem;
}

// --- The icon file ----------------------------------------------------------------------------

namespace {

// Writes the icon as "<cache>/tidebell-agent-tray.png" unless the file already holds these
// bytes; returns the folder, or nothing with the reason in `problem`.
std::optional<fs::path> write_icon_file(const TrayIconSpec& spec, std::string& problem) {
    const std::vector<std::uint8_t> png = encode_png(spec.rgba, spec.width, spec.height);
    if (png.empty()) {
        problem = "the icon image cannot be encoded";
        return std::nullopt;
    }
    const fs::path dir = config_dir() / "cache";
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path file = dir / (std::string(kIconName) + ".png");
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    const FileRead current = read_file_capped(file, kMaxIconFileBytes);
    if (current.ok() && current.bytes == bytes) return dir;
    if (std::string error = write_file_atomic(file, bytes); !error.empty()) {
        problem = "the icon file cannot be written: " + error;
        return std::nullopt;
    }
    return dir;
}

// --- The GTK thread ---------------------------------------------------------------------------

// What the UI thread and the GTK thread share. The GTK objects are touched on the GTK thread
// only; the rest under `lock`.
struct TrayThread {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<TrayItemId> ids;
    bool built = false;       // the indicator exists and its loop is about to run
    bool registered = false;  // the watcher took the item
    bool stop_requested = false;
    bool finished = false;  // the thread is done with GTK and with this record's GTK objects
    std::string error;      // why no icon could be made
    std::function<void(TrayItemId)> on_menu;

    // GTK thread only.
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;
    GMainLoop* loop = nullptr;
};

void on_item_activated(GtkMenuItem* item, gpointer data) {
    auto* state = static_cast<TrayThread*>(data);
    const auto id =
        static_cast<TrayItemId>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), kItemIdKey)));
    std::function<void(TrayItemId)> handler;
    {
        std::lock_guard guard(state->lock);
        handler = state->on_menu;
    }
    // A failure must not unwind through GTK's frames.
    if (handler) run_guarded([&] { handler(id); });
}

void on_connection_changed(AppIndicator*, gboolean connected, gpointer data) {
    auto* state = static_cast<TrayThread*>(data);
    std::lock_guard guard(state->lock);
    state->registered = connected != FALSE;
    state->changed.notify_all();
}

void destroy_indicator(TrayThread& state) {
    if (state.indicator) {
        g_signal_handlers_disconnect_by_data(state.indicator, &state);
        g_object_unref(state.indicator);
        state.indicator = nullptr;
    }
    if (state.menu) {
        gtk_widget_destroy(state.menu);
        g_object_unref(state.menu);
        state.menu = nullptr;
    }
}

gboolean stop_loop(gpointer data) {
    auto* state = static_cast<TrayThread*>(data);
    destroy_indicator(*state);
    g_main_loop_quit(state->loop);
    return G_SOURCE_REMOVE;
}

void finish(TrayThread& state, std::string error) {
    std::lock_guard guard(state.lock);
    if (state.error.empty()) state.error = std::move(error);
    state.finished = true;
    state.changed.notify_all();
}

// The body of the "tray" thread: starts GTK, makes the menu and the indicator, runs GTK's loop
// until the icon is stopped, then lets go of everything.
void run_tray_thread(TrayThread& state, const TrayIconSpec& spec, const fs::path& icon_dir) {
    // GTK must not change the process's locale: the rest of the program formats numbers.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) {
        finish(state, "GTK cannot open the display");
        return;
    }

    state.menu = gtk_menu_new();
    g_object_ref_sink(state.menu);
    std::vector<TrayItemId> ids;
    TrayItemId next = 1;
    for (const TrayMenuEntry& entry : spec.menu) {
        GtkWidget* item = entry.separator ? gtk_separator_menu_item_new()
                                          : gtk_menu_item_new_with_label(entry.label.c_str());
        if (!entry.separator) {
            g_object_set_data(G_OBJECT(item), kItemIdKey, GSIZE_TO_POINTER(next));
            g_signal_connect(item, "activate", G_CALLBACK(on_item_activated), &state);
            ids.push_back(next++);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(state.menu), item);
    }
    gtk_widget_show_all(state.menu);

    state.indicator = app_indicator_new_with_path(
        kAppId, kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir.c_str());
    app_indicator_set_icon_full(state.indicator, kIconName, spec.hover_text.c_str());
    // Hosts show the title as the icon's hover text.
    app_indicator_set_title(state.indicator, spec.hover_text.c_str());
    g_signal_connect(state.indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                     G_CALLBACK(on_connection_changed), &state);
    app_indicator_set_menu(state.indicator, GTK_MENU(state.menu));
    app_indicator_set_status(state.indicator, APP_INDICATOR_STATUS_ACTIVE);

    state.loop = g_main_loop_new(nullptr, FALSE);
    bool stop_now = false;
    {
        std::lock_guard guard(state.lock);
        state.ids = std::move(ids);
        state.built = true;
        stop_now = state.stop_requested;
        state.changed.notify_all();
    }
    if (stop_now)
        destroy_indicator(state);
    else
        g_main_loop_run(state.loop);
    // What the indicator left queued (its D-Bus goodbyes) runs before the thread lets go.
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
    g_main_loop_unref(state.loop);
    state.loop = nullptr;
    finish(state, {});
}

// Asks the GTK thread to take the icon down and end, and waits (bounded) until it has.
void stop_tray_thread(TrayThread& state) {
    std::unique_lock guard(state.lock);
    if (!state.stop_requested) {
        state.stop_requested = true;
        // Before `built` the thread sees the request itself and never runs its loop.
        if (state.built && !state.finished) g_idle_add(stop_loop, &state);
    }
    if (!state.changed.wait_for(guard, kStartTimeout, [&] { return state.finished; }))
        log_tray("the tray thread did not end in time");
}

// --- The icon handle --------------------------------------------------------------------------

// Only one icon runs GTK's loop at a time: the loop owns the process's main context.
std::atomic<bool> g_icon_alive{false};

class StatusNotifierIcon final : public TrayIcon {
  public:
    StatusNotifierIcon(std::shared_ptr<TrayThread> state, std::vector<TrayItemId> ids)
        : state_(std::move(state)), ids_(std::move(ids)) {}
    ~StatusNotifierIcon() override {
        stop_tray_thread(*state_);
        g_icon_alive = false;
    }
    StatusNotifierIcon(const StatusNotifierIcon&) = delete;
    StatusNotifierIcon& operator=(const StatusNotifierIcon&) = delete;

    std::vector<TrayItemId> item_ids() const override { return ids_; }
    void set_handlers(std::function<void(TrayItemId)> on_menu,
                      std::function<void(const TrayIconEvent&)>) override {
        std::lock_guard guard(state_->lock);
        state_->on_menu = std::move(on_menu);
    }

  private:
    std::shared_ptr<TrayThread> state_;
    std::vector<TrayItemId> ids_;
};

}  // namespace

// --- Building ---------------------------------------------------------------------------------

std::unique_ptr<TrayIcon> StatusNotifierTray::build_icon(const TrayIconSpec& spec) {
    const std::optional<std::string> address = session_bus_address();
    if (!address) {
        log_tray("no tray icon: no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
        return nullptr;
    }
    if (std::string problem = status_notifier_host_problem(*address, kBusTimeout);
        !problem.empty()) {
        log_tray("no tray icon: " + problem);
        return nullptr;
    }
    if (g_icon_alive.exchange(true)) {
        log_tray("no tray icon: another one is already shown");
        return nullptr;
    }
    std::string problem;
    const std::optional<fs::path> icon_dir = write_icon_file(spec, problem);
    if (!icon_dir) {
        g_icon_alive = false;
        log_tray("no tray icon: " + problem);
        return nullptr;
    }

    auto state = std::make_shared<TrayThread>();
    const ThreadStart started = spawn_named_thread(
        "tray", [state, spec, dir = *icon_dir] { run_tray_thread(*state, spec, dir); });
    if (!started) {
        g_icon_alive = false;
        log_tray("no tray icon: the tray thread cannot start: " + started.error);
        return nullptr;
    }

    std::vector<TrayItemId> ids;
    bool shown = false;
    {
        std::unique_lock guard(state->lock);
        state->changed.wait_for(guard, kStartTimeout,
                                [&] { return state->registered || state->finished; });
        shown = state->registered && !state->finished;
        if (shown) ids = state->ids;
        if (!shown)
            problem = !state->error.empty() ? state->error
                                            : "the StatusNotifier watcher did not take "
                                              "the icon";
    }
    if (!shown) {
        stop_tray_thread(*state);
        g_icon_alive = false;
        log_tray("no tray icon: " + problem);
        return nullptr;
    }
    log_tray("tray icon shown through the StatusNotifier host");
    return std::make_unique<StatusNotifierIcon>(std::move(state), std::move(ids));
}

}  // namespace tidebell::platform::linux_impl
