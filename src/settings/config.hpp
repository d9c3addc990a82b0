// The settings folder and "config.json": where the program keeps everything of the user's, the
// one process-wide settings lock and the lock file every running copy shares, and reading and
// saving the settings object (with its protected values).
// Budget: a file of at most 4 MiB, 64 levels deep, within the guarded parse's value budget.
//
// Sections: settings lock · reading · saving ·
// object helpers.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/files.hpp"

namespace tidebell {

// --- Folder and paths -------------------------------------------------------------------------

// The settings folder joined with "config.json".
std::filesystem::path config_path();

// --- Settings lock ----------------------------------------------------------------------------

// Serialises every read-modify-save of "config.json" in this process. Not re-entrant: while it
// is held, call only read_config_file, save_config and the object helpers below.
std::mutex& settings_lock();

// Held for every read-modify-save of "config.json": the settings lock of this process, then the
// lock file "config.json.lock" that every running copy of the program takes as well, so two
// copies never save over each other's change. While it is held on a thread, reads on that
// thread take the file as it is. Not re-entrant.
class SettingsUpdateLock {
  public:
    SettingsUpdateLock();
    ~SettingsUpdateLock();
    SettingsUpdateLock(const SettingsUpdateLock&) = delete;
    SettingsUpdateLock& operator=(const SettingsUpdateLock&) = delete;

    // False when the lock file could not be taken: nothing may be saved then.
    bool held() const { return file_.held(); }
    const std::string& error() const { return file_.error(); }

  private:
    std::lock_guard<std::mutex> process_;
    FileLock file_;
};

// Prefix of a protected value in the file, followed by the sealed blob in hexadecimal.
inline constexpr std::string_view kProtectedPrefix = "dpapi:v1:";

// The keys whose values are stored protected, in the order they are handled.
inline constexpr std::array<std::string_view, 2> kProtectedKeys = {"wg_access_token",
                                                                   "stats_api_key"};

// A settings file larger than this is not read as settings (it is far beyond anything the
// program writes).
inline constexpr std::size_t kMaxConfigBytes = 4 * 1024 * 1024;

// --- Reading ----------------------------------------------------------------------------------

enum class ConfigFileState {
    Missing,     // nothing at the path
    Valid,       // a JSON object
    Unreadable,  // exists but cannot be read (permissions, a folder, an I/O error)
    Broken,      // read, but too large, not JSON, or not an object
};

struct ConfigRead {
    nlohmann::json settings = nlohmann::json::object();  // empty unless the file is Valid
    ConfigFileState state = ConfigFileState::Missing;
    std::string problem;  // what is wrong with an Unreadable or Broken file; never its content
};

// Reads "config.json" with the protected keys in clear and says what state the file is in.
// A file that is not a settings object is read once more under the shared lock file (another
// running copy may be writing it in place), unless this thread holds SettingsUpdateLock or
// `wait_for_writers` is false. Caller holds the settings lock. Never fails.
ConfigRead read_config_file_checked(bool wait_for_writers = true);

// The settings object of "config.json", protected keys in clear; an empty object when the file
// is missing or unusable, and without any protected key that cannot be opened. Caller holds the
// settings lock. Never fails.
nlohmann::json read_config_file();

// read_config_file under the settings lock: a snapshot, not to be kept.
nlohmann::json load_config();

// --- Saving -----------------------------------------------------------------------------------

// Writes the settings object to "config.json": protected keys sealed (a key that cannot be
// sealed is left out, never written in clear), keys sorted, two-space indentation, no final
// line break. An existing "config.json" that cannot be read as settings is never destroyed: a
// broken one is first copied aside ("config.json.bad", or ".bad.1", ".bad.2", ...), an
// unreadable one is left alone and the save dropped. A file holding text that is not valid
// UTF-8 is left alone as well (a rewrite would replace bytes of values never changed, such as a
// folder name in another encoding), and the save dropped. Either is told once through
// take_settings_notice. Failures are logged under
// "config.save_config" and not reported. Caller holds the settings lock. True when written.
bool save_config(const nlohmann::json& settings);

// What the window says once about the settings file: a damaged "config.json" was kept aside
// and the settings started afresh, or a file holding text that is not valid UTF-8 was left as
// it is and changes are not saved. Each such event is handed out once, oldest first.
std::optional<std::string> take_settings_notice();

// The text save_config writes for an already-sealed settings value.
std::string settings_text(const nlohmann::json& settings);

// --- Object helpers ---------------------------------------------------------------------------

// Copies every member of `patch` into `settings` when both are objects; nothing otherwise.
void merge_settings(nlohmann::json& settings, const nlohmann::json& patch);

// The member as trimmed text: a string's text, any other value's compact JSON text. None when
// the settings are not an object, the member is absent or null, or the text is blank.
std::optional<std::string> config_get_str(const nlohmann::json& settings, std::string_view key);

}  // namespace tidebell
