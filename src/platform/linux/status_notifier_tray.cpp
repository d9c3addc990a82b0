// The tray icon as a StatusNotifierItem served here over GDBus, its menu served by
// libdbusmenu-glib, and the questions put to the session bus before one is made.
//
// Sections: the session bus · the icon file · the item on the bus · the tray thread · the icon
// handle · building.
#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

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
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr auto kBusTimeout = 1000ms;
// The icon is given to the host by name, looked up in the folder of the icon file, and as pixels.
constexpr const char* kIconName = "tidebell-agent-tray";
constexpr std::uint64_t kMaxIconFileBytes = 1 << 20;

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

// --- The item on the bus ----------------------------------------------------------------------

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="Activate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="Scroll"><arg name="delta" type="i"/><arg name="orientation" type="s"/></method>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// What the UI thread and the tray thread share. The bus objects are touched on the tray thread
// only; the rest under `lock`.
struct TrayThread {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<TrayItemId> ids;
    bool ready = false;  // the item and its menu are on the bus and the watcher took the item
    bool stop_requested = false;
    bool finished = false;  // the thread has let go of the bus and of the main context
    std::string error;      // why no icon could be made
    std::function<void(TrayItemId)> on_menu;
    std::function<void(const TrayIconEvent&)> on_icon;

    // Set before the thread starts and never changed afterwards.
    TrayIconSpec spec;
    std::string icon_dir;
    std::string bus_name;
    Clock::time_point deadline;  // by when the icon must be shown

    // Tray thread only.
    GDBusConnection* bus = nullptr;
    DbusmenuServer* menu = nullptr;
    guint item_registration = 0;
    guint watcher_subscription = 0;
    bool name_owned = false;
};

// The click a host reports through one of the item's methods: Activate is the primary (left)
// click, SecondaryActivate the middle one, ContextMenu the right one (a host that shows the item's
// menu itself does not call it); Scroll reports none.
std::optional<TrayIconEvent> click_of(std::string_view method) {
    const std::pair<std::string_view, TrayIconEvent::Button> clicks[] = {
        {"Activate", TrayIconEvent::Button::Left},
        {"SecondaryActivate", TrayIconEvent::Button::Middle},
        {"ContextMenu", TrayIconEvent::Button::Right},
    };
    for (const auto& [name, button] : clicks) {
        if (method == name) return TrayIconEvent{TrayIconEvent::Kind::Click, button, true};
    }
    return std::nullopt;
}

void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                  GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* state = static_cast<TrayThread*>(data);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::optional<TrayIconEvent> click = click_of(method);
    if (!click) return;
    std::function<void(const TrayIconEvent&)> handler;
    {
        std::lock_guard guard(state->lock);
        handler = state->on_icon;
    }
    // A failure must not unwind through GLib's frames.
    if (handler) run_guarded([&] { handler(*click); });
}

// The icon for hosts that take pixels: one image, ARGB32 with its bytes in network order. None
// when the pixels do not fill the image.
GVariant* icon_pixmaps(const TrayIconSpec& spec) {
    const auto count = static_cast<std::size_t>(std::max(spec.width, 0)) *
                       static_cast<std::size_t>(std::max(spec.height, 0));
    if (count == 0 || spec.rgba.size() != 4 * count)
        return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    std::vector<std::uint8_t> argb(spec.rgba.size());
    for (std::size_t i = 0; i < spec.rgba.size(); i += 4) {
        argb[i] = spec.rgba[i + 3];
        argb[i + 1] = spec.rgba[i];
        argb[i + 2] = spec.rgba[i + 1];
        argb[i + 3] = spec.rgba[i + 2];
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    GVariant* image = g_variant_new("(ii@ay)", spec.width, spec.height, bytes);
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &image, 1);
}

