/*
 * Builds fake icons that share one Handlers record with the tray, so a test can drive the menu
 * while the code under test owns the icon. build_icon makes the record and keeps it in current_,
 * set_handlers fills in the callbacks, and the icon's destructor marks it dead. Events are
 * delivered only while the record is alive and holds both callbacks.
 */
#include "support/fake_tray.hpp"

#include <utility>

namespace tidebell::testing {

class FakeTray::Icon final : public TrayIcon {
  public:
    explicit Icon(std::shared_ptr<Handlers> handlers) : handlers_(std::move(handlers)) {}
    ~Icon() override { handlers_->alive = false; }

    std::vector<TrayItemId> item_ids() const override { return handlers_->ids; }
    void set_handlers(std::function<void(TrayItemId)> on_menu,
                      std::function<void(const TrayIconEvent&)> on_icon) override {
        handlers_->on_menu = std::move(on_menu);
        handlers_->on_icon = std::move(on_icon);
    }

  private:
    std::shared_ptr<Handlers> handlers_;
};

std::unique_ptr<TrayIcon> FakeTray::build_icon(const TrayIconSpec& spec) {
    ++build_calls_;
    last_spec_ = spec;
    if (fail_) return nullptr;
    auto handlers = std::make_shared<Handlers>();
    TrayItemId next = kFirstItemId;
    for (const TrayMenuEntry& entry : spec.menu) {
        // Separators use up no identifier: item, separator, item gives the items 101 and 102. ids
        // and labels grow together, so choose can look up both by one index.
        if (entry.separator) continue;
        handlers->ids.push_back(next++);
        handlers->labels.push_back(entry.label);
    }
    current_ = handlers;
    return std::make_unique<Icon>(std::move(handlers));
}

bool FakeTray::icon_shown() const {
    return current_ && current_->alive && current_->on_menu && current_->on_icon;
}

bool FakeTray::choose(const std::string& label) {
    if (!icon_shown()) return false;
    for (std::size_t i = 0; i < current_->labels.size(); ++i) {
        if (current_->labels[i] == label) {
            current_->on_menu(current_->ids[i]);
            return true;
        }
    }
    return false;
}

void FakeTray::choose_id(TrayItemId id) {
    if (icon_shown()) current_->on_menu(id);
}

void FakeTray::icon_event(const TrayIconEvent& event) {
    if (icon_shown()) current_->on_icon(event);
}

}  // namespace tidebell::testing
