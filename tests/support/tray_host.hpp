// The program's tray as a host on the test kit's private bus sees it: the registered item found
// through the watcher, its menu read and clicked, the icon clicked; and the requests the tray's
// handlers hand the window, recorded on the tray's thread and waited for as long as the tray
// itself may take.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/tray.hpp"
#include "support/session_bus.hpp"

namespace tidebell::testing {

// The requests the tray raised, in order.
class TrayRequestLog {
  public:
    // A sink that records each request after handing it to `then` (when given).
    TrayRequestSink sink(TrayRequestSink then = {});
    // The requests once at least `count` have come, or all that came within the tray's bound.
    std::vector<TrayRequest> wait_for(std::size_t count);

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<TrayRequest> requests_;
};

// The first item the watcher took, as a host reaches it.
class TrayHost {
  public:
    TrayHost(const std::string& address, const TestStatusNotifierWatcher& watcher);

    // Empty when the item was found and its menu read, else why not.
    const std::string& error() const { return error_; }
    // The menu's labels top to bottom, "---" for a separator.
    std::vector<std::string> menu_labels() const;
    // Clicks the menu entry with this label; false (with the reason in error()) when none.
    bool click_menu(const std::string& label);
    // Calls one of the item's click methods, "Activate" by default.
    bool click_icon(const std::string& method = "Activate");
    BusClient& client() { return client_; }
    const std::string& bus_name() const { return name_; }
    const std::string& path() const { return path_; }

  private:
    BusClient client_;
    std::string name_;
    std::string path_;
    std::string menu_;
    std::vector<BusMenuEntry> entries_;
    std::string error_;
};

}  // namespace tidebell::testing
