// Synthetic finished replays for the replay tests: a header and a list of packets written the way
// the game writes them (zlib, then Blowfish with the replay's chaining), the packet payloads the
// readers look for, and post-battle results with per-player arrays of any length.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tidebell::testing {

struct SyntheticPacket {
    std::uint32_t type = 0;
    float clock = 0.0f;
    std::string payload;
};

struct SyntheticReplay {
    nlohmann::json arena = nlohmann::json::object();
    // Blocks after the arena object: {"", "<account>.<arena>"} for games 12.6 and later.
    std::vector<std::string> extra_blocks;
    std::vector<SyntheticPacket> packets;
    std::optional<std::uint32_t> announced_bytes;  // replaces the true inflated length
};

std::string le32(std::uint32_t value);

// The replay file's bytes.
std::string replay_bytes(const SyntheticReplay& replay);
std::filesystem::path write_replay(const std::filesystem::path& folder, const std::string& name,
                                   const SyntheticReplay& replay);

// zlib data enciphered as the reader expects: each block XORed with the previous plaintext block
// before it is enciphered, padded with zeros to whole blocks.
std::string encipher_replay_stream(const std::string& zlib_data);

// --- Packets ----------------------------------------------------------------------------------

SyntheticPacket version_packet(const std::string& version);  // "13,10,0,0"
SyntheticPacket base_player_packet(std::uint32_t avatar);
SyntheticPacket method_call_packet(std::uint32_t entity, std::uint32_t method,
                                   const std::string& arguments, float clock = 0.0f);
SyntheticPacket results_packet(const nlohmann::json& results);
SyntheticPacket end_packet();

// --- Arena and results ------------------------------------------------------------------------

struct SyntheticPlayer {
    std::string name;
    std::int64_t vehicle_id = 0;  // the header's "id"; bots are named ":Name:"
    std::int64_t account_id = 0;  // the results' key; minus vehicle_id for bots
    std::int64_t ship_id = 0;
    int relation = 1;  // 0 own, 1 ally, 2 enemy
    std::string clan_tag;
    double damage = 0.0;
    double frags = 0.0;
    double xp = 0.0;
    bool survived = true;
};

// "Me" (50000 damage, 2 frags, 1800 xp, survived) against "Foe" (30000, 1, 700, sunk).
std::vector<SyntheticPlayer> one_against_one();

// An arena object of game `version` ("13,10,0,9129736") with these players as vehicles.
nlohmann::json synthetic_arena(const std::string& version,
                               const std::vector<SyntheticPlayer>& players);

// Results with arrays of `length` entries (468 places the values at that layout's positions; any
// other length places them as 468 does), teams 0 (own side) and 1, `winner` in commonList[3].
nlohmann::json synthetic_results(std::size_t length, const std::vector<SyntheticPlayer>& players,
                                 std::int64_t winner, double duration = 1000.0);

// A replay of game 12.6 and later with results (none when `results` is null).
SyntheticReplay newer_replay(const std::string& version,
                             const std::vector<SyntheticPlayer>& players,
                             const nlohmann::json& results);

}  // namespace tidebell::testing
