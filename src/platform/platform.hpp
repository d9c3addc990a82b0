// The operating-system services the program uses, behind small interfaces.
//
// The program was designed around Windows services (registry, data protection, process
// snapshot, tray, shell links, autostart value). Each has a Linux implementation in linux/
// where Linux has the thing, or a plain "not available" answer where it does not, and an
// in-memory fake in fake/ that tests install with ScopedPlatform.
//
// Sections: registry · data protection · processes · shell (URLs, files, folders, clipboard,
// shortcuts, autostart) · system paths · tray · file watches · the process-wide instance.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidebell::platform {

// --- Registry ---------------------------------------------------------------------------------

enum class Hive { CurrentUser, LocalMachine };

class Registry {
  public:
    virtual ~Registry() = default;
    // A string value, or nothing when the key or value is absent (always nothing on Linux).
    virtual std::optional<std::string> read_string(Hive hive, const std::string& key,
                                                   const std::string& value) = 0;
    // Returns an empty text on success, else the error.
    virtual std::string write_string(Hive hive, const std::string& key, const std::string& value,
                                     const std::string& data) = 0;
    virtual std::string delete_value(Hive hive, const std::string& key,
                                     const std::string& value) = 0;
};

// --- Data protection --------------------------------------------------------------------------

// Encrypts small secrets so that only the current user on this machine can read them back.
class DataProtection {
  public:
    virtual ~DataProtection() = default;
    // The protected blob, or nothing when protection failed.
    virtual std::optional<std::string> protect(const std::string& clear) = 0;
    // The clear bytes, or nothing when the blob cannot be opened (damaged, other user/machine).
    virtual std::optional<std::string> unprotect(const std::string& blob) = 0;
};

// --- Processes --------------------------------------------------------------------------------

struct ProcessInfo {
    std::uint32_t pid = 0;
    std::string exe_name;                // file name of the image, e.g. "WorldOfWarships64.exe"
    std::filesystem::path image_path;    // full path of the image when it can be read
    std::vector<std::string> arguments;  // command line, program first (Linux only)
};

class ProcessList {
  public:
    virtual ~ProcessList() = default;
    // A snapshot of the running processes; empty when none can be read.
    virtual std::vector<ProcessInfo> snapshot() = 0;
};

// --- Shell ------------------------------------------------------------------------------------

class Shell {
  public:
    virtual ~Shell() = default;
    // Opens an http(s) URL in the default browser. Returns an empty text or the error.
    virtual std::string open_url(const std::string& url) = 0;
    // Shows a file or folder in the file manager. Returns an empty text or the error.
    virtual std::string reveal_path(const std::filesystem::path& path) = 0;
    // Asks the user for a folder; nothing when cancelled or no picker is available.
    virtual std::optional<std::filesystem::path> pick_folder(const std::string& title) = 0;
    // Whether a folder dialog can be shown at all (a picker program is installed), so that the
    // window can offer typing the path instead.
    virtual bool folder_dialog_available() = 0;
    virtual std::string set_clipboard(const std::string& text) = 0;
    virtual std::optional<std::string> clipboard() = 0;
    // The user's desktop folder, when there is one.
    virtual std::optional<std::filesystem::path> desktop_folder() = 0;
    // The folder whose launchers make the application menu ($XDG_DATA_HOME/applications), which
    // need not exist yet; nothing when no home folder is known.
    virtual std::optional<std::filesystem::path> applications_folder() = 0;
    // Writes a launcher for `target` (a .desktop file on Linux). Returns an empty text or the
    // error.
    virtual std::string write_shortcut(const std::filesystem::path& shortcut,
                                       const std::filesystem::path& target,
                                       const std::string& description) = 0;
    // The autostart command line, when an autostart entry exists.
    virtual std::optional<std::string> read_autostart() = 0;
    virtual std::string write_autostart(const std::string& command_line) = 0;
    virtual std::string remove_autostart() = 0;
};

// --- Desktop entries --------------------------------------------------------------------------

// Quotes one argument for the Exec key of a .desktop file: in double quotes, with '"', '`', '$'
// and '\\' escaped by a backslash, and '%' written "%%" so it is not read as a field code.
std::string quote_exec_argument(const std::string& argument);

