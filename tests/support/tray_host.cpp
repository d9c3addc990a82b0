/*
 * Plays the desktop's side of a tray icon for tests and records the requests passed to a sink. The
 * TrayHost constructor takes the first registered item and reads its menu once; label lookups and
 * menu clicks then work on that stored copy. A test clicks, then blocks in wait_for until the
 * resulting requests are logged.
 */
#include "support/tray_host.hpp"

#include "platform/linux/linux_platform.hpp"

namespace tidebell::testing {

TrayRequestSink TrayRequestLog::sink(TrayRequestSink then) {
    // Captures a bare `this`, so the log must outlive the returned function.
    return [this, then = std::move(then)](const TrayRequest& request) {
        // Runs before the lock is taken, so `then` may use the log without deadlock, and a waiter
        // that sees a request knows its handler has returned.
        if (then) then(request);
        std::lock_guard guard(lock_);
        requests_.push_back(request);
        changed_.notify_all();
    };
}

std::vector<TrayRequest> TrayRequestLog::wait_for(std::size_t count) {
    std::unique_lock guard(lock_);
    // Requests logged earlier count too; on timeout the returned list is shorter than `count`.
    changed_.wait_for(guard, platform::linux_impl::kTrayStartTimeout,
                      [&] { return requests_.size() >= count; });
    return requests_;
}

TrayHost::TrayHost(const std::string& address, const TestStatusNotifierWatcher& watcher)
    : client_(address) {
    // A failed step returns early with `entries_` still empty, so later menu clicks find no label.
    if (!client_.error().empty()) {
        error_ = client_.error();
        return;
    }
    if (!watcher.wait_for_items(1, platform::linux_impl::kTrayStartTimeout)) {
        error_ = "the watcher took no item";
        return;
    }
    const TestStatusNotifierWatcher::Item item = watcher.items().at(0);
    name_ = item.bus_name();
    path_ = item.object_path();
    const auto menu = client_.text_property(name_, path_, "org.kde.StatusNotifierItem", "Menu");
    if (!menu) {
        error_ = "the item has no menu: " + client_.error();
        return;
    }
    menu_ = *menu;
    entries_ = client_.menu_layout(name_, menu_);
    if (entries_.empty()) error_ = "the menu cannot be read: " + client_.error();
}

std::vector<std::string> TrayHost::menu_labels() const {
    std::vector<std::string> labels;
    for (const BusMenuEntry& entry : entries_)
        labels.push_back(entry.type == "separator" ? "---" : entry.label);
    return labels;
}

bool TrayHost::click_menu(const std::string& label) {
    for (const BusMenuEntry& entry : entries_) {
        // The first match wins among equal labels; hidden or disabled entries are clicked too.
        if (entry.type != "separator" && entry.label == label) {
            if (client_.click_menu_entry(name_, menu_, entry.id)) return true;
            error_ = client_.error();
            return false;
        }
    }
    error_ = "no menu entry \"" + label + "\"";
    return false;
}

bool TrayHost::click_icon(const std::string& method) {
    if (client_.click_item(name_, path_, method)) return true;
    error_ = client_.error();
    return false;
}

}  // namespace tidebell::testing