GVariant* on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* property, GError** error, gpointer data) {
    const auto* state = static_cast<const TrayThread*>(data);
    const std::string_view name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(kAppId);
    if (name == "Title") return g_variant_new_string(kAppName);
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconName") return g_variant_new_string(kIconName);
    if (name == "IconThemePath") return g_variant_new_string(state->icon_dir.c_str());
    if (name == "IconPixmap") return icon_pixmaps(state->spec);
    if (name == "ToolTip") {
        // No icon of its own (hosts show the item's); the hover text as its title.
        return g_variant_new("(s@a(iiay)ss)", "",
                             g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                             state->spec.hover_text.c_str(), "");
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

void on_menu_item_activated(DbusmenuMenuitem* item, guint, gpointer data) {
    auto* state = static_cast<TrayThread*>(data);
    const auto id = static_cast<TrayItemId>(dbusmenu_menuitem_get_id(item));
    std::function<void(TrayItemId)> handler;
    {
        std::lock_guard guard(state->lock);
        handler = state->on_menu;
    }
    if (handler) run_guarded([&] { handler(id); });
}

// The menu's server with the entries the tray was given, top to bottom; `ids` gets the identifiers
// the menu gave its items.
DbusmenuServer* make_menu(TrayThread& state, std::vector<TrayItemId>& ids) {
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (const TrayMenuEntry& entry : state.spec.menu) {
        DbusmenuMenuitem* item = dbusmenu_menuitem_new();
        if (entry.separator) {
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
        } else {
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.label.c_str());
            g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                             G_CALLBACK(on_menu_item_activated), &state);
            ids.push_back(static_cast<TrayItemId>(dbusmenu_menuitem_get_id(item)));
        }
        dbusmenu_menuitem_child_append(root, item);
        g_object_unref(item);
    }
    DbusmenuServer* server = dbusmenu_server_new(kMenuPath);
    dbusmenu_server_set_root(server, root);
    g_object_unref(root);
    return server;
}

// Whether the menu is on the bus. The menu library puts it there once it has its connection, and
// tells no one; exporting another object for the menu's interface at its path fails exactly then
// (the probe is taken off again at once, on this thread, before any call could reach it).
bool menu_exported(GDBusConnection* bus, GDBusInterfaceInfo* menu_interface) {
    static const GDBusInterfaceVTable kNoCalls = {nullptr, nullptr, nullptr, {}};
    GError* error = nullptr;
    const guint probe = g_dbus_connection_register_object(bus, kMenuPath, menu_interface, &kNoCalls,
                                                          nullptr, nullptr, &error);
    if (probe != 0) {
        g_dbus_connection_unregister_object(bus, probe);
        return false;
    }
    const bool exported = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS);
    g_error_free(error);
    return exported;
}

// --- The tray thread --------------------------------------------------------------------------

bool stop_requested(TrayThread& state) {
    std::lock_guard guard(state.lock);
    return state.stop_requested;
}

gboolean wake_up(gpointer) {
    return G_SOURCE_REMOVE;
}

// Runs the process's main context until `done` holds; false when `deadline` came first or, when
// `stoppable`, the icon was asked to stop. Waits on the context's events, never on a clock.
template <class Done>
bool run_until(TrayThread& state, Clock::time_point deadline, bool stoppable, Done done) {
    GMainContext* context = g_main_context_default();
    while (!done()) {
        if (stoppable && stop_requested(state)) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        GSource* timer = g_timeout_source_new(static_cast<guint>(left.count()));
        g_source_set_callback(timer, wake_up, nullptr, nullptr);
        g_source_attach(timer, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    return true;
}

struct Reply {
    GVariant* value = nullptr;
    std::string error;
    bool done = false;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* reply = static_cast<Reply*>(data);
    GError* error = nullptr;
    reply->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply->value) reply->error = take_error(error);
    reply->done = true;
}

// Calls `method` on the icon's connection and waits for the answer until `deadline`: the answer
// (the caller unrefs it), or nothing with the reason in `problem`.
GVariant* call_and_wait(TrayThread& state, const char* name, const char* path,
                        const char* interface, const char* method, GVariant* arguments,
                        const GVariantType* answer, Clock::time_point deadline, bool stoppable,
                        std::string& problem) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    GCancellable* cancellable = g_cancellable_new();
    Reply reply;
    g_dbus_connection_call(state.bus, name, path, interface, method, arguments, answer,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           static_cast<gint>(std::max<std::int64_t>(left.count(), 1)), cancellable,
                           on_reply, &reply);
    if (!run_until(state, deadline, stoppable, [&] { return reply.done; })) {
        // The answer still comes, as a cancellation, before `reply` goes.
        g_cancellable_cancel(cancellable);
        while (!reply.done)
            g_main_context_iteration(nullptr, TRUE);
    }
    g_object_unref(cancellable);
    if (!reply.value) problem = std::string(method) + " failed: " + reply.error;
    return reply.value;
}

