#include "settings/config.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <deque>

#include "core/crash_log.hpp"
#include "core/json.hpp"
#include "core/text_util.hpp"
#include "platform/platform.hpp"

namespace tidebell {

namespace fs = std::filesystem;

fs::path config_path() {
    return config_dir() / "config.json";
}

// --- Settings lock ----------------------------------------------------------------------------

std::mutex& settings_lock() {
    static std::mutex lock;
    return lock;
}

namespace {

// Whether this thread holds the settings file's lock (a SettingsUpdateLock).
thread_local bool t_holds_settings_file_lock = false;

}  // namespace

SettingsUpdateLock::SettingsUpdateLock()
    : process_(settings_lock()), file_(config_path(), FileLock::Mode::Exclusive) {
    t_holds_settings_file_lock = file_.held();
}

SettingsUpdateLock::~SettingsUpdateLock() {
    t_holds_settings_file_lock = false;
}

namespace {

using json = nlohmann::json;

constexpr std::string_view kSaveContext = "config.save_config";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A file's bytes as read from disk. `state` is Valid when the whole file was read (its content
// is not checked yet), Broken when it is too large to read, and Missing or Unreadable as named.
struct RawFile {
    ConfigFileState state = ConfigFileState::Missing;
    std::string bytes;
    std::string problem;
};

RawFile read_raw(const fs::path& path) {
    FileRead read = read_file_capped(path, kMaxConfigBytes);
    RawFile raw;
    raw.bytes = std::move(read.bytes);
    raw.problem = std::move(read.problem);
    switch (read.state) {
        case FileReadState::Missing:
            raw.state = ConfigFileState::Missing;
            break;
        case FileReadState::Read:
            raw.state = ConfigFileState::Valid;
            break;
        case FileReadState::Unreadable:
            raw.state = ConfigFileState::Unreadable;
            break;
        case FileReadState::TooLarge:
            raw.state = ConfigFileState::Broken;
            break;
    }
    return raw;
}

struct ParsedSettings {
    std::optional<json> object;
    std::string problem;  // never quotes the text: it may hold a secret in clear
};

ParsedSettings parse_settings(std::string_view bytes) {
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        bytes.remove_prefix(kByteOrderMark.size());
    }
    JsonParse parse = parse_json_guarded(utf8_lossy(bytes), kMaxSettingsJsonDepth);
    switch (parse.failure) {
        case JsonParseFailure::None:
            break;
        case JsonParseFailure::Syntax:
            return {std::nullopt,
                    fmt::format("it is not valid JSON (error at byte {})", parse.byte)};
        case JsonParseFailure::TooDeep:
            return {std::nullopt,
                    fmt::format("it is nested deeper than {} levels", kMaxSettingsJsonDepth)};
        case JsonParseFailure::TooManyValues:
            return {std::nullopt, "it holds far more values than a settings file has"};
        case JsonParseFailure::OutOfMemory:
            return {std::nullopt, "there was not enough memory to read it"};
    }
    if (!parse.value->is_object()) return {std::nullopt, "it does not hold a JSON object"};
    return {std::move(*parse.value), {}};
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> decode_hex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = hex_digit(hex[i]);
        int low = hex_digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

std::string encode_hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}

// Replaces each protected value by its clear text. A value that cannot be opened (bad hex, a
// blob sealed for another user or machine, a damaged blob) is dropped: callers see it absent.
void open_protected_keys(json& settings) {
    platform::DataProtection* protection = platform::current().protection;
    for (std::string_view name : kProtectedKeys) {
        auto it = settings.find(std::string(name));
        if (it == settings.end() || !it->is_string()) continue;
        std::string_view stored = it->get_ref<const std::string&>();
        if (stored.substr(0, kProtectedPrefix.size()) != kProtectedPrefix) continue;
        std::optional<std::string> blob = decode_hex(stored.substr(kProtectedPrefix.size()));
        std::optional<std::string> clear;
        if (blob && !blob->empty() && protection != nullptr) clear = protection->unprotect(*blob);
        if (!clear || clear->empty()) {
            settings.erase(it);
            continue;
        }
        *it = utf8_lossy(*clear);
    }
}

// Seals each protected value that is still clear text. A value that cannot be sealed is left
// out of the saved object, so a secret is never written in clear.
void seal_protected_keys(json& settings) {
    platform::DataProtection* protection = platform::current().protection;
    for (std::string_view name : kProtectedKeys) {
        auto it = settings.find(std::string(name));
        if (it == settings.end() || !it->is_string()) continue;
        const std::string& clear = it->get_ref<const std::string&>();
        if (clear.empty() || clear.rfind(kProtectedPrefix, 0) == 0) continue;
        std::optional<std::string> blob;
        if (protection != nullptr) blob = protection->protect(clear);
        if (!blob || blob->empty()) {
            settings.erase(it);
            log_error(kSaveContext,
                      fmt::format("\"{}\" could not be protected and was not saved", name));
            continue;
        }
        *it = std::string(kProtectedPrefix) + encode_hex(*blob);
    }
}

struct SettingsNotices {
    std::mutex lock;
    std::deque<std::string> notices;
    bool told_invalid_text = false;  // told since the last save that went through
};

SettingsNotices& settings_notices() {
    static SettingsNotices queue;
    return queue;
}

void add_notice(std::string text) {
    SettingsNotices& queue = settings_notices();
    std::lock_guard guard(queue.lock);
    queue.notices.push_back(std::move(text));
}

void add_invalid_text_notice(const fs::path& target) {
    SettingsNotices& queue = settings_notices();
    std::lock_guard guard(queue.lock);
    if (queue.told_invalid_text) return;
    queue.told_invalid_text = true;
    queue.notices.push_back(fmt::format(
        "Settings are not being saved: {} holds text that is not valid UTF-8, so it was left as "
        "it is. Fix or remove that file to save settings again.",
        target.string()));
}

// A save went through: a file holding invalid text again later is told again.
void forget_invalid_text_notice() {
    SettingsNotices& queue = settings_notices();
    std::lock_guard guard(queue.lock);
    queue.told_invalid_text = false;
}

std::string copy_aside(const fs::path& from, const fs::path& to) {
    // Copied under a temporary name and then renamed, so a copy that stops half-way never
    // takes the name.
    fs::path temp = to;
    temp += ".tmp";
    std::error_code ec;
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temp, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return ec.message();
    }
    return {};
}

