/*
 * Gives tray tests a D-Bus session of their own, with both ends of the conversation under test
 * control. PrivateSessionBus starts a dbus-daemon and publishes its address in the environment;
 * the watcher and the client then connect to an address passed to them. The watcher answers
 * registrations on its own thread and records them under a mutex, so a test can wait for an item
 * and then use BusClient to read its properties, list its menu or click it. Failures are kept as
 * error text instead of being thrown, and destructors cope with objects whose setup stopped
 * halfway.
 */
#include "support/session_bus.hpp"

#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/linux/linux_platform.hpp"

// POSIX leaves this declaration to the program; the daemon is started with the same environment as
// the test.
extern char** environ;

namespace tidebell::testing {

namespace {

// Takes ownership of the error: the message is copied before the error is freed. Null is accepted
// and yields a generic text.
std::string take_error(GError* error) {
    if (!error) return "unknown error";
    std::string text = error->message ? error->message : "unknown error";
    g_error_free(error);
    return text;
}

// Opens a separate connection rather than GLib's shared one, so closing it affects nobody else.
// The client flag makes this side begin authentication, and the message bus flag makes GLib send
// the Hello call that earns a unique name. `error` is written only on failure.
GDBusConnection* connect(const std::string& address, std::string& error) {
    GError* failure = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure);
    if (!bus) error = "cannot connect to " + address + ": " + take_error(failure);
    return bus;
}

void disconnect(GDBusConnection* bus) {
    if (!bus) return;
    // Closed explicitly, because dropping one reference does not close a connection that something
    // else still holds.
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
}

// As long as the tray itself may take to answer.
constexpr int kCallTimeoutMs = static_cast<int>(platform::linux_impl::kTrayStartTimeout.count());

}  // namespace

// --- The private bus --------------------------------------------------------------------------

PrivateSessionBus::PrivateSessionBus() {
    int out[2];
    if (::pipe(out) != 0) {
        error_ = "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: the write end becomes standard output first,
    // then both original descriptors can be closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    // --nofork keeps the daemon as the direct child, so pid_ is the process that the destructor
    // signals and waits for.
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address", nullptr};
    const int spawned = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr,
                                     const_cast<char* const*>(argv), environ);
    // The parent closes its own copy of the write end next. While that stayed open, a daemon that
    // exited early would never produce an end of file on the read side.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        // posix_spawnp returns an error number and leaves the pid unspecified on failure; -1 tells
        // the destructor that there is no child.
        pid_ = -1;
        ::close(out[0]);
        error_ = "dbus-daemon cannot start (is the dbus package installed?)";
        return;
    }
    // The daemon prints its address on one line once it listens.
    std::string line;
    pollfd wait{out[0], POLLIN, 0};
    // The address may arrive in pieces, so reads are appended until a newline shows up. The 5000
    // ms limit applies to each wait, not to the whole loop; a timeout or a poll error ends it.
    while (line.find('\n') == std::string::npos && ::poll(&wait, 1, 5000) > 0) {
        char buffer[256];
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    const auto end = line.find('\n');
    // Covers a timeout, an early exit and an empty line. The child's pid is kept, so the
    // destructor still stops it, and address_ stays empty.
    if (end == std::string::npos || end == 0) {
        error_ = "dbus-daemon printed no address";
        return;
    }
    address_ = line.substr(0, end);
    // Set only once the address is known, so a failed start leaves the variable as it was. Code
    // that opens the session bus from here on reaches this daemon.
    env_.set("DBUS_SESSION_BUS_ADDRESS", address_);
}

PrivateSessionBus::~PrivateSessionBus() {
    // Nothing was started. The check also matters for kill, which takes a pid of -1 to mean every
    // process it may signal.
    if (pid_ <= 0) return;
    // GLib's shared session connection ends the process when its bus goes away; this bus is
    // about to, on purpose.
    GDBusConnection* shared = nullptr;
    if (!address_.empty()) {
        // Returns the existing shared connection, or opens one if there is none, and adds a
        // reference in either case. Exit-on-close has to be off before the daemon is signalled.
        shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (shared != nullptr) g_dbus_connection_set_exit_on_close(shared, FALSE);
    }
    ::kill(pid_, SIGTERM);
    // Waiting reaps the child and ensures that the daemon is gone before the shared connection is
    // dealt with.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    if (shared != nullptr) {
        // The next test's bus needs a new shared connection, and GLib hands out the old one for
        // as long as anything holds it: its notice of the close, queued on the process's main
        // context, does until that context has run it.
        g_dbus_connection_close_sync(shared, nullptr, nullptr);
        // FALSE makes each iteration non-blocking, so the loop ends once nothing is ready to run;
        // TRUE could wait forever.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_object_unref(shared);
    }
}

