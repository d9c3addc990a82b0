// A small reader of the Python pickle data (protocol 2) inside a replay's method calls, enough for
// the arena state's player list: lists, tuples, dicts, integers, texts. Other objects read as
// null. Nesting, stack and memo are capped, so a damaged blob cannot exhaust anything.
// Budget: 16 nodes per input byte (plus 4096) made or copied per read, memo fetches included.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tidebell {

inline constexpr int kMaxPickleDepth = 64;
inline constexpr std::size_t kMaxPickleStack = 100'000;
// Every value the machine makes or copies (a memo store or fetch copies the whole value) costs
// one node, and a text one more for each 8 bytes; a read may spend this many per input byte,
// plus the slack, so a few bytes that copy a value into itself again and again fail early.
inline constexpr std::size_t kPickleNodesPerByte = 16;
inline constexpr std::size_t kPickleNodeSlack = 4096;

struct PickleRead {
    std::optional<nlohmann::json> value;
    std::string error;       // why there is no value
    std::size_t nodes = 0;   // nodes the read made or copied, what the budget counts
    std::size_t budget = 0;  // nodes the read was allowed
};

// read_pickle with its failure text and what it spent.
PickleRead read_pickle_counted(std::string_view bytes);

// The pickled value: lists and tuples as arrays, a dict as an array of [key, value] pairs, texts
// as strings, integers and floats as numbers, True/False as booleans; none for data that does
// not parse (unknown opcode, truncated, over a cap).
std::optional<nlohmann::json> read_pickle(std::string_view bytes);

// The arena-state call's arguments (i64 arena id, i8 kind, then length-prefixed blobs): the team
// id of the player named `player_name` in the second blob's player list. Each player is a list of
// (key index, value) pairs; the key of the team id follows from the key the name sits under.
std::optional<std::int64_t> arena_state_team(std::string_view arguments,
                                             const std::string& player_name);

}  // namespace tidebell
