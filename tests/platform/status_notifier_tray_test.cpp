/*
 * Drives the tray icon over a private session bus, with a test watcher in the panel's place and a
 * bus client in the user's. An icon is built from a sample spec, registers with the watcher, and
 * is then inspected and clicked through the bus; its handlers record what arrives. The watcher has
 * to be running before the icon is built, because without a watcher or a registered host the build
 * returns null and logs the reason. The last tests cover a missing bus and how its address is
 * chosen.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "core/image_io.hpp"
#include "platform/linux/linux_platform.hpp"
#include "support/env_guard.hpp"
#include "support/session_bus.hpp"

namespace tidebell::platform::linux_impl {
namespace {

using namespace std::chrono_literals;
using tidebell::testing::BusClient;
using tidebell::testing::BusMenuEntry;
using tidebell::testing::PrivateSessionBus;
using tidebell::testing::read_file;
using tidebell::testing::TempSettings;
using tidebell::testing::TestStatusNotifierWatcher;

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// Three items and two separators make five menu entries, so positions 0, 2 and 4 belong to items
// 0, 1 and 2. The four pixels are red, green, blue and fully transparent; their differing channels
// expose a wrong byte order.
TrayIconSpec sample_spec() {
    TrayIconSpec spec;
    spec.menu = {{"First", false}, {"", true}, {"Second", false}, {"", true}, {"Third", false}};
    spec.width = 2;
    spec.height = 2;
    spec.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
    spec.hover_text = "Tidebell Agent v1.8.26";
    return spec;
}

// The tray lines of the error log.
std::vector<std::string> tray_log_lines(const TempSettings& settings) {
    std::vector<std::string> lines;
    const std::string log = read_file(settings.file("crash.log"));
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        // A last line without a newline still counts. For "a\nb" the first pass takes "a" and
        // moves to 2; the second finds no newline, takes "b" up to the size 3 and moves to 4,
        // which ends the loop. A closing newline adds no empty line.
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.find("| tray |") != std::string::npos) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// What the handlers were called with, on the tray's own thread.
struct HandlerCalls {
    // Guards both lists, since the handlers run on another thread than the test that waits for
    // them.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<TrayItemId> ids;
    std::vector<TrayIconEvent> clicks;

    // The handlers keep a pointer to this object, so it must outlive the icon's last call to them.
    // The test drops the icon while the object still exists.
    void install(TrayIcon& icon) {
        icon.set_handlers(
            [this](TrayItemId id) {
                std::lock_guard guard(lock);
                ids.push_back(id);
                changed.notify_all();
            },
            [this](const TrayIconEvent& event) {
                std::lock_guard guard(lock);
                clicks.push_back(event);
                changed.notify_all();
            });
    }
    // Waits, as long as the tray may take, until both lists are at least this long.
    void wait_for(std::size_t id_count, std::size_t click_count) {
        std::unique_lock guard(lock);
        // The predicate is checked under the lock before sleeping, so calls that came in earlier
        // are not missed. A timeout is not reported here: the lists are simply shorter, and the
        // caller's checks on them fail.
        changed.wait_for(guard, kTrayStartTimeout,
                         [&] { return ids.size() >= id_count && clicks.size() >= click_count; });
    }
};

// Gives each test its own settings folder and its own bus, so names and log lines from one test do
// not reach the next.
struct TrayOnBus : ::testing::Test {
    TempSettings settings;
    PrivateSessionBus bus;

    // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
    // without a working bus.
    void SetUp() override { ASSERT_EQ(bus.error(), ""); }
};

TEST_F(TrayOnBus, ServesTheItemItsMenuAndItsClicksUntilTheHandleGoes) {
    TestStatusNotifierWatcher watcher(bus.address());
    ASSERT_EQ(watcher.error(), "");
    StatusNotifierTray tray;
    const TrayIconSpec spec = sample_spec();
    std::unique_ptr<TrayIcon> icon = tray.build_icon(spec);
    // A null icon has its reason in the error log, so the log is printed with the failure.
    ASSERT_NE(icon, nullptr) << read_file(settings.file("crash.log"));
    EXPECT_EQ(tray_log_lines(settings).size(), 1u) << "the decision is logged once";

    // The item is registered by a name of its own, which it owns.
    ASSERT_EQ(watcher.items().size(), 1u) << "taken before the icon is handed out";
    const TestStatusNotifierWatcher::Item item = watcher.items().at(0);
    EXPECT_TRUE(item.argument.starts_with("org.kde.StatusNotifierItem-")) << item.argument;
    // The name and path are kept as strings of the test's own, because they are needed again at
    // the end, when the icon is gone.
    const std::string name = item.bus_name();
    const std::string path = item.object_path();
    BusClient client(bus.address());
    ASSERT_EQ(client.error(), "");
    EXPECT_TRUE(client.name_has_owner(name));
    // Gives an empty optional when the property cannot be read, which the end of the test uses to
    // see that the item is gone.
    auto text = [&](const char* property) {
        return client.text_property(name, path, kItemInterface, property);
    };
    auto printed = [&](const char* property) {
        return client.printed_property(name, path, kItemInterface, property).value_or("none");
    };
    EXPECT_EQ(text("Title"), "Tidebell Agent");
    EXPECT_EQ(text("Status"), "Active");
    EXPECT_EQ(text("Id"), "tidebell-agent");
    EXPECT_EQ(printed("ItemIsMenu"), "false") << "a click is the item's, not the menu's";
    // The hover text is the tooltip's title.
    EXPECT_EQ(printed("ToolTip"), "('', @a(iiay) [], 'Tidebell Agent v1.8.26', '')");
    // The pixels as ARGB with the bytes in network order.
    EXPECT_EQ(printed("IconPixmap"),
              "[(2, 2, [byte 0xff, 0xff, 0x00, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0x00, "
              "0xff, 0x00, 0x00, 0x00, 0x00])]");

    // A host that looks icons up by name finds it in the theme folder: the picture, as PNG.
    const auto icon_name = text("IconName");
    const auto theme_path = text("IconThemePath");
    // Both values are dereferenced below, so the test has to stop here if either is missing.
    ASSERT_TRUE(icon_name && theme_path);
    EXPECT_EQ(std::filesystem::path(*theme_path), settings.dir() / "cache");
    const std::vector<std::uint8_t> png = encode_png(spec.rgba, spec.width, spec.height);
    // The file is compared byte for byte with a fresh encoding of the same pixels, so the tray and
    // the test must use the same encoder with the same result.
    EXPECT_EQ(read_file(std::filesystem::path(*theme_path) / (*icon_name + ".png")),
              std::string(png.begin(), png.end()));

    const auto menu = text("Menu");
    ASSERT_TRUE(menu.has_value()) << client.error();
    const std::vector<BusMenuEntry> entries = client.menu_layout(name, *menu);
    ASSERT_EQ(entries.size(), 5u) << client.error();
    // Pairs of type and label. An ordinary entry shows an empty type, and a separator has a type
    // but no label.
    const std::pair<std::string, std::string> expected[] = {
        {"", "First"}, {"separator", ""}, {"", "Second"}, {"separator", ""}, {"", "Third"}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].type, expected[i].first) << "entry " << i;
        EXPECT_EQ(entries[i].label, expected[i].second) << "entry " << i;
        EXPECT_TRUE(entries[i].visible && entries[i].enabled) << "entry " << i;
    }

    // A click on each item reaches the menu handler with that item's identifier; the host's
    // clicks on the icon reach the icon handler as released clicks of their buttons.
    HandlerCalls calls;
    calls.install(*icon);
    // The entries are clicked out of menu order, so a handler that merely counted clicks would be
    // caught. Entries 4, 0 and 2 are the third, first and second items, which gives ids[2],
    // ids[0], ids[1] below.
    for (int index : {4, 0, 2})
        ASSERT_TRUE(client.click_menu_entry(name, *menu, entries[index].id)) << client.error();
    // The three methods stand for the left, middle and right button, in the order of the list of
    // buttons below.
    for (const char* method : {"Activate", "SecondaryActivate", "ContextMenu"})
        ASSERT_TRUE(client.click_item(name, path, method)) << method << ": " << client.error();
    // The clicks are delivered on the tray's thread and may arrive after the client's calls
    // return, so the lists are read after this wait.
    calls.wait_for(3, 3);
    // Separators have no identifier here: five menu entries give three.
    const std::vector<TrayItemId> ids = icon->item_ids();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(calls.ids, (std::vector<TrayItemId>{ids[2], ids[0], ids[1]}));
    using Button = TrayIconEvent::Button;
    ASSERT_EQ(calls.clicks.size(), 3u);
    const Button buttons[] = {Button::Left, Button::Middle, Button::Right};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls.clicks[i].kind, TrayIconEvent::Kind::Click) << i;
        EXPECT_EQ(calls.clicks[i].button, buttons[i]) << i;
        EXPECT_TRUE(calls.clicks[i].released) << i;
    }

    // The icon leaves the bus with its handle: the item, its menu and its name.
    icon.reset();
    EXPECT_FALSE(text("Title").has_value());
    EXPECT_TRUE(client.menu_layout(name, *menu).empty());
    EXPECT_FALSE(client.name_has_owner(name));
}

// A panel that starts again brings a new watcher, which learns of the icon anew.
TEST_F(TrayOnBus, RegistersAgainWithAWatcherThatStartsAgain) {
    // An optional lets the test stop the watcher and start another on the same bus while the icon
    // lives on.
    std::optional<TestStatusNotifierWatcher> watcher(std::in_place, bus.address());
    ASSERT_EQ(watcher->error(), "");
    StatusNotifierTray tray;
    std::unique_ptr<TrayIcon> icon = tray.build_icon(sample_spec());
    ASSERT_NE(icon, nullptr) << read_file(settings.file("crash.log"));
    const std::string name = watcher->items().at(0).argument;
    watcher.reset();
    watcher.emplace(bus.address());
    ASSERT_EQ(watcher->error(), "");
    // Nothing in the test asks the icon to register again; it has to notice the new watcher by
    // itself, which takes time. The same name afterwards shows that the item was kept and not
    // rebuilt.
    ASSERT_TRUE(watcher->wait_for_items(1, kTrayStartTimeout));
    EXPECT_EQ(watcher->items().at(0).argument, name);
}

TEST_F(TrayOnBus, NoIconWithoutAStatusNotifierHost) {
    StatusNotifierTray tray;
    const struct {
        const char* name;
        bool watcher;
        bool host_registered;
        const char* logged;
    } cases[] = {
        {"no watcher", false, false, "no tray icon: no StatusNotifier watcher on the session bus"},
        {"no host", true, false, "no tray icon: the StatusNotifier watcher has no host registered"},
    };
    // Both cases write to one log, so the expected number of lines grows: one after the first
    // case, two after the second. A second line for one refusal would fail the count.
    std::size_t logged = 0;
    for (const auto& c : cases) {
        std::optional<TestStatusNotifierWatcher> watcher;
        if (c.watcher) {
            watcher.emplace(bus.address(), c.host_registered);
            ASSERT_EQ(watcher->error(), "");
        }
        EXPECT_EQ(tray.build_icon(sample_spec()), nullptr) << c.name;
        const std::vector<std::string> lines = tray_log_lines(settings);
        ASSERT_EQ(lines.size(), ++logged) << c.name;
        EXPECT_TRUE(lines.back().ends_with(c.logged)) << lines.back();
        if (watcher) {
            // With no host to show the icon, it must not be registered with the watcher either.
            EXPECT_TRUE(watcher->items().empty()) << c.name;
        }
    }
}

// Does without the fixture because a private bus is just what must be missing. The same tray is
// asked twice, so a failed attempt must not settle the answer for later ones.
TEST(TrayWithoutBus, NoIconAndTheReasonLogged) {
    TempSettings settings;
    StatusNotifierTray tray;
    // TempSettings leaves no bus: no address and no user bus socket.
    EXPECT_EQ(tray.build_icon(sample_spec()), nullptr);
    // A bus address where nothing listens.
    settings.env().set("DBUS_SESSION_BUS_ADDRESS",
                       "unix:path=" + (settings.dir() / "no-bus-here").string());
    EXPECT_EQ(tray.build_icon(sample_spec()), nullptr);
    const std::vector<std::string> lines = tray_log_lines(settings);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(
        lines[0].ends_with("no tray icon: no session bus (DBUS_SESSION_BUS_ADDRESS is not "
                           "set)"))
        << lines[0];
    // The message goes on with the details of the failed connection, so only its beginning is
    // compared.
    EXPECT_NE(lines[1].find("no tray icon: the session bus cannot be reached: "), std::string::npos)
        << lines[1];
}

TEST(SessionBusAddress, EnvironmentFirstThenTheUserBusSocket) {
    TempSettings settings;
    const std::filesystem::path runtime = settings.dir().parent_path();
    EXPECT_EQ(session_bus_address(), std::nullopt);

    // A user bus socket in the runtime folder.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (runtime / "bus").string();
    // Strictly less leaves room for the closing NUL, which the zeroed structure already supplies
    // after the copied path.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(session_bus_address(), "unix:path=" + socket_path);
    ::close(fd);

    settings.env().set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/elsewhere");
    // No such socket exists, so the variable's value is passed on as it stands and wins over the
    // runtime folder.
    EXPECT_EQ(session_bus_address(), "unix:path=/elsewhere");
    // An empty address counts as none.
    settings.env().set("DBUS_SESSION_BUS_ADDRESS", "");
    // Closing the descriptor does not remove the socket file, so the runtime folder still gives an
    // address.
    EXPECT_EQ(session_bus_address(), "unix:path=" + socket_path);
}

}  // namespace
}  // namespace tidebell::platform::linux_impl