void register_with_watcher(TrayThread& state) {
    g_dbus_connection_call(
        state.bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", state.bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        static_cast<gint>(kTrayStartTimeout.count()), nullptr, nullptr, nullptr);
}

// A watcher that starts again (the panel was restarted) learns of the item anew.
void on_watcher_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GVariant* parameters, gpointer data) {
    const gchar* new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &new_owner);
    if (new_owner && *new_owner) register_with_watcher(*static_cast<TrayThread*>(data));
}

// Puts the menu and the item on the bus under a name of their own and has the watcher take the
// item; empty when shown, else why not. `ids` gets the menu items' identifiers.
std::string put_on_bus(TrayThread& state, std::vector<TrayItemId>& ids) {
    // The menu library serves on the process's shared connection to the session bus; the item is
    // served beside it, since a host asks both through the item's name.
    GError* error = nullptr;
    state.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!state.bus) return "the session bus cannot be reached: " + take_error(error);
    // The bus going away must not end the program.
    g_dbus_connection_set_exit_on_close(state.bus, FALSE);
    if (g_dbus_connection_is_closed(state.bus)) return "the session bus connection is closed";

    state.menu = make_menu(state, ids);
    GDBusNodeInfo* probe = g_dbus_node_info_new_for_xml(
        "<node><interface name='com.canonical.dbusmenu'/></node>", nullptr);
    const bool menu_shown = run_until(state, state.deadline, true, [&] {
        return menu_exported(state.bus, probe->interfaces[0]);
    });
    g_dbus_node_info_unref(probe);
    if (!menu_shown) return "the tray menu was not put on the session bus in time";

    GDBusNodeInfo* item = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    static const GDBusInterfaceVTable kItemCalls = {on_item_call, on_item_property, nullptr, {}};
    state.item_registration = g_dbus_connection_register_object(
        state.bus, kItemPath, item->interfaces[0], &kItemCalls, &state, nullptr, &error);
    g_dbus_node_info_unref(item);
    if (state.item_registration == 0)
        return "the tray item cannot be put on the bus: " + take_error(error);

    // The item's own name goes with it, so hosts see the icon leave.
    std::string problem;
    GVariant* owned =
        call_and_wait(state, kBusName, kBusPath, kBusName, "RequestName",
                      g_variant_new("(su)", state.bus_name.c_str(), 4u /* do not queue */),
                      G_VARIANT_TYPE("(u)"), state.deadline, true, problem);
    if (!owned) return problem;
    guint32 answer = 0;
    g_variant_get(owned, "(u)", &answer);
    g_variant_unref(owned);
    if (answer != 1 /* the primary owner */) return "the tray item's bus name is taken";
    state.name_owned = true;

    state.watcher_subscription = g_dbus_connection_signal_subscribe(
        state.bus, kBusName, kBusName, "NameOwnerChanged", kBusPath, kWatcherName,
        G_DBUS_SIGNAL_FLAGS_NONE, on_watcher_owner_changed, &state, nullptr);
    GVariant* taken = call_and_wait(
        state, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", state.bus_name.c_str()), nullptr, state.deadline, true, problem);
    if (!taken) return "the StatusNotifier watcher did not take the icon: " + problem;
    g_variant_unref(taken);
    return {};
}

