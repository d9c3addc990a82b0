/*
 * Assembles complete replay files in memory or on disk from plain descriptions. The packet
 * builders make payloads, synthetic_arena and synthetic_results make the JSON, and newer_replay
 * combines them into a SyntheticReplay. replay_bytes then joins the packets into one stream,
 * compresses it, enciphers it and puts the clear header blocks in front. Binary integers pass
 * through le32, so the output does not depend on the host's byte order.
 */
#include "support/replay_files.hpp"

#include <nettle/blowfish.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "replay/replay_file.hpp"

namespace tidebell::testing {

using nlohmann::json;

// Byte i takes bits 8*i to 8*i+7, lowest first: 258 (0x0102) becomes 02 01 00 00.
std::string le32(std::uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string encipher_replay_stream(const std::string& zlib_data) {
    std::string data = zlib_data;
    // Rounds up to whole 8-byte blocks: 13 bytes become 20 / 8 * 8 = 16, while 16 stay 16. A zlib
    // stream marks its own end, so the added zeros do not disturb inflation.
    data.resize((data.size() + 7) / 8 * 8, '\0');
    blowfish_ctx context;
    if (!blowfish_set_key(&context, kReplayStreamKey.size(), kReplayStreamKey.data()))
        throw std::runtime_error("blowfish key rejected");
    std::uint8_t previous[8] = {};
    for (std::size_t at = 0; at < data.size(); at += 8) {
        auto* block = reinterpret_cast<std::uint8_t*>(data.data() + at);
        // The plaintext is saved before the block is overwritten, because the next block is
        // chained to it. With plaintext p and ciphertext c, c1 = E(p1 ^ p0) and c2 = E(p2 ^ p1);
        // ordinary CBC would chain to the ciphertext instead.
        std::uint8_t plain[8];
        std::memcpy(plain, block, 8);
        if (at > 0) {
            for (int i = 0; i < 8; ++i)
                block[i] ^= previous[i];
        }
        blowfish_encrypt(&context, 8, block, block);
        std::memcpy(previous, plain, 8);
    }
    return data;
}

// Layout: magic, block count, the arena with its length, each extra block with its length, the
// inflated length, the cipher length, the cipher bytes.
std::string replay_bytes(const SyntheticReplay& replay) {
    std::string stream;
    for (const SyntheticPacket& packet : replay.packets) {
        float clock = packet.clock;
        std::uint32_t clock_bits;
        // Copies the bit pattern; a cast would convert the value instead. 900.0f is 0x44610000 and
        // is stored as 00 00 61 44.
        std::memcpy(&clock_bits, &clock, 4);
        // The 12-byte packet head is size, type and clock; the size counts the payload alone.
        stream += le32(static_cast<std::uint32_t>(packet.payload.size())) + le32(packet.type) +
                  le32(clock_bits) + packet.payload;
    }
    // compressBound is the worst case, so the buffer cannot be too small. compress2 then
    // overwrites `bound` with the real length, and the resize below cuts the unused tail before it
    // is enciphered.
    uLongf bound = compressBound(stream.size());
    std::string zlib_data(bound, '\0');
    if (compress2(reinterpret_cast<Bytef*>(zlib_data.data()), &bound,
                  reinterpret_cast<const Bytef*>(stream.data()), stream.size(), 9) != Z_OK)
        throw std::runtime_error("compress failed");
    zlib_data.resize(bound);
    const std::string cipher = encipher_replay_stream(zlib_data);

    // The arena counts as a block too, so two extra blocks give a count of 3.
    std::string out = le32(kReplayMagic) + le32(1 + replay.extra_blocks.size());
    const std::string arena = replay.arena.dump();
    out += le32(arena.size()) + arena;
    for (const std::string& block : replay.extra_blocks)
        out += le32(block.size()) + block;
    // A test can announce a wrong length here while the data stays intact; an announced 0 is
    // honoured, since only presence is tested.
    out += le32(replay.announced_bytes.value_or(static_cast<std::uint32_t>(stream.size())));
    out += le32(static_cast<std::uint32_t>(cipher.size()));
    return out + cipher;
}

std::filesystem::path write_replay(const std::filesystem::path& folder, const std::string& name,
                                   const SyntheticReplay& replay) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / name;
    // The temporary stream is destroyed at the end of this statement, so the file is closed before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << replay_bytes(replay);
    return path;
}

// --- Packets ----------------------------------------------------------------------------------

SyntheticPacket version_packet(const std::string& version) {
    return {22, 0.0f, le32(version.size()) + version};
}

SyntheticPacket base_player_packet(std::uint32_t avatar) {
    // The explicit length 2 keeps the zero byte, at which a plain C string would end. The payload
    // is 4 + 2 + 4 = 10 bytes.
    return {0, 0.0f, le32(avatar) + std::string("\x01\x00", 2) + le32(0)};
}

SyntheticPacket method_call_packet(std::uint32_t entity, std::uint32_t method,
                                   const std::string& arguments, float clock) {
    return {8, clock, le32(entity) + le32(method) + le32(arguments.size()) + arguments};
}

SyntheticPacket results_packet(const json& results) {
    const std::string text = results.dump();
    return {34, 900.0f, le32(text.size()) + text};
}

SyntheticPacket end_packet() {
    return {0xFFFFFFFF, 0.0f, std::string(16, '\0')};
}

// --- Arena and results ------------------------------------------------------------------------

std::vector<SyntheticPlayer> one_against_one() {
    return {{.name = "Me",
             .vehicle_id = 11,
             .account_id = 501000001,
             .ship_id = 1,
             .relation = 0,
             .damage = 50000,
             .frags = 2,
             .xp = 1800},
            {.name = "Foe",
             .vehicle_id = 12,
             .account_id = 501000002,
             .ship_id = 2,
             .relation = 2,
             .damage = 30000,
             .frags = 1,
             .xp = 700,
             .survived = false}};
}

json synthetic_arena(const std::string& version, const std::vector<SyntheticPlayer>& players) {
    json vehicles = json::array();
    std::string self;
    for (const SyntheticPlayer& player : players) {
        vehicles.push_back({{"id", player.vehicle_id},
                            {"name", player.name},
                            {"relation", player.relation},
                            {"shipId", player.ship_id}});
        // The player with relation 0 names the recording player; without one, playerName is empty.
        if (player.relation == 0) self = player.name;
    }
    return json{{"clientVersionFromExe", version},
                {"dateTime", "07.11.2024 15:26:02"},
                {"duration", 1200},
                {"mapDisplayName", "Zigzag"},
                {"mapName", "spaces/45_Zigzag"},
                {"matchGroup", "pvp"},
                {"playerName", self},
                {"vehicles", vehicles}};
}

json synthetic_results(std::size_t length, const std::vector<SyntheticPlayer>& players,
                       std::int64_t winner, double duration) {
    json public_info = json::object();
    std::int64_t own_account = 0;
    for (const SyntheticPlayer& player : players) {
        json array = json::array();
        for (std::size_t i = 0; i < length; ++i)
            array.push_back(0);
        // Positions past the end are dropped, because indexing a JSON array beyond its size would
        // lengthen it. With a length of 100, the writes to 378 and 401 do nothing and the array
        // keeps 100 entries.
        const auto set = [&](std::size_t at, const json& value) {
            if (at < length) array[at] = value;
        };
        // Relations 0 and 1 share team 0; only relation 2 lands in team 1.
        const std::int64_t team = player.relation == 2 ? 1 : 0;
        set(0, player.account_id);
        set(1, player.name);
        set(3, player.clan_tag);
        set(6, team);
        set(7, player.ship_id);
        set(21, player.survived);
        set(22, duration);
        set(32, player.frags);
        // The 468 layout: total damage, xp with the win bonus, the received-damage block's start.
        set(401, player.damage);
        set(378, player.xp);
        public_info[std::to_string(player.account_id)] = array;
        if (player.relation == 0) own_account = player.account_id;
    }
    json common = json::array();
    for (int i = 0; i < 18; ++i)
        common.push_back(0);
    common[3] = winner;
    common[4] = 1;
    common[8] = duration;
    return json{{"accountDBID", own_account},
                {"commonList", common},
                {"playersPublicInfo", public_info},
                {"privateDataList", json::array({0})}};
}

SyntheticReplay newer_replay(const std::string& version,
                             const std::vector<SyntheticPlayer>& players, const json& results) {
    SyntheticReplay replay;
    replay.arena = synthetic_arena(version, players);
    std::int64_t own_account = 0;
    for (const SyntheticPlayer& player : players) {
        if (player.relation == 0) own_account = player.account_id;
    }
    // The empty first block still counts and is written as a zero length.
    replay.extra_blocks = {"", std::to_string(own_account) + ".6386330337354319"};
    // Replaces the part after the last comma: "13,10,0,9129736" becomes "13,10,0,0".
    std::string short_version = version.substr(0, version.rfind(',')) + ",0";
    replay.packets.push_back(version_packet(short_version));
    replay.packets.push_back(base_player_packet(1000));
    replay.packets.push_back({5, 1.0f, le32(2000) + std::string("\x02\x00", 2)});
    if (!results.is_null()) replay.packets.push_back(results_packet(results));
    replay.packets.push_back(end_packet());
    return replay;
}

}  // namespace tidebell::testing
