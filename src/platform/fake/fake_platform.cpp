#include "platform/fake/fake_platform.hpp"

namespace tidebell::platform::fake {

std::optional<std::string> FakeRegistry::read_string(Hive hive, const std::string& key,
                                                     const std::string& value) {
    // The lookup matches hive, key and value name exactly, letter case included.
    auto it = values.find({hive, key, value});
    if (it == values.end()) return std::nullopt;
    return it->second;
}

std::string FakeRegistry::write_string(Hive hive, const std::string& key, const std::string& value,
                                       const std::string& data) {
    if (fail_writes) return "access denied";
    values[{hive, key, value}] = data;
    return {};
}

std::string FakeRegistry::delete_value(Hive hive, const std::string& key,
                                       const std::string& value) {
    if (fail_writes) return "access denied";
    // Erasing an absent value does nothing and still counts as success.
    values.erase({hive, key, value});
    return {};
}

namespace {
constexpr std::string_view kFakeSeal = "FAKESEAL:";
}

std::optional<std::string> FakeDataProtection::protect(const std::string& clear) {
    if (fail_protect) return std::nullopt;
    std::string blob(kFakeSeal);
    // XOR with the same byte undoes itself, so unprotect runs the same step: 'A' (0x41) becomes
    // 0x1B and back.
    for (char c : clear)
        blob += static_cast<char>(c ^ 0x5A);
    return blob;
}

std::optional<std::string> FakeDataProtection::unprotect(const std::string& blob) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // blob of the prefix alone opens to an empty string, not to nullopt.
    if (fail_unprotect || blob.rfind(kFakeSeal, 0) != 0) return std::nullopt;
    std::string clear;
    for (char c : blob.substr(kFakeSeal.size()))
        clear += static_cast<char>(c ^ 0x5A);
    return clear;
}

std::vector<ProcessInfo> FakeProcessList::snapshot() {
    ++snapshots_taken;
    return processes;
}

std::string FakeShell::open_url(const std::string& url) {
    if (!fail_with.empty()) return fail_with;
    opened_urls.push_back(url);
    return {};
}

std::string FakeShell::reveal_path(const std::filesystem::path& path) {
    if (!fail_with.empty()) return fail_with;
    revealed.push_back(path);
    return {};
}

// The preset answer is not used up: repeated calls return it until the test changes it, and
// fail_with has no effect here.
std::optional<std::filesystem::path> FakeShell::pick_folder(const std::string&) {
    return next_picked_folder;
}

std::string FakeShell::set_clipboard(const std::string& text) {
    if (!fail_with.empty()) return fail_with;
    clipboard_text = text;
    return {};
}

std::optional<std::string> FakeShell::clipboard() {
    return clipboard_text;
}

std::optional<std::filesystem::path> FakeShell::desktop_folder() {
    return desktop;
}

std::string FakeShell::write_shortcut(const std::filesystem::path& shortcut,
                                      const std::filesystem::path&, const std::string&) {
    if (!fail_with.empty()) return fail_with;
    shortcuts_written.push_back(shortcut);
    return {};
}

std::optional<std::string> FakeShell::read_autostart() {
    return autostart;
}

std::string FakeShell::write_autostart(const std::string& command_line) {
    if (!fail_with.empty()) return fail_with;
    autostart = command_line;
    return {};
}

std::string FakeShell::remove_autostart() {
    if (!fail_with.empty()) return fail_with;
    autostart.reset();
    return {};
}

std::optional<std::filesystem::path> FakeSystemPaths::font_path(const std::string& file_name) {
    auto it = fonts.find(file_name);
    if (it == fonts.end()) return std::nullopt;
    return it->second;
}

namespace {

class FakeFileWatch final : public FileWatch {
  public:
    explicit FakeFileWatch(std::shared_ptr<FakeFileWatcher::Queue> queue)
        : queue_(std::move(queue)) {}
    FileWake wait(std::chrono::milliseconds timeout) override {
        // Recorded before the outcome is chosen, so waits on a lost watch count too.
        queue_->waits.push_back(timeout);
        // Loss outranks queued changes and is not cleared here, so later waits answer Lost as
        // well.
        if (queue_->lost) return FileWake::Lost;
        if (queue_->changes > 0) {
            // One wait uses up one change: after two change() calls, three waits answer Changed,
            // Changed, TimedOut.
            --queue_->changes;
            return FileWake::Changed;
        }
        return FileWake::TimedOut;
    }

  private:
    std::shared_ptr<FakeFileWatcher::Queue> queue_;
};

}  // namespace

std::unique_ptr<FileWatch> FakeFileWatcher::watch(const std::filesystem::path& folder,
                                                  const std::string&) {
    if (!available) return nullptr;
    watched.push_back(folder);
    auto queue = std::make_shared<Queue>();
    // Watching a folder again puts a new queue in the map; an earlier watch keeps its old one,
    // which change() and lose() no longer reach.
    queues[folder] = queue;
    return std::make_unique<FakeFileWatch>(std::move(queue));
}

void FakeFileWatcher::change(const std::filesystem::path& folder) {
    // Using find leaves no null entry for an unwatched folder; such a change is dropped, not kept
    // for a later watch.
    if (auto it = queues.find(folder); it != queues.end()) ++it->second->changes;
}

void FakeFileWatcher::lose(const std::filesystem::path& folder) {
    if (auto it = queues.find(folder); it != queues.end()) it->second->lost = true;
}

}  // namespace tidebell::platform::fake
