// The Linux implementations of the platform services.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/platform.hpp"

namespace tidebell::platform::linux_impl {

// Linux has no registry: every read answers "no value", every write fails.
class NoRegistry final : public Registry {
  public:
    std::optional<std::string> read_string(Hive, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::string write_string(Hive, const std::string&, const std::string&,
                             const std::string&) override {
        return "the registry is not available on this system";
    }
    std::string delete_value(Hive, const std::string&, const std::string&) override {
        return "the registry is not available on this system";
    }
};

// Secrets sealed with a per-user key kept in the settings folder.
class SealedDataProtection final : public DataProtection {
  public:
    std::optional<std::string> protect(const std::string& clear) override;
    std::optional<std::string> unprotect(const std::string& blob) override;
};

// The processes of one user (`owner_uid`, normally this program's): entries owned by anyone else,
// and those whose executable link or environment cannot be read, are left out.
class ProcFsProcessList final : public ProcessList {
  public:
    explicit ProcFsProcessList(std::filesystem::path proc_root = "/proc",
                               uid_t owner_uid = ::geteuid())
        : proc_root_(std::move(proc_root)), owner_uid_(owner_uid) {}
    std::vector<ProcessInfo> snapshot() override;

  private:
    std::filesystem::path proc_root_;
    uid_t owner_uid_;
};

// What one /proc entry says about its process (exported for tests). `environment` holds the
// process's NAME=VALUE entries, used to find its Wine prefix.
ProcessInfo describe_process(std::uint32_t pid, const std::filesystem::path& exe_link,
                             const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment = {});

// A Windows path of a program running under Wine ("C:\Games\x.exe") as a path in its Wine
// prefix (WINEPREFIX, Proton's STEAM_COMPAT_DATA_PATH, or ~/.wine); nothing when unmappable.
std::optional<std::filesystem::path> map_wine_path(const std::string& windows_path,
                                                   const std::vector<std::string>& environment);

// Desktop integration through the freedesktop conventions: xdg-open, zenity or kdialog,
// .desktop launchers and the XDG autostart folder.
class XdgShell final : public Shell {
  public:
    std::string open_url(const std::string& url) override;
    std::string reveal_path(const std::filesystem::path& path) override;
    std::optional<std::filesystem::path> pick_folder(const std::string& title) override;
    bool folder_dialog_available() override;
    std::string set_clipboard(const std::string& text) override;
    std::optional<std::string> clipboard() override;
    std::optional<std::filesystem::path> desktop_folder() override;
    std::optional<std::filesystem::path> applications_folder() override;
    std::string write_shortcut(const std::filesystem::path& shortcut,
                               const std::filesystem::path& target,
                               const std::string& description) override;
    std::optional<std::string> read_autostart() override;
    std::string write_autostart(const std::string& command_line) override;
    std::string remove_autostart() override;
};

// The folders a face of the program is looked for in, in order: assets/fonts beside the
// executable or up to four folders above it (a build tree inside the source tree), the installed
// program's folder, then the system folders of the Debian packages the faces come from, so a
// build anywhere else still finds them.
std::vector<std::filesystem::path> font_search_roots(
    const std::optional<std::filesystem::path>& executable);

class LinuxSystemPaths final : public SystemPaths {
  public:
    std::optional<std::filesystem::path> executable_path() override;
    std::optional<std::filesystem::path> font_path(const std::string& file_name) override;
};

// The tray: a StatusNotifierItem served over GDBus, with its menu served by libdbusmenu-glib, on
// the process's shared connection to the session bus under a name of its own
// ("org.kde.StatusNotifierItem-<pid>-<n>"). An icon is made only when the session bus has a
// StatusNotifier host; otherwise there is no tray and the decision with its reason goes to the
// log. The bus is served on a thread of its own ("tray") that runs the process's main context
// (the menu library queues its work there), started for the icon and ended with it, when the
// item, its menu and its name leave the bus. Both handlers are called on that thread: a menu
// choice, and a click the host reports (Activate: left, SecondaryActivate: middle, ContextMenu:
// right, each as a released click).
class StatusNotifierTray final : public Tray {
  public:
    std::unique_ptr<TrayIcon> build_icon(const TrayIconSpec& spec) override;
};

// How long making the tray icon may take at most: the menu and the item put on the bus, and the
// watcher's answer; and how long taking it down may take.
inline constexpr std::chrono::milliseconds kTrayStartTimeout{10'000};

// The session bus's address: DBUS_SESSION_BUS_ADDRESS when set and not empty, else the user bus
// socket "$XDG_RUNTIME_DIR/bus" when it exists; nothing otherwise. No bus is ever started here.
std::optional<std::string> session_bus_address();

// Why the session bus at `address` cannot show a tray icon: it cannot be reached, no
// StatusNotifier watcher owns its name, or the watcher reports no host. Empty when a host is
// there. Connecting and each call wait at most `timeout`.
std::string status_notifier_host_problem(const std::string& address,
                                         std::chrono::milliseconds timeout);

// The text of a .desktop launcher that runs `exec` (already quoted as the Exec key needs).
std::string desktop_entry_text(const std::string& name, const std::string& exec,
                               const std::string& comment);

}  // namespace tidebell::platform::linux_impl
