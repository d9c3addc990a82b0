// A tray facility for tests: it records what it was asked to show, gives the menu items
// identifiers, and lets a test choose menu items and click the icon. It can be told to fail, as
// a system without a tray does.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tray.hpp"

namespace tidebell::testing {

class FakeTray final : public Tray {
  public:
    // Identifiers the fake gives the menu items: the first item gets kFirstItemId, the next one
    // more, and so on; separators get none.
    static constexpr TrayItemId kFirstItemId = 101;

    std::unique_ptr<TrayIcon> build_icon(const TrayIconSpec& spec) override;

    // Every later build_icon answers nothing.
    void fail_builds() { fail_ = true; }

    // What the last build_icon was asked to show; nothing before the first call.
    const std::optional<TrayIconSpec>& last_spec() const { return last_spec_; }
    int build_calls() const { return build_calls_; }

    // True while the icon the fake built last is alive and has its handlers.
    bool icon_shown() const;

    // Chooses the menu item with this label (separators cannot be chosen); false when the icon
    // is gone or has no such item.
    bool choose(const std::string& label);
    // Delivers a menu event with any identifier.
    void choose_id(TrayItemId id);
    // Delivers an event on the icon.
    void icon_event(const TrayIconEvent& event);

  private:
    struct Handlers {
        std::vector<TrayItemId> ids;
        std::vector<std::string> labels;
        std::function<void(TrayItemId)> on_menu;
        std::function<void(const TrayIconEvent&)> on_icon;
        bool alive = true;
    };
    class Icon;

    bool fail_ = false;
    int build_calls_ = 0;
    std::optional<TrayIconSpec> last_spec_;
    std::shared_ptr<Handlers> current_;
};

}  // namespace tidebell::testing
