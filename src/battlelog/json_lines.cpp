/*
 * Turns log files into JSON values and back with POSIX descriptor calls. Reading goes from bytes
 * to one text, then line by line through the guarded parser, so one bad line costs only itself.
 * Writing serialises values to compact lines and either appends them or replaces the whole file.
 * Neither path takes the write lock itself, except that claiming a key holds it while loading the
 * keys.
 */
#include "battlelog/json_lines.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "core/files.hpp"
#include "core/json.hpp"

namespace tidebell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Closes the descriptor on every return path. A returned error text is built before this
// destructor runs, so close cannot change the errno it reports.
struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

std::string errno_text(const fs::path& path) {
    return path.string() + ": " + std::strerror(errno);
}

// Reads `length` bytes at `offset`; fewer when the file ends first. False on a read error.
bool read_at(int fd, std::uint64_t offset, std::uint64_t length, std::string& out) {
    out.resize(length);
    std::uint64_t done = 0;
    while (done < length) {
        // pread may deliver less than asked, so each round continues at offset + done.
        ssize_t n =
            ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // The file can shrink after its size was taken; what was read so far is kept.
        if (n == 0) break;
        done += static_cast<std::uint64_t>(n);
    }
    out.resize(done);
    return true;
}

// Lines nested deeper than kMaxJsonDepth are skipped: a hand-made line of deep nesting would
// exhaust the stack when the log is rewritten or uploaded.

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, since retrying it could loop forever.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

void for_each_json_line(std::string_view text, const std::function<void(json&& value)>& visit) {
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The text advances before any check, so a skipped line cannot stall the loop. For
        // "1\r\n2", end is 2, the line becomes "1" and "2" remains as the last line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.size() > kMaxJsonLineBytes) continue;
        // Guarded: a line nested too deep or denser in values than its budget is skipped.
        JsonParse parse = parse_json_guarded(line);
        if (parse) visit(std::move(*parse.value));
    }
}

std::vector<json> parse_json_lines(std::string_view text) {
    std::vector<json> values;
    for_each_json_line(text, [&](json&& value) { values.push_back(std::move(value)); });
    return values;
}

std::optional<JsonLinesText> read_json_lines_text(const fs::path& path, std::uint64_t max_bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    FileCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    auto size = static_cast<std::uint64_t>(info.st_size);

    JsonLinesText read;
    if (size <= max_bytes) {
        if (!read_at(fd, 0, size, read.text)) return std::nullopt;
        read.whole_file = true;
    } else {
        // One byte before the newest part tells whether that part starts at a line start.
        if (!read_at(fd, size - max_bytes - 1, max_bytes + 1, read.text)) return std::nullopt;
        // With max_bytes 5, the 8 bytes "11\n222\n3" are read from offset 2 as "\n222\n3", and
        // cutting through the first line feed keeps "222\n3" whole. Without any line feed the text
        // ends up empty, yet the read succeeds.
        std::size_t first_line = read.text.find('\n');
        read.text.erase(0, first_line == std::string::npos ? read.text.size() : first_line + 1);
    }
    return read;
}

JsonLinesRead read_json_lines(const fs::path& path, std::uint64_t max_bytes) {
    JsonLinesRead read;
    auto text = read_json_lines_text(path, max_bytes);
    if (!text) return read;
    read.readable = true;
    read.whole_file = text->whole_file;
    read.values = parse_json_lines(text->text);
    return read;
}

JsonLinesFile& json_lines_file(const fs::path& path) {
    static std::mutex registry_lock;
    static std::map<std::string, std::unique_ptr<JsonLinesFile>> registry;
    // Makes "logs/./a" and "logs/a" share one record. This works on the text alone, so a relative
    // and an absolute spelling get separate locks and keys.
    std::string name = path.lexically_normal().string();
    std::lock_guard guard(registry_lock);
    auto& slot = registry[name];
    if (!slot) slot = std::make_unique<JsonLinesFile>();
    return *slot;
}

bool claim_json_lines_key(JsonLinesFile& file, const fs::path& path, std::string_view member,
                          const std::string& key) {
    // Held through the load, so no thread claims against a half-filled set. The order is
    // keys_lock, then write_lock: a caller already holding write_lock would deadlock on first use.
    std::lock_guard guard(file.keys_lock);
    if (!file.keys_loaded) {
        JsonLinesRead read;
        {
            // Read between writes so that no half-written line hides a key.
            std::lock_guard write_guard(file.write_lock);
            read = read_json_lines(path);
        }
        for (const auto& value : read.values) {
            if (!value.is_object()) continue;
            auto it = value.find(member);
            if (it != value.end() && it->is_string()) file.keys.insert(it->get<std::string>());
        }
        // Set even when nothing could be read: a missing file starts with an empty set and is not
        // read again.
        file.keys_loaded = true;
    }
    // The key stays claimed even if the caller's later write fails.
    return file.keys.insert(key).second;
}

std::string append_json_line(const fs::path& path, const json& value) {
    std::string line = compact_json(value);
    line += '\n';
    // Read access is needed to inspect the last byte below.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return errno_text(path);
    FileCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return errno_text(path);
    if (info.st_size > 0) {
        char last = '\n';
        // If this read fails, no line feed is added.
        if (::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') line.insert(0, 1, '\n');
    }
    if (!write_all(fd, line)) return errno_text(path);
    return {};
}

// Lines absent from the values are lost, and an empty list leaves an empty file.
std::string rewrite_json_lines(const fs::path& path, const std::vector<json>& values) {
    std::string text;
    for (const auto& value : values) {
        text += compact_json(value);
        text += '\n';
    }
    return write_file_atomic(path, text);
}

}  // namespace tidebell
