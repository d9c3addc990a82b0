// The process list from /proc. Under Wine or Proton a Windows program shows up as a wine
// loader whose command line holds the Windows executable path, so the exe name is taken from
// the command line when the image itself is a loader.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "linux_platform.hpp"

namespace tidebell::platform::linux_impl {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxCmdline = 64 * 1024;

std::vector<std::string> read_cmdline(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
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

ProcessInfo describe_process(std::uint32_t pid, const fs::path& exe_link,
                             const std::vector<std::string>& arguments) {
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
            info.image_path = arg;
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
        auto args = read_cmdline(entry.path() / "cmdline");
        out.push_back(describe_process(pid, entry.path() / "exe", args));
    }
    return out;
}

}  // namespace tidebell::platform::linux_impl
