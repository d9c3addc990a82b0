// The process list from /proc. Under Wine or Proton a Windows program shows up as a wine
// loader whose command line holds the Windows executable path, so the exe name is taken from
// the command line, and its Windows path is mapped into the process's Wine prefix.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/linux/linux_platform.hpp"

namespace tidebell::platform::linux_impl {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxCmdline = 64 * 1024;

// NUL-separated texts: the command line or the environment of a process; nothing when the file
// cannot be opened (the environment of another user's process cannot).
std::optional<std::vector<std::string>> read_cmdline(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string raw(kMaxCmdline, '\0');
    in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
    raw.resize(static_cast<std::size_t>(in.gcount()));
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        args.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

// The last component of a path written with either separator.
std::string base_name(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ends_with_exe(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), ::tolower);
    return tail == ".exe";
}

}  // namespace

namespace {

std::optional<std::string> environment_value(const std::vector<std::string>& environment,
                                             std::string_view name) {
    for (const auto& entry : environment) {
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
            entry[name.size()] == '=') {
            return entry.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> map_wine_path(const std::string& windows_path,
                                      const std::vector<std::string>& environment) {
    if (windows_path.size() < 3 || !std::isalpha(static_cast<unsigned char>(windows_path[0])) ||
        windows_path[1] != ':' || (windows_path[2] != '\\' && windows_path[2] != '/')) {
        return std::nullopt;
    }
    fs::path prefix;
    if (auto p = environment_value(environment, "WINEPREFIX"); p && !p->empty()) {
        prefix = *p;
    } else if (auto c = environment_value(environment, "STEAM_COMPAT_DATA_PATH");
               c && !c->empty()) {
        prefix = fs::path(*c) / "pfx";
    } else if (auto h = environment_value(environment, "HOME"); h && !h->empty()) {
        prefix = fs::path(*h) / ".wine";
    } else {
        return std::nullopt;
    }
    std::string rest = windows_path.substr(3);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    const char letter =
        static_cast<char>(std::tolower(static_cast<unsigned char>(windows_path[0])));
    fs::path device = prefix / "dosdevices" / std::string{letter, ':'};
    std::error_code ec;
    if (fs::exists(device, ec)) return device / rest;
    if (letter == 'c') return prefix / "drive_c" / rest;
    return std::nullopt;
}

ProcessInfo describe_process(std::uint32_t pid, const fs::path& exe_link,
                             const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment) {
    ProcessInfo info;
    info.pid = pid;
    info.arguments = arguments;
    std::error_code ec;
    fs::path image = fs::read_symlink(exe_link, ec);
    if (!ec) info.image_path = image;
    info.exe_name = info.image_path.filename().string();
    // A Windows program under Wine: the first argument that names an .exe is the program.
    for (const auto& arg : arguments) {
        if (ends_with_exe(arg)) {
            info.exe_name = base_name(arg);
            if (!arg.empty() && arg.front() == '/') {
                info.image_path = arg;
            } else {
                info.image_path = map_wine_path(arg, environment).value_or(fs::path(arg));
            }
            break;
        }
    }
    return info;
}

std::vector<ProcessInfo> ProcFsProcessList::snapshot() {
    std::vector<ProcessInfo> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(proc_root_, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::uint32_t pid = 0;
        try {
            pid = static_cast<std::uint32_t>(std::stoul(name));
        } catch (...) {
            continue;
        }
        // Only the user's own processes count: another user's command line names a folder that
        // user controls, and the game's settings found there would steer this program.
        struct stat owner {};
        if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != owner_uid_) continue;
        std::error_code link_error;
        if (fs::read_symlink(entry.path() / "exe", link_error).empty() || link_error) continue;
        auto args = read_cmdline(entry.path() / "cmdline");
        auto environment = read_cmdline(entry.path() / "environ");
        if (!args || !environment) continue;
        out.push_back(describe_process(pid, entry.path() / "exe", *args, *environment));
    }
    return out;
}

}  // namespace tidebell::platform::linux_impl
