// Log files of one compact JSON value per line ("match_log.jsonl", "cb_matchups.jsonl"): capped
// reading that skips malformed lines, appending, rewriting, and the per-file state the process
// keeps (one write lock and the set of keys the file already holds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tidebell {

// Only the newest part of a log over this size is read (from a line start): our logs grow by
// well under 2 KiB a battle, so this holds tens of thousands of battles.
inline constexpr std::uint64_t kMaxJsonLinesFileBytes = 64ull * 1024 * 1024;

// A line longer than this is no line we wrote; it is skipped unparsed.
inline constexpr std::size_t kMaxJsonLineBytes = 1024 * 1024;

struct JsonLinesText {
    std::string text;
    bool whole_file = false;  // false when only the newest part of a large file was read
};

// The text of a log file, of a file over `max_bytes` only the part from the first line start in
// its last `max_bytes` bytes. None when the file is missing or unreadable. Does not lock.
std::optional<JsonLinesText> read_json_lines_text(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes = kMaxJsonLinesFileBytes);

// Calls `visit` with the value of every line of a text of JSON lines that parses, in order:
// lines are split at line feeds (a carriage return before one is dropped, a last line without
// one counts); empty, oversized, too deeply nested and malformed lines are skipped. Values of
// every kind count.
void for_each_json_line(std::string_view text,
                        const std::function<void(nlohmann::json&& value)>& visit);

struct JsonLinesRead {
    std::vector<nlohmann::json> values;  // every line that parses, in file order
    bool readable = false;               // the file exists and was read
    bool whole_file = false;             // false when only the newest part of a large file was read
};

// The values of a text of JSON lines that for_each_json_line visits.
std::vector<nlohmann::json> parse_json_lines(std::string_view text);

// read_json_lines_text and parse_json_lines. A missing or unreadable file gives nothing. Callers
// that must see the whole file (to rewrite it) check `whole_file`. Does not lock.
JsonLinesRead read_json_lines(const std::filesystem::path& path,
                              std::uint64_t max_bytes = kMaxJsonLinesFileBytes);

// What the process keeps for one log file. Every write of the file (append or rewrite) holds
// `write_lock`; `keys_lock` guards `keys`, which is filled from the file on first use.
struct JsonLinesFile {
    std::mutex write_lock;
    std::mutex keys_lock;
    bool keys_loaded = false;
    std::unordered_set<std::string> keys;
};

// The one state record of the file at `path` for the whole process (created on first use).
JsonLinesFile& json_lines_file(const std::filesystem::path& path);

// Claims `key` in the file's key set: true when it was not there yet (it is now), false when the
// file already holds it. On first use the set is loaded from every object line of the file whose
// `member` is a text.
bool claim_json_lines_key(JsonLinesFile& file, const std::filesystem::path& path,
                          std::string_view member, const std::string& key);

// Appends the value's compact JSON text and a line feed, creating the file when missing. When
// the file ends in a cut-off line (a write that was interrupted), a line feed is put first so
// that the new line stays whole. Caller holds the file's write lock. Returns an empty text on
// success, else the error.
std::string append_json_line(const std::filesystem::path& path, const nlohmann::json& value);

// Replaces the file's content with the values, one compact line each, through a temporary file
// and a rename. Caller holds the file's write lock. Returns an empty text on success, else the
// error.
std::string rewrite_json_lines(const std::filesystem::path& path,
                               const std::vector<nlohmann::json>& values);

}  // namespace tidebell