// The first argument of an Exec value that starts with a double quote, with the quoting undone:
// the text up to the next unescaped double quote (or the end), escapes and "%%" reversed.
std::string unquote_exec_argument(std::string_view quoted);

// --- System paths -----------------------------------------------------------------------------

class SystemPaths {
  public:
    virtual ~SystemPaths() = default;
    // The running executable, when it can be found.
    virtual std::optional<std::filesystem::path> executable_path() = 0;
    // A system font by its Windows file name ("segoeui.ttf", "seguisb.ttf"); the face shipped in
    // its place on Linux, or nothing when absent.
    virtual std::optional<std::filesystem::path> font_path(const std::string& file_name) = 0;
};

// --- Tray -------------------------------------------------------------------------------------

// The identifier the tray menu gave one of its items.
using TrayItemId = std::uint64_t;

// One line of the tray menu: an item with its label, or a separator.
struct TrayMenuEntry {
    std::string label;  // empty for a separator
    bool separator = false;

    friend bool operator==(const TrayMenuEntry&, const TrayMenuEntry&) = default;
};

// Everything the notification area shows. The menu opens on a right-button release only, never
// on a left click.
struct TrayIconSpec {
    std::vector<TrayMenuEntry> menu;  // top to bottom
    std::vector<std::uint8_t> rgba;   // width × height pixels, not premultiplied
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string hover_text;
};

// An event on the icon itself (not on its menu).
struct TrayIconEvent {
    enum class Kind : std::uint8_t { Click, DoubleClick, Enter, Move, Leave };
    enum class Button : std::uint8_t { Left, Right, Middle };

    Kind kind = Kind::Click;
    Button button = Button::Left;
    bool released = false;  // a click: the button went up (false: it went down)
};

// An icon in the notification area; it goes away with its handle.
class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    // The identifiers the menu gave its items, in menu order; separators have none.
    virtual std::vector<TrayItemId> item_ids() const = 0;
    // Installs the handlers the facility calls for a chosen menu item and for an event on the
    // icon. A facility with its own event thread calls them there: they must only queue work.
    virtual void set_handlers(std::function<void(TrayItemId)> on_menu,
                              std::function<void(const TrayIconEvent&)> on_icon) = 0;
};

// The system's notification-area facility.
class Tray {
  public:
    virtual ~Tray() = default;
    // The icon, or nothing when the system has no tray or its menu, image or icon cannot be made.
    virtual std::unique_ptr<TrayIcon> build_icon(const TrayIconSpec& spec) = 0;
};

// --- File watches -----------------------------------------------------------------------------

// What ended a wait on a file watch.
enum class FileWake : std::uint8_t {
    Changed,   // the file was created, written, renamed into or out of the folder, or removed
    TimedOut,  // nothing happened to it in the time given
    Lost,      // the folder itself went away or the watch broke: make a new one or poll
};

// Changes of one file of one folder, noticed from the moment the watch was made; changes between
// two waits are kept for the next one.
class FileWatch {
  public:
    virtual ~FileWatch() = default;
    // Blocks until the file changes or `timeout` has passed.
    virtual FileWake wait(std::chrono::milliseconds timeout) = 0;
};

// The system's file-change notification.
class FileWatcher {
  public:
    virtual ~FileWatcher() = default;
    // A watch of `file_name` in `folder`, or nothing when the folder cannot be watched (no such
    // facility, the folder is missing, the system's watch limit is reached): the caller polls.
    virtual std::unique_ptr<FileWatch> watch(const std::filesystem::path& folder,
                                             const std::string& file_name) = 0;
};

// --- The process-wide instance ----------------------------------------------------------------

struct Platform {
    Registry* registry = nullptr;
    DataProtection* protection = nullptr;
    ProcessList* processes = nullptr;
    Shell* shell = nullptr;
    SystemPaths* paths = nullptr;
    Tray* tray = nullptr;                 // none: the system has no tray
    FileWatcher* file_watcher = nullptr;  // none: files are polled
};

// The services in use: the Linux ones unless a test installed others.
Platform& current();

// The Linux implementations.
Platform linux_platform();

// Installs `replacement` for its lifetime, then restores what was there.
class ScopedPlatform {
  public:
    explicit ScopedPlatform(Platform replacement);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

  private:
    Platform previous_;
};

}  // namespace tidebell::platform
