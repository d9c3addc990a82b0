/*
 * Keeps a test's changes to the environment and the disk temporary. EnvGuard notes a variable's
 * value before the first change and puts it back in its destructor; TempDir owns a folder that
 * goes away with it. TempSettings joins the two: its constructor points the settings variables
 * into its own folder and clears those that would change what the program reads. Its env_ is
 * declared after root_, so the variables are restored before the folder is deleted.
 */
#include "support/env_guard.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tidebell::testing {

namespace fs = std::filesystem;

EnvGuard::~EnvGuard() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

void EnvGuard::remember(const std::string& name) {
    // Only the first call for a name stores something, so after set("A", "1") and set("A", "2")
    // the value from before both comes back. A variable that was not set is kept as nullopt, apart
    // from one set to an empty text.
    if (saved_.count(name) != 0) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void EnvGuard::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void EnvGuard::unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tidebell-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in the buffer itself, so the path can be taken from
    // pattern only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Restore write permission first, in case a test made a folder read-only.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

fs::path TempDir::write(const std::string& relative, const std::string& content) const {
    fs::path target = path_ / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << content;
    return target;
}

TempSettings::TempSettings() {
    env_.set("APPDATA", root_.path().string());
    env_.set("HOME", root_.path().string());
    env_.set("XDG_CONFIG_HOME", (root_.path() / "xdg").string());
    env_.unset("XDG_DATA_HOME");  // the application menu's launchers go below HOME then
    // No desktop session bus: a test that wants one starts its own (support/session_bus.hpp).
    env_.set("XDG_RUNTIME_DIR", root_.path().string());
    env_.unset("DBUS_SESSION_BUS_ADDRESS");
    for (const char* name :
         {"BRINEDEX_API_URL", "BRINEDEX_API_KEY", "BRINEDEX_TIMEOUT", "BRINEDEX_CACHE_TTL",
          "TIDEBELL_REPLAYS_PATH", "TIDEBELL_UPLOAD_BUILDS", "TIDEBELL_WG_PROXY_URL",
          "WG_APPLICATION_ID", "TIDEBELL_MONITOR_DB_ONLY", "TIDEBELL_DEMO", "HTTPS_PROXY",
          "https_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy", "HTTP_PROXY",
          "http_proxy"}) {
        env_.unset(name);
    }
}

fs::path TempSettings::dir() const {
    return root_.path() / "TidebellMonitor";
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace tidebell::testing