// Called before "config.json" is replaced. Whatever the file holds is the user's only copy of
// it: a file that is not a settings object is copied aside first, and one that cannot even be
// read is left alone (the save is dropped). Returns an empty text when the save may go on,
// else why it must not.
std::string keep_unusable_original(const fs::path& target) {
    RawFile raw = read_raw(target);
    std::string name = target.filename().string();
    switch (raw.state) {
        case ConfigFileState::Missing:
            return {};
        case ConfigFileState::Unreadable:
            return fmt::format(
                "{} exists but cannot be read ({}); it was left as it is and the change was not "
                "saved",
                name, raw.problem);
        case ConfigFileState::Valid: {
            ParsedSettings parsed = parse_settings(raw.bytes);
            if (parsed.object && !is_valid_utf8(raw.bytes)) {
                // Read with replacement characters; written back, every such value would lose
                // its bytes, changed or not.
                add_invalid_text_notice(target);
                return fmt::format(
                    "{} holds text that is not valid UTF-8; it was left as it is and the change "
                    "was not saved",
                    name);
            }
            if (parsed.object) return {};
            raw.problem = parsed.problem;
            std::string_view content = raw.bytes;
            if (content.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
                content.remove_prefix(kByteOrderMark.size());
            }
            if (trim_ascii(content).empty()) return {};  // blank: nothing to keep
            break;
        }
        case ConfigFileState::Broken:
            break;
    }
    std::optional<fs::path> aside = free_aside_name(target);
    std::string error = aside ? copy_aside(target, *aside) : "no free name for a copy";
    if (!error.empty()) {
        return fmt::format(
            "{} is not a readable settings file ({}) and could not be copied aside ({}); it was "
            "left as it is and the change was not saved",
            name, raw.problem, error);
    }
    log_error(kSaveContext,
              fmt::format("{} was not a readable settings file ({}); kept it as {} and wrote new "
                          "settings",
                          name, raw.problem, aside->filename().string()));
    add_notice(fmt::format(
        "Your settings file could not be read: {}. Settings started afresh; the old file is kept "
        "as {}.",
        raw.problem, aside->string()));
    return {};
}

}  // namespace