// Takes the item, its name and its menu off the bus and lets go of the connection.
void take_off_bus(TrayThread& state) {
    if (!state.bus) return;
    if (state.watcher_subscription != 0)
        g_dbus_connection_signal_unsubscribe(state.bus, state.watcher_subscription);
    if (state.item_registration != 0)
        g_dbus_connection_unregister_object(state.bus, state.item_registration);
    if (state.menu) g_object_unref(state.menu);
    state.menu = nullptr;
    if (state.name_owned) {
        // Fails only when the bus is gone, and the name with it.
        std::string problem;
        if (GVariant* released =
                call_and_wait(state, kBusName, kBusPath, kBusName, "ReleaseName",
                              g_variant_new("(s)", state.bus_name.c_str()), G_VARIANT_TYPE("(u)"),
                              Clock::now() + kBusTimeout, false, problem))
            g_variant_unref(released);
    }
    // What the menu library left queued runs before the connection goes.
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
    g_object_unref(state.bus);
    state.bus = nullptr;
}

void finish(TrayThread& state, std::string error) {
    std::lock_guard guard(state.lock);
    if (state.error.empty()) state.error = std::move(error);
    state.finished = true;
    state.changed.notify_all();
}

// The body of the "tray" thread: owns the process's main context (the menu library queues its
// work there), puts the icon on the bus, serves the bus's calls until the icon is stopped, then
// takes it off again.
void run_tray_thread(TrayThread& state) {
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) {
        finish(state, "the main context is in use by another thread");
        return;
    }
    std::vector<TrayItemId> ids;
    std::string problem = put_on_bus(state, ids);
    bool serve = false;
    {
        std::lock_guard guard(state.lock);
        if (problem.empty() && state.stop_requested) problem = "the icon was taken down";
        serve = problem.empty();
        if (serve) {
            state.ids = std::move(ids);
            state.ready = true;
        }
        state.changed.notify_all();
    }
    while (serve && !stop_requested(state))
        g_main_context_iteration(context, TRUE);
    take_off_bus(state);
    g_main_context_release(context);
    finish(state, problem);
}

// Asks the tray thread to take the icon down and end, and waits (bounded) until it has.
void stop_tray_thread(TrayThread& state) {
    std::unique_lock guard(state.lock);
    state.stop_requested = true;
    g_main_context_wakeup(g_main_context_default());
    if (!state.changed.wait_for(guard, kTrayStartTimeout, [&] { return state.finished; }))
        log_tray("the tray thread did not end in time");
}

// --- The icon handle --------------------------------------------------------------------------

// Only one icon at a time: its thread owns the process's main context and the item's paths.
std::atomic<bool> g_icon_alive{false};
std::atomic<unsigned> g_icons_made{0};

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
                      std::function<void(const TrayIconEvent&)> on_icon) override {
        std::lock_guard guard(state_->lock);
        state_->on_menu = std::move(on_menu);
        state_->on_icon = std::move(on_icon);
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
    state->spec = spec;
    state->icon_dir = icon_dir->string();
    state->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
                      std::to_string(++g_icons_made);
    state->deadline = Clock::now() + kTrayStartTimeout;
    const ThreadStart started = spawn_named_thread("tray", [state] { run_tray_thread(*state); });
    if (!started) {
        g_icon_alive = false;
        log_tray("no tray icon: the tray thread cannot start: " + started.error);
        return nullptr;
    }

    std::vector<TrayItemId> ids;
    bool shown = false;
    {
        // The thread keeps to the deadline itself; the margin lets it say why it gave up.
        std::unique_lock guard(state->lock);
        state->changed.wait_until(guard, state->deadline + kBusTimeout,
                                  [&] { return state->ready || state->finished; });
        shown = state->ready && !state->finished;
        if (shown) ids = state->ids;
    }
    if (!shown) {
        stop_tray_thread(*state);
        g_icon_alive = false;
        std::lock_guard guard(state->lock);
        log_tray("no tray icon: " + (state->error.empty()
                                         ? std::string("the tray thread did not answer in time")
                                         : state->error));
        return nullptr;
    }
    log_tray("tray icon shown through the StatusNotifier host");
    return std::make_unique<StatusNotifierIcon>(std::move(state), std::move(ids));
}

}  // namespace tidebell::platform::linux_impl