// --- The watcher ------------------------------------------------------------------------------

namespace {

// GLib checks incoming calls against this description before passing them on, so on_call can rely
// on a single string argument and on_get sees only the three properties. A method or property
// added here needs a matching branch there.
constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

}  // namespace

// `items` is shared by the service thread and the test thread and is guarded by `lock`. The other
// fields are set before the thread starts, which is why on_get reads host_registered without
// locking.
struct TestStatusNotifierWatcher::Impl {
    bool host_registered = true;
    std::string error;
    GDBusConnection* bus = nullptr;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    guint object_id = 0;
    std::thread thread;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<Item> items;

    static void on_call(GDBusConnection* connection, const gchar* sender, const gchar*,
                        const gchar*, const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const gchar* argument = nullptr;
        // "&s" borrows the text from `parameters` without copying it; the strings built below make
        // their own copies.
        g_variant_get(parameters, "(&s)", &argument);
        // A host registration skips this branch and simply gets the empty reply.
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            {
                std::lock_guard guard(self->lock);
                // Sender and argument are stored raw, because an item may register with a bus name
                // or with an object path; Item::bus_name and Item::object_path tell them apart.
                self->items.push_back({sender ? sender : "", argument ? argument : ""});
                self->changed.notify_all();
            }
            // Joined as in the property list: ":1.5" and "/StatusNotifierItem" give
            // ":1.5/StatusNotifierItem". The signal is sent after the lock is released, and its
            // null destination broadcasts it.
            const std::string service =
                std::string(sender ? sender : "") + (argument ? argument : "");
            g_dbus_connection_emit_signal(
                connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                "StatusNotifierItemRegistered", g_variant_new("(s)", service.c_str()), nullptr);
        }
        // Each call needs exactly one reply, and this one also consumes the invocation. Null
        // stands for an empty result.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* property, GError**, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
            return g_variant_new_boolean(self->host_registered);
        if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
        // The remaining property is the item list. Giving the builder its type up front lets it
        // produce a valid empty array when nothing has registered.
        GVariantBuilder names;
        g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
        std::lock_guard guard(self->lock);
        for (const Item& item : self->items)
            g_variant_builder_add(&names, "s", (item.sender + item.argument).c_str());
        return g_variant_builder_end(&names);
    }
};

// Exports the object first and requests the name second, so nobody can find the name without the
// object behind it. Calls that arrive before the thread runs wait in the context. Each early
// return leaves the later fields null or zero, which the destructor checks.
TestStatusNotifierWatcher::TestStatusNotifierWatcher(const std::string& address,
                                                     bool host_registered)
    : impl_(std::make_unique<Impl>()) {
    Impl& impl = *impl_;
    impl.host_registered = host_registered;
    impl.bus = connect(address, impl.error);
    if (!impl.bus) return;

    // Calls are served on the context that is the thread default when the object is registered.
    impl.context = g_main_context_new();
    g_main_context_push_thread_default(impl.context);
    GError* failure = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, &failure);
    static const GDBusInterfaceVTable vtable = {&Impl::on_call, &Impl::on_get, nullptr, {}};
    // The callbacks receive the heap-allocated Impl, whose address does not change when this
    // constructor returns. The registration keeps its own reference to the interface description,
    // so the node can be released right after.
    impl.object_id = g_dbus_connection_register_object(
        impl.bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, &impl, nullptr, &failure);
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(impl.context);
    if (impl.object_id == 0) {
        impl.error = "cannot export the watcher: " + take_error(failure);
        return;
    }
    // Flag 4 is DO_NOT_QUEUE in the D-Bus specification: a name that is already owned is refused
    // at once instead of being queued for.
    GVariant* reply = g_dbus_connection_call_sync(
        impl.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &failure);
    if (!reply) {
        impl.error = "cannot own the watcher's name: " + take_error(failure);
        return;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // 1 means that this connection is now the primary owner; any other answer means that calls to
    // the name would go elsewhere.
    if (answer != 1) {
        impl.error = "the watcher's name is taken";
        return;
    }
    // Created only after every earlier step worked, so a non-null loop also tells the destructor
    // that there is a thread to join.
    impl.loop = g_main_loop_new(impl.context, FALSE);
    impl.thread = std::thread([&impl] {
        g_main_context_push_thread_default(impl.context);
        g_main_loop_run(impl.loop);
        g_main_context_pop_thread_default(impl.context);
    });
}

