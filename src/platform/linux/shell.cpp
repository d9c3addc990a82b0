/*
 * Serves desktop requests by starting helper programs and by reading and writing small text files
 * in the user's folders. Opening an address or a folder goes through spawn_detached and does not
 * wait, while picking a folder goes through run_capture and blocks until the dialog ends.
 * Shortcuts and the autostart entry share desktop_entry_text and write_text_file, and the three
 * autostart methods work on the one file autostart_path names. XdgShell methods that return a
 * plain string give an error text, empty on success.
 */
#include <fstream>
#include <sstream>

#include "core/env.hpp"
#include "core/text_util.hpp"
#include "platform/linux/linux_platform.hpp"
#include "platform/linux/spawn.hpp"

namespace tidebell::platform::linux_impl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAutostartFile = "tidebell-agent.desktop";

fs::path home_dir() {
    auto home = env_text("HOME");
    return home && !home->empty() ? fs::path(*home) : fs::path(".");
}

fs::path xdg_config_home() {
    auto xdg = env_text("XDG_CONFIG_HOME");
    return xdg && !xdg->empty() ? fs::path(*xdg) : home_dir() / ".config";
}

fs::path autostart_path() {
    return xdg_config_home() / "autostart" / kAutostartFile;
}

std::string write_text_file(const fs::path& path, const std::string& text) {
    std::error_code ec;
    // ec is not looked at, because a folder that could not be made shows up as the failed open
    // below.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + path.string();
    out << text;
    // Flushed before the check, so that an error held back by buffering, such as a full disk, is
    // reported and not lost in the destructor.
    out.flush();
    return out ? std::string() : "cannot write " + path.string();
}

}  // namespace

std::string desktop_entry_text(const std::string& name, const std::string& exec,
                               const std::string& comment) {
    std::ostringstream out;
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << name << "\n"
        << "Comment=" << comment << "\n"
        << "Exec=" << exec << "\n"
        << "Icon=tidebell-agent\n"
        << "Terminal=false\n"
        << "Categories=Game;\n";
    return out.str();
}

std::string XdgShell::open_url(const std::string& url) {
    std::string lower = ascii_lower(url.substr(0, 8));
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) {
        return "only http and https addresses can be opened";
    }
    return spawn_detached({"xdg-open", url});
}

std::string XdgShell::reveal_path(const fs::path& path) {
    std::error_code ec;
    // Anything that is not a folder is replaced by its parent, so revealing /a/b.txt opens /a.
    fs::path folder = fs::is_directory(path, ec) ? path : path.parent_path();
    if (folder.empty() || !fs::exists(folder, ec)) return "no such folder: " + folder.string();
    return spawn_detached({"xdg-open", folder.string()});
}

std::optional<fs::path> XdgShell::pick_folder(const std::string& title) {
    std::optional<std::string> chosen;
    if (on_path("zenity")) {
        chosen = run_capture({"zenity", "--file-selection", "--directory", "--title=" + title});
    } else if (on_path("kdialog")) {
        chosen = run_capture(
            {"kdialog", "--getexistingdirectory", home_dir().string(), "--title", title});
    }
    // Reached without a choice when neither program is on PATH or when the dialog exits with a
    // non-zero status.
    if (!chosen) return std::nullopt;
    // The dialog programs end the path with a newline, which must not become part of it.
    std::string_view text = trim_ascii(*chosen);
    if (text.empty()) return std::nullopt;
    return fs::path(std::string(text));
}

bool XdgShell::folder_dialog_available() {
    return on_path("zenity") || on_path("kdialog");
}

std::string XdgShell::set_clipboard(const std::string&) {
    // The window owns the clipboard on Linux (it needs a display connection).
    return "the clipboard is available only through the window";
}

std::optional<std::string> XdgShell::clipboard() {
    return std::nullopt;
}

std::optional<fs::path> XdgShell::desktop_folder() {
    // ~/.config/user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/Desktop"
    std::ifstream dirs(xdg_config_home() / "user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        const std::string key = "XDG_DESKTOP_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // Only a leading $HOME is expanded, its length being 5: with a home of /home/u,
        // "$HOME/Desktop" becomes /home/u/Desktop.
        if (value.rfind("$HOME", 0) == 0) value = home_dir().string() + value.substr(5);
        // An entry that is still not absolute is passed over, which leaves the Desktop folder in
        // the home as the last resort.
        if (!value.empty() && value.front() == '/') return fs::path(value);
    }
    fs::path fallback = home_dir() / "Desktop";
    std::error_code ec;
    if (fs::is_directory(fallback, ec)) return fallback;
    return std::nullopt;
}

std::optional<fs::path> XdgShell::applications_folder() {
    auto xdg = env_text("XDG_DATA_HOME");
    if (xdg && !xdg->empty() && xdg->front() == '/') return fs::path(*xdg) / "applications";
    auto home = env_text("HOME");
    // Unlike home_dir, this does not fall back to the current folder: without HOME there is no
    // answer.
    if (!home || home->empty()) return std::nullopt;
    return fs::path(*home) / ".local" / "share" / "applications";
}

std::string XdgShell::write_shortcut(const fs::path& shortcut, const fs::path& target,
                                     const std::string& description) {
    std::string text =
        desktop_entry_text("Tidebell Agent", quote_exec_argument(target.string()), description);
    std::string error = write_text_file(shortcut, text);
    if (!error.empty()) return error;
    std::error_code ec;
    // Some desktops start a launcher only when it is marked executable. Failing to mark it does
    // not fail the call.
    fs::permissions(shortcut, fs::perms::owner_exec, fs::perm_options::add, ec);
    return {};
}

std::optional<std::string> XdgShell::read_autostart() {
    std::ifstream in(autostart_path());
    if (!in) return std::nullopt;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Exec=", 0) == 0) return line.substr(5);
    }
    return std::nullopt;
}

// command_line goes into the Exec key as given, so the caller must have quoted it; write_shortcut
// passes its target through quote_exec_argument itself.
std::string XdgShell::write_autostart(const std::string& command_line) {
    return write_text_file(autostart_path(),
                           desktop_entry_text("Tidebell Agent", command_line,
                                              "Start Tidebell Agent with the desktop session"));
}

std::string XdgShell::remove_autostart() {
    std::error_code ec;
    // A file that does not exist is no error here, so removing the entry twice succeeds.
    fs::remove(autostart_path(), ec);
    return ec ? ec.message() : std::string();
}

}  // namespace tidebell::platform::linux_impl
