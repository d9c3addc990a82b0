// A real session bus for tests of desktop services: a private bus daemon, a StatusNotifierWatcher
// on it standing in for the desktop's tray host, and the few calls a test makes to look at what
// the program put on the bus. Plain GDBus underneath; nothing of GLib shows here.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/env_guard.hpp"

namespace tidebell::testing {

// A bus daemon of this test's own ("dbus-daemon --session"). While the object lives,
// DBUS_SESSION_BUS_ADDRESS points at it (restored afterwards); the daemon is ended with the
// object.
class PrivateSessionBus {
  public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon runs, else why it does not.
    const std::string& error() const { return error_; }
    const std::string& address() const { return address_; }

  private:
    pid_t pid_ = -1;
    std::string address_;
    std::string error_;
    EnvGuard env_;
};

// A StatusNotifierWatcher on the bus at `address`: it owns "org.kde.StatusNotifierWatcher" at
// "/StatusNotifierWatcher", records every RegisterStatusNotifierItem, and answers
// IsStatusNotifierHostRegistered with `host_registered`. Its calls are served on a thread of its
// own until the object goes.
class TestStatusNotifierWatcher {
  public:
    struct Item {
        std::string sender;    // the registering connection's unique name
        std::string argument;  // what it passed: a bus name or an object path

        // Where a host finds the item: the name it gave with the default path, or the sender
        // with the path it gave.
        std::string bus_name() const;
        std::string object_path() const;
    };

    explicit TestStatusNotifierWatcher(const std::string& address, bool host_registered = true);
    ~TestStatusNotifierWatcher();
    TestStatusNotifierWatcher(const TestStatusNotifierWatcher&) = delete;
    TestStatusNotifierWatcher& operator=(const TestStatusNotifierWatcher&) = delete;

    // Empty when the watcher owns its name, else why not.
    const std::string& error() const;
    std::vector<Item> items() const;
    // Waits until at least `count` items have registered; false when the time ran out.
    bool wait_for_items(std::size_t count, std::chrono::milliseconds timeout) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One line of a D-Bus menu's top level (com.canonical.dbusmenu GetLayout).
struct BusMenuEntry {
    int id = 0;
    std::string type;   // "separator", or empty for a plain item
    std::string label;  // empty for a separator
    bool visible = true;
    bool enabled = true;
};

// Calls a test makes on the bus at `address`, over a connection of its own.
class BusClient {
  public:
    explicit BusClient(const std::string& address);
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    const std::string& error() const { return error_; }
    // A string or object-path property, or nothing.
    std::optional<std::string> text_property(const std::string& name, const std::string& path,
                                             const std::string& interface,
                                             const std::string& property);
    // The menu's top-level entries in order; empty when it cannot be read.
    std::vector<BusMenuEntry> menu_layout(const std::string& name, const std::string& menu_path);
    // Sends the "clicked" event for one entry; false when the call failed.
    bool click_menu_entry(const std::string& name, const std::string& menu_path, int id);
    // Any property in GVariant's text form (g_variant_print with types), or nothing.
    std::optional<std::string> printed_property(const std::string& name, const std::string& path,
                                                const std::string& interface,
                                                const std::string& property);
    // Calls a StatusNotifierItem click method ("Activate", "SecondaryActivate", "ContextMenu")
    // at (0, 0) as a host does; false when the call failed.
    bool click_item(const std::string& name, const std::string& path, const std::string& method);
    // Whether a connection owns `name` on the bus.
    bool name_has_owner(const std::string& name);

  private:
    struct Connection;
    std::unique_ptr<Connection> bus_;
    std::string error_;
};

}  // namespace tidebell::testing
