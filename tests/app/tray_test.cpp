/*
 * Checks the tray from its icon's pixels to the events its menu and icon produce. Handler
 * functions turn a menu id or an icon event into an optional TrayRequest, and the create_tray()
 * tests drive the same rules through FakeTray, where a request's code is queued before the raise
 * callback runs. The queue is shared and outlives a single test, so tests that check its contents
 * first empty it with take_tray_events().
 */
#include "app/tray.hpp"

#include <gtest/gtest.h>

#include "support/env_guard.hpp"
#include "support/fake_tray.hpp"

namespace tidebell {
namespace {

struct Pixel {
    int r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

// Pixels are stored row by row, four bytes each in the order red, green, blue, alpha, with n as
// the row width. For (64, 40) at n = 128 the index is 4 * (40 * 128 + 64) = 20736. x and y must
// lie in 0 to n - 1, because the vector is indexed directly.
Pixel at(const std::vector<std::uint8_t>& px, int n, int x, int y) {
    const std::size_t i = 4 * (static_cast<std::size_t>(y) * n + x);
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
}

TEST(AppIcon, SizeAndEmptyForNonPositive) {
    EXPECT_EQ(render_app_icon(128).size(), 4u * 128 * 128);
    EXPECT_EQ(render_app_icon(32).size(), 4u * 32 * 32);
    EXPECT_TRUE(render_app_icon(0).empty());
    EXPECT_TRUE(render_app_icon(-5).empty());
}

TEST(AppIcon, DesignAt128) {
    auto px = render_app_icon(128);
    // Corners lie outside the disc: transparent black.
    EXPECT_EQ(at(px, 128, 0, 0), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(at(px, 128, 127, 127), (Pixel{0, 0, 0, 0}));
    // The centre is plain disc colour.
    EXPECT_EQ(at(px, 128, 64, 40), (Pixel{11, 15, 24, 255}));
    // Inside bar 3 (x 74..86, y 46..88): the accent colour.
    EXPECT_EQ(at(px, 128, 80, 70), (Pixel{226, 61, 77, 255}));
    // The ring runs from light at the top to the accent at the bottom (centre column).
    Pixel top = at(px, 128, 64, 8);
    // Row 119 mirrors row 8 (127 - 8), so both samples lie equally far from the centre and differ
    // only by the gradient.
    Pixel bottom = at(px, 128, 64, 119);
    // The bounds are loose on purpose of the blend: green has to fall from above 180 to below 90,
    // near the accent's 61, while red stays high, near its 226.
    EXPECT_GT(top.g, 180);
    EXPECT_EQ(top.a, 255);
    EXPECT_LT(bottom.g, 90);
    EXPECT_GT(bottom.r, 200);
}

TEST(AppIcon, SoftEdgeIsPartlyTransparent) {
    auto px = render_app_icon(128);
    // Two pixels below the top the ring covers about 40 % of the pixel (radius 61.5 of 62).
    Pixel edge = at(px, 128, 64, 2);
    // Both bounds are strict: 0 would put the pixel outside the disc and 255 would mean a hard
    // edge. Coverage of 40 % gives an alpha of about 102.
    EXPECT_GT(edge.a, 0);
    EXPECT_LT(edge.a, 255);
}

TEST(TrayQueue, KeepsOrderAndDropsBeyond32) {
    take_tray_events();
    push_tray_event(TrayEvent::CheckForUpdates);
    push_tray_event(TrayEvent::Open);
    for (int i = 0; i < 40; ++i)
        push_tray_event(TrayEvent::Quit);
    // 42 events were pushed. The first 32 stay, namely the two distinct ones and 30 Quits, and the
    // last 10 are dropped, so a full queue refuses new events rather than pushing out old ones.
    auto events = take_tray_events();
    ASSERT_EQ(events.size(), kTrayQueueLimit);
    EXPECT_EQ(events[0], TrayEvent::CheckForUpdates);
    EXPECT_EQ(events[1], TrayEvent::Open);
    EXPECT_EQ(events[31], TrayEvent::Quit);
    EXPECT_TRUE(take_tray_events().empty());
}

using testing::FakeTray;
using Kind = TrayIconEvent::Kind;
using Button = TrayIconEvent::Button;

TEST(TrayHandlers, MenuItemsGiveTheirCodes) {
    // The ids stand in menu order: open, check for updates, quit. The bool says whether there is a
    // window, and it is passed on unchanged as the second value of the request.
    const TrayMenuHandlerState state{{7, 8, 9}, true};
    EXPECT_EQ(on_tray_menu_event(state, 7), (TrayRequest{TrayEvent::Open, true}));
    EXPECT_EQ(on_tray_menu_event(state, 8), (TrayRequest{TrayEvent::CheckForUpdates, true}));
    EXPECT_EQ(on_tray_menu_event(state, 9), (TrayRequest{TrayEvent::Quit, true}));
    EXPECT_EQ(on_tray_menu_event(state, 10), std::nullopt);
    // Without a window nothing is raised; the code still goes to the window's next frame.
    EXPECT_EQ(on_tray_menu_event({{7, 8, 9}, false}, 9), (TrayRequest{TrayEvent::Quit, false}));
}

// The third value of an event is true for a button release. A click counts only on release, while
// a double click counts without one. The Leave row carries a left release and still opens nothing,
// so the kind has to match as well.
TEST(TrayHandlers, OnlyALeftReleaseOrLeftDoubleClickOnTheIconCounts) {
    struct Case {
        TrayIconEvent event;
        bool opens;
    };
    const Case cases[] = {
        {{Kind::Click, Button::Left, true}, true},
        {{Kind::DoubleClick, Button::Left, false}, true},
        {{Kind::Click, Button::Left, false}, false},  // the press alone
        {{Kind::Click, Button::Right, true}, false},  // opens the menu, queues nothing
        {{Kind::Click, Button::Middle, true}, false},
        {{Kind::DoubleClick, Button::Right, false}, false},
        {{Kind::Enter, Button::Left, false}, false},
        {{Kind::Move, Button::Left, false}, false},
        {{Kind::Leave, Button::Left, true}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto request = on_tray_icon_event(true, cases[i].event);
        if (cases[i].opens) {
            EXPECT_EQ(request, (TrayRequest{TrayEvent::Open, true})) << "case " << i;
        } else {
            EXPECT_EQ(request, std::nullopt) << "case " << i;
        }
    }
}

TEST(CreateTray, ShowsTheMenuIconAndHoverText) {
    FakeTray fake;
    // The callback may be null here because this test chooses no menu item and sends no icon
    // event.
    auto icon = create_tray(fake, true, nullptr);
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(fake.last_spec().has_value());
    const TrayIconSpec& spec = *fake.last_spec();
    // The flag is set for the two entries that divide the menu. Vectors compare by position, so
    // the order of the entries is checked too.
    const std::vector<TrayMenuEntry> menu = {
        {"Open Tidebell Agent", false},
        {"", true},
        {"Check for updates", false},
        {"", true},
        {"Quit", false},
    };
    EXPECT_EQ(spec.menu, menu);
    EXPECT_EQ(spec.width, 32);
    EXPECT_EQ(spec.height, 32);
    EXPECT_EQ(spec.rgba, render_app_icon(32));
    EXPECT_EQ(spec.hover_text, "Tidebell Agent v1.8.26");
    EXPECT_TRUE(fake.icon_shown());

    icon.reset();
    EXPECT_FALSE(fake.icon_shown()) << "the icon goes away with its handle";
}

TEST(CreateTray, NothingWithoutATray) {
    // The system's tray without a session bus (TempSettings leaves none).
    testing::TempSettings settings;
    EXPECT_EQ(create_tray(system_tray(), true, nullptr), nullptr);
    FakeTray fake;
    fake.fail_builds();
    EXPECT_EQ(create_tray(fake, true, nullptr), nullptr);
    // A failed build yields a null handle after a single attempt; it is not retried.
    EXPECT_EQ(fake.build_calls(), 1);
}

TEST(CreateTray, HandlersQueueTheCodeThenRaiseTheWindow) {
    take_tray_events();
    FakeTray fake;
    std::vector<TrayRequest> raised;
    std::vector<std::vector<TrayEvent>> queued_when_raised;
    // The lambda captures both vectors by reference, so they are declared before the icon and
    // outlive it.
    auto icon = create_tray(fake, true, [&](const TrayRequest& request) {
        raised.push_back(request);
        // Draining the queue inside the callback proves the order: if the window were raised
        // before the code was queued, this entry would be empty. It also leaves each later entry
        // with only its own code.
        queued_when_raised.push_back(take_tray_events());
    });
    ASSERT_NE(icon, nullptr);

    // "Quit" while the window is minimised: the window is raised for it too, and its frame
    // finds the code already queued.
    ASSERT_TRUE(fake.choose("Quit"));
    ASSERT_TRUE(fake.choose("Check for updates"));
    ASSERT_TRUE(fake.choose("Open Tidebell Agent"));
    // No menu item has this id, so it must add nothing to either list.
    fake.choose_id(999);
    EXPECT_EQ(raised, (std::vector<TrayRequest>{{TrayEvent::Quit, true},
                                                {TrayEvent::CheckForUpdates, true},
                                                {TrayEvent::Open, true}}));
    EXPECT_EQ(queued_when_raised,
              (std::vector<std::vector<TrayEvent>>{
                  {TrayEvent::Quit}, {TrayEvent::CheckForUpdates}, {TrayEvent::Open}}));
}

// Of the five left-button events, the two presses give nothing, while the two releases and the
// double click give one Open each, three in all. The right release adds none. The callback runs
// once per queued event, so repeated opens are not merged.
TEST(CreateTray, ALeftDoubleClickQueuesThreeOpens) {
    take_tray_events();
    FakeTray fake;
    int raised = 0;
    auto icon = create_tray(fake, true, [&](const TrayRequest&) { ++raised; });
    ASSERT_NE(icon, nullptr);
    // The facility reports a double click as press, release, double click, press, release.
    fake.icon_event({Kind::Click, Button::Left, false});
    fake.icon_event({Kind::Click, Button::Left, true});
    fake.icon_event({Kind::DoubleClick, Button::Left, false});
    fake.icon_event({Kind::Click, Button::Left, false});
    fake.icon_event({Kind::Click, Button::Left, true});
    fake.icon_event({Kind::Click, Button::Right, true});
    EXPECT_EQ(take_tray_events(),
              (std::vector<TrayEvent>{TrayEvent::Open, TrayEvent::Open, TrayEvent::Open}));
    EXPECT_EQ(raised, 3);
}

}  // namespace
}  // namespace tidebell