// The thread is joined first, so no callback can still be using Impl. Then the object is
// withdrawn, the connection closed, and the context drained before it is released.
TestStatusNotifierWatcher::~TestStatusNotifierWatcher() {
    Impl& impl = *impl_;
    if (impl.loop) {
        g_main_loop_quit(impl.loop);
        impl.thread.join();
        g_main_loop_unref(impl.loop);
    }
    if (impl.object_id != 0) g_dbus_connection_unregister_object(impl.bus, impl.object_id);
    disconnect(impl.bus);
    if (impl.context) {
        // Whatever the unregistration left queued is released with the context.
        while (g_main_context_iteration(impl.context, FALSE)) {
        }
        g_main_context_unref(impl.context);
    }
}

// An argument starting with '/' is a path on the caller's own connection, so the sender is the
// name to call: ":1.7" with "/Tray" gives ":1.7". Any other argument is itself the bus name.
std::string TestStatusNotifierWatcher::Item::bus_name() const {
    return argument.starts_with('/') ? sender : argument;
}

// The counterpart of bus_name: an item that registered by name is expected at the conventional
// path.
std::string TestStatusNotifierWatcher::Item::object_path() const {
    return argument.starts_with('/') ? argument : "/StatusNotifierItem";
}

// Empty when the watcher is serving. Only the constructor writes it, so no lock is needed.
const std::string& TestStatusNotifierWatcher::error() const {
    return impl_->error;
}

// Returns a copy made under the lock, since the service thread may append at any moment.
std::vector<TestStatusNotifierWatcher::Item> TestStatusNotifierWatcher::items() const {
    std::lock_guard guard(impl_->lock);
    return impl_->items;
}

bool TestStatusNotifierWatcher::wait_for_items(std::size_t count,
                                               std::chrono::milliseconds timeout) const {
    std::unique_lock guard(impl_->lock);
    // The predicate is tested before waiting, so items that registered earlier count and spurious
    // wake-ups do not. The result is false only if the count is still too low at the timeout.
    return impl_->changed.wait_for(guard, timeout, [&] { return impl_->items.size() >= count; });
}

// --- Calls of the test ------------------------------------------------------------------------

struct BusClient::Connection {
    GDBusConnection* bus = nullptr;
};

