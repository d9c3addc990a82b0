// In-memory platform services for tests: install with
//   FakePlatform fake; platform::ScopedPlatform use(fake.view());
#pragma once

#include <map>
#include <memory>
#include <tuple>

#include "platform/platform.hpp"

namespace tidebell::platform::fake {

class FakeRegistry final : public Registry {
  public:
    std::optional<std::string> read_string(Hive hive, const std::string& key,
                                           const std::string& value) override;
    std::string write_string(Hive hive, const std::string& key, const std::string& value,
                             const std::string& data) override;
    std::string delete_value(Hive hive, const std::string& key, const std::string& value) override;

    std::map<std::tuple<Hive, std::string, std::string>, std::string> values;
    bool fail_writes = false;
};

// A reversible, clearly-not-clear transform; `fail` makes every call fail.
class FakeDataProtection final : public DataProtection {
  public:
    std::optional<std::string> protect(const std::string& clear) override;
    std::optional<std::string> unprotect(const std::string& blob) override;

    bool fail_protect = false;
    bool fail_unprotect = false;
};

class FakeProcessList final : public ProcessList {
  public:
    std::vector<ProcessInfo> snapshot() override;

    std::vector<ProcessInfo> processes;
    int snapshots_taken = 0;
};

class FakeShell final : public Shell {
  public:
    std::string open_url(const std::string& url) override;
    std::string reveal_path(const std::filesystem::path& path) override;
    std::optional<std::filesystem::path> pick_folder(const std::string& title) override;
    bool folder_dialog_available() override { return folder_dialog; }
    std::string set_clipboard(const std::string& text) override;
    std::optional<std::string> clipboard() override;
    std::optional<std::filesystem::path> desktop_folder() override;
    std::optional<std::filesystem::path> applications_folder() override { return applications; }
    std::string write_shortcut(const std::filesystem::path& shortcut,
                               const std::filesystem::path& target,
                               const std::string& description) override;
    std::optional<std::string> read_autostart() override;
    std::string write_autostart(const std::string& command_line) override;
    std::string remove_autostart() override;

    std::vector<std::string> opened_urls;
    std::vector<std::filesystem::path> revealed;
    std::optional<std::filesystem::path> next_picked_folder;
    bool folder_dialog = true;  // false: as if no picker program were installed
    std::optional<std::string> clipboard_text;
    std::optional<std::filesystem::path> desktop;
    std::optional<std::filesystem::path> applications;
    std::vector<std::filesystem::path> shortcuts_written;
    std::optional<std::string> autostart;
    std::string fail_with;  // when not empty, every writing call fails with this text
};

class FakeSystemPaths final : public SystemPaths {
  public:
    std::optional<std::filesystem::path> executable_path() override { return executable; }
    std::optional<std::filesystem::path> font_path(const std::string& file_name) override;

    std::optional<std::filesystem::path> executable;
    std::map<std::string, std::filesystem::path> fonts;
};

// File watches that never block: a wait answers at once what the test queued for the folder
// (a change, or the watch lost), else that the time passed; every wait's time-out is recorded.
// Watches are refused until `available` is set, so the monitor polls unless a test asks.
class FakeFileWatcher final : public FileWatcher {
  public:
    std::unique_ptr<FileWatch> watch(const std::filesystem::path& folder,
                                     const std::string& file_name) override;

    // Queues a change of the watched file for the watches of `folder`.
    void change(const std::filesystem::path& folder);
    // Marks the watches of `folder` as lost.
    void lose(const std::filesystem::path& folder);

    struct Queue {
        int changes = 0;
        bool lost = false;
        std::vector<std::chrono::milliseconds> waits;
    };
    bool available = false;
    std::vector<std::filesystem::path> watched;  // every folder a watch was made for, in order
    std::map<std::filesystem::path, std::shared_ptr<Queue>> queues;
};

// All fakes together.
struct FakePlatform {
    FakeRegistry registry;
    FakeDataProtection protection;
    FakeProcessList processes;
    FakeShell shell;
    FakeSystemPaths paths;
    FakeFileWatcher file_watcher;

    Platform view() {
        return Platform{&registry, &protection, &processes, &shell, &paths, nullptr, &file_watcher};
    }
};

}  // namespace tidebell::platform::fake