// --- Reading ----------------------------------------------------------------------------------

namespace {

ConfigRead read_config_once() {
    ConfigRead result;
    try {
        RawFile raw = read_raw(config_path());
        result.state = raw.state;
        result.problem = std::move(raw.problem);
        if (raw.state != ConfigFileState::Valid) return result;
        ParsedSettings parsed = parse_settings(raw.bytes);
        if (!parsed.object) {
            result.state = ConfigFileState::Broken;
            result.problem = std::move(parsed.problem);
            return result;
        }
        result.settings = std::move(*parsed.object);
        open_protected_keys(result.settings);
    } catch (...) {
        result.settings = json::object();
        result.state = ConfigFileState::Unreadable;
        result.problem = "it could not be read";
    }
    return result;
}

}  // namespace

ConfigRead read_config_file_checked(bool wait_for_writers) {
    ConfigRead result = read_config_once();
    if (result.state != ConfigFileState::Broken || t_holds_settings_file_lock || !wait_for_writers)
        return result;
    // Another running copy may be writing the file in place: once it lets go of the lock the
    // file is whole again, and only a file still broken then is taken as broken.
    FileLock shared(config_path(), FileLock::Mode::Shared);
    if (!shared.held()) return result;
    return read_config_once();
}

json read_config_file() {
    return read_config_file_checked().settings;
}

json load_config() {
    std::lock_guard lock(settings_lock());
    return read_config_file();
}

// --- Saving -----------------------------------------------------------------------------------

std::optional<std::string> take_settings_notice() {
    SettingsNotices& queue = settings_notices();
    std::lock_guard guard(queue.lock);
    if (queue.notices.empty()) return std::nullopt;
    std::string text = std::move(queue.notices.front());
    queue.notices.pop_front();
    return text;
}

std::string settings_text(const json& settings) {
    return indented_json(settings);
}

bool save_config(const json& settings) {
    try {
        json sealed = settings;
        if (sealed.is_object()) seal_protected_keys(sealed);
        std::string text = settings_text(sealed);
        fs::path target = config_path();
        if (std::string error = keep_unusable_original(target); !error.empty()) {
            log_error(kSaveContext, error);
            return false;
        }
        if (std::string error = write_file_atomic(target, text); !error.empty()) {
            log_error(kSaveContext, error);
            return false;
        }
        forget_invalid_text_notice();
        return true;
    } catch (const std::exception& e) {
        log_error(kSaveContext, e.what());
    } catch (...) {
        log_error(kSaveContext, "unknown failure");
    }
    return false;
}

// --- Object helpers ---------------------------------------------------------------------------

void merge_settings(json& settings, const json& patch) {
    if (!settings.is_object() || !patch.is_object()) return;
    for (const auto& [key, value] : patch.items()) {
        settings[key] = value;
    }
}

std::optional<std::string> config_get_str(const json& settings, std::string_view key) {
    if (!settings.is_object()) return std::nullopt;
    auto it = settings.find(std::string(key));
    if (it == settings.end() || it->is_null()) return std::nullopt;
    std::string text = it->is_string() ? it->get<std::string>() : compact_json(*it);
    std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace tidebell