namespace {

// One property's value (to unref), or nothing with the reason in `error`.
GVariant* get_property(GDBusConnection* bus, const std::string& name, const std::string& path,
                       const std::string& interface, const std::string& property,
                       std::string& error) {
    // `error` is left alone here, so the text from the failed connect survives.
    if (!bus) return nullptr;
    GError* failure = nullptr;
    // NO_AUTO_START makes a missing service an error instead of having the bus launch one.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, name.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface.c_str(), property.c_str()), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &failure);
    if (!reply) {
        error = take_error(failure);
        return nullptr;
    }
    GVariant* value = nullptr;
    // Unpacks the variant and returns a new reference to the inner value, which therefore outlives
    // the reply.
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

}  // namespace

BusClient::BusClient(const std::string& address) : bus_(std::make_unique<Connection>()) {
    bus_->bus = connect(address, error_);
}

BusClient::~BusClient() {
    disconnect(bus_->bus);
}

std::optional<std::string> BusClient::text_property(const std::string& name,
                                                    const std::string& path,
                                                    const std::string& interface,
                                                    const std::string& property) {
    GVariant* value = get_property(bus_->bus, name, path, interface, property, error_);
    if (!value) return std::nullopt;
    std::optional<std::string> out;
    // Object paths are read as text too. Another type gives no value without touching error_, so
    // an empty result alone does not prove that the call failed.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
        out = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return out;
}

std::vector<BusMenuEntry> BusClient::menu_layout(const std::string& name,
                                                 const std::string& menu_path) {
    std::vector<BusMenuEntry> out;
    if (!bus_->bus) return out;
    GError* failure = nullptr;
    const gchar* no_names[] = {nullptr};
    // Asks for parent 0, the root, to depth 1, so submenus are not expanded; the empty name list
    // requests all properties. The reply holds a revision and then the root as id, properties and
    // children, hence the indexes 1 and 2 below.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_->bus, name.c_str(), menu_path.c_str(), "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(ii^as)", 0, 1, no_names), G_VARIANT_TYPE("(u(ia{sv}av))"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &failure);
    if (!reply) {
        error_ = take_error(failure);
        return out;
    }
    GVariant* root = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    const gsize count = g_variant_n_children(children);
    for (gsize i = 0; i < count; ++i) {
        // Each child arrives boxed in a variant and has to be unwrapped before its fields can be
        // read.
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        BusMenuEntry entry;
        gint32 id = 0;
        GVariant* properties = nullptr;
        g_variant_get_child(child, 0, "i", &id);
        properties = g_variant_get_child_value(child, 1);
        entry.id = id;
        const gchar* text = nullptr;
        // A lookup fails when the key is absent or has another type, and the entry then keeps its
        // default. The borrowed text belongs to `properties`, so it is copied into the entry
        // before that is released.
        if (g_variant_lookup(properties, "type", "&s", &text)) entry.type = text;
        if (g_variant_lookup(properties, "label", "&s", &text)) entry.label = text;
        gboolean flag = TRUE;
        if (g_variant_lookup(properties, "visible", "b", &flag)) entry.visible = flag;
        if (g_variant_lookup(properties, "enabled", "b", &flag)) entry.enabled = flag;
        g_variant_unref(properties);
        g_variant_unref(child);
        g_variant_unref(boxed);
        out.push_back(entry);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(reply);
    return out;
}

bool BusClient::click_menu_entry(const std::string& name, const std::string& menu_path, int id) {
    if (!bus_->bus) return false;
    GError* failure = nullptr;
    // The arguments are the entry id, the event name, its data and a timestamp. With no reply type
    // given, any answer is accepted: true means that the call was answered without an error, not
    // that the entry had its effect.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_->bus, name.c_str(), menu_path.c_str(), "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &failure);
    if (!reply) {
        error_ = take_error(failure);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

std::optional<std::string> BusClient::printed_property(const std::string& name,
                                                       const std::string& path,
                                                       const std::string& interface,
                                                       const std::string& property) {
    GVariant* value = get_property(bus_->bus, name, path, interface, property, error_);
    if (!value) return std::nullopt;
    // TRUE adds type annotations, so an unsigned 5 prints as "uint32 5". Strings come out quoted,
    // unlike those from text_property.
    gchar* text = g_variant_print(value, TRUE);
    std::string out = text;
    g_free(text);
    g_variant_unref(value);
    return out;
}

// `method` must be one that takes two integers, such as Activate; they are screen coordinates,
// sent as 0, 0.
bool BusClient::click_item(const std::string& name, const std::string& path,
                           const std::string& method) {
    if (!bus_->bus) return false;
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_->bus, name.c_str(), path.c_str(), "org.kde.StatusNotifierItem", method.c_str(),
        g_variant_new("(ii)", 0, 0), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
        nullptr, &failure);
    if (!reply) {
        error_ = take_error(failure);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

// False means either that nobody owns the name or that the question failed; only a failure writes
// error_. Successful calls do not clear that text, so it may stem from an earlier call.
bool BusClient::name_has_owner(const std::string& name) {
    if (!bus_->bus) return false;
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &failure);
    if (!reply) {
        error_ = take_error(failure);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

}  // namespace tidebell::testing
