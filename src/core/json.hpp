// JSON text in and out: the nesting limits, the one guarded parse every reader of files and
// answers goes through, and the compact and indented dumps.
// Budget: a cost of at most bytes/2 + 10,000 a parse (counted before any value is built; a number
// 1, a text 2, an array or object 4), so a value stays within about 16 times its text; running
// out of memory fails the parse, not the process.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace tidebell {

// --- Nesting limits ---------------------------------------------------------------------------
// Copying, printing or destroying a JSON value recurses once per level, so text nested deeper
// than its limit is refused before it becomes a value.

// Any JSON from outside the program (services, the game's files, log lines).
inline constexpr int kMaxJsonDepth = 512;
// The settings file: far deeper than anything the program writes there.
inline constexpr int kMaxSettingsJsonDepth = 64;

// True when the text opens arrays and objects deeper than `max_depth` (brackets inside
// strings do not count). A cheap scan; it does not validate the JSON.
bool json_nesting_exceeds(std::string_view text, int max_depth = kMaxJsonDepth);

// --- Value budget -----------------------------------------------------------------------------
// A value costs far more memory than its text: "{}," is three bytes and some eighty in memory,
// "0," two bytes and sixteen or more. Each value is counted with a cost near its share of
// memory (a number, true, false or null 1, a text 2, an array or object 4), and text costing
// more than its budget is refused before any value is built. Real answers and the game's
// results (3.2 bytes a value) stay well inside.

// The most a text of `bytes` bytes may cost: bytes/2 + 10,000.
std::size_t json_value_budget(std::size_t bytes);

struct JsonTextScan {
    bool too_deep = false;   // arrays and objects nested deeper than the limit
    bool too_many = false;   // costing more than the limit (the count stops there)
    std::size_t values = 0;  // values counted (object keys are not values)
    std::size_t cost = 0;    // their cost
};

// One pass over the text counting its values, their cost and the nesting (brackets inside
// strings do not count). Stops at the first limit passed. It does not validate the JSON.
JsonTextScan scan_json_text(std::string_view text, int max_depth, std::size_t max_cost);

// --- Guarded parse ----------------------------------------------------------------------------

enum class JsonParseFailure { None, Syntax, TooDeep, TooManyValues, OutOfMemory };

struct JsonParse {
    std::optional<nlohmann::json> value;  // set when the text is one JSON document
    JsonParseFailure failure = JsonParseFailure::None;
    std::size_t byte = 0;  // Syntax: the byte the parser stopped at
    std::string message;   // every failure: what went wrong (Syntax: the parser's description,
                           // without its library tag)
    std::size_t cost = 0;  // the cost the scan counted (up to just past the budget)

    explicit operator bool() const { return value.has_value(); }
};

// Parses one JSON document (no comments), refusing text nested deeper than `max_depth` or
// costing more than `max_cost` (default: json_value_budget of its size) before parsing. An
// allocation failure while the value is built (or taken apart again) ends the parse as OutOfMemory.
// Never throws.
JsonParse parse_json_guarded(std::string_view text, int max_depth = kMaxJsonDepth);
JsonParse parse_json_guarded(std::string_view text, int max_depth, std::size_t max_cost);

// --- Dumps ------------------------------------------------------------------------------------
// Text that is not valid UTF-8 is written with U+FFFD instead of failing the dump.

// One line, no blanks: "{"a":1}".
std::string compact_json(const nlohmann::json& value);
// Two-space indentation, no final line break.
std::string indented_json(const nlohmann::json& value);
// One deterministic text of a value for cache keys: objects as "{" key ": " value, ... "}" with
// the keys in ascending byte order, lists as "[" item, ... "]", both separated by ", "; every
// other value compact. {"b": 1, "a": [true, "x"]} gives {"a": [true, "x"], "b": 1}.
std::string canonical_json_text(const nlohmann::json& value);

}  // namespace tidebell
