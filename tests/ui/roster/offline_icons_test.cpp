// Every window test draws with downloads that never leave the process: the shared ship
// silhouettes, build icons and clan emblems get addresses on a closed local port and a pool that
// keeps their jobs unrun, so a Fleet panel of a ship without a built-in silhouette stays blank
// (Pending) instead of loading the ship database or reaching the network.
#include <gtest/gtest.h>

#include "support_ui/recording_window.hpp"
#include "ui/clan/clan_emblem.hpp"
#include "ui/roster/build_icons.hpp"
#include "ui/roster/ship_icon.hpp"

namespace tidebell::ui {
namespace {

IconServices offline_services() {
    IconServices services = default_icon_services();
    services.fetch = [](const std::string&) { return HttpResult{std::nullopt, "offline", {}}; };
    services.submit = [](BackgroundJob) { return std::string(); };
    return services;
}

class OfflineIcons : public ::testing::Environment {
  public:
    void SetUp() override {
        replace_shared_ship_icons(offline_services(), [](std::int64_t id) {
            return std::optional<std::string>("http://127.0.0.1:9/icons/" + std::to_string(id));
        });
        replace_shared_build_icons(offline_services(), [] { return "http://127.0.0.1:9"; });
        replace_shared_clan_emblems(offline_services(), [] { return "http://127.0.0.1:9"; });
    }
};

[[maybe_unused]] ::testing::Environment* const kOfflineIcons =
    ::testing::AddGlobalTestEnvironment(new OfflineIcons);

TEST(OfflineIconsTest, SharedDownloadsStayPendingWithoutARequest) {
    testing::RecordingWindow window;
    EXPECT_FALSE(request_ship_icon(window, "Malta", 3'760'175'056));
    ASSERT_TRUE(shared_ship_icons().downloads().state("3760175056"));
    EXPECT_TRUE(
        std::holds_alternative<IconPending>(*shared_ship_icons().downloads().state("3760175056")));
    EXPECT_FALSE(request_build_icon(window, "skill_icons", "gun_feeder.png"));
    EXPECT_TRUE(window.requests().empty());
    EXPECT_TRUE(window.repaint_delays().empty());
}

}  // namespace
}  // namespace tidebell::ui
