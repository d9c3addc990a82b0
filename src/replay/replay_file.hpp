// Finished replay files (".wowsreplay"): the header blocks, the enciphered and compressed packet
// stream behind them, and the walk over its packets. Every length the file names is checked
// against a cap and against what remains before anything is allocated.
// Budget: the stream's buffer never passes 1032 × its ciphertext + 64 bytes (deflate's most).
// Budget: results of at most 2 MiB within the guarded parse's value budget of their size.
//
// Sections: limits and texts · header · stream · packets · the whole file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidebell {

// --- Limits and texts -------------------------------------------------------------------------

inline constexpr std::uint32_t kReplayMagic = 0x11343212;
inline constexpr std::uint64_t kMaxReplayFileBytes = std::uint64_t{64} << 20;
inline constexpr std::uint32_t kMaxReplayHeaderBlocks = 8;
inline constexpr std::uint32_t kMaxReplayHeaderBlockBytes = std::uint32_t{4} << 20;
inline constexpr std::uint32_t kMaxReplayStreamBytes = std::uint32_t{128} << 20;
// The game writes results packets of at most some 150 KB; this leaves a wide margin.
inline constexpr std::uint32_t kMaxReplayResultsBytes = std::uint32_t{2} << 20;

// The game's own stream key: part of the file format, the same in every replay, not a secret.
inline constexpr std::array<std::uint8_t, 16> kReplayStreamKey = {
    0x29, 0xB7, 0xC9, 0x09, 0x38, 0x3F, 0x84, 0x88, 0xFA, 0x98, 0xEC, 0x4E, 0x13, 0x19, 0x79, 0xFB};

inline constexpr std::string_view kReplayHeaderError = "Could not read replay header";

// "Replay data is truncated or corrupt (" + step + ")".
std::string replay_corrupt_error(std::string_view step);
// Whether an error text is one of replay_corrupt_error's: the file is cut short or damaged.
bool is_replay_corrupt_error(std::string_view error);

// --- Header -----------------------------------------------------------------------------------

struct ReplayHeader {
    nlohmann::json arena;           // block 1: the arena information object
    std::uint32_t block_count = 0;  // 1 before game 12.6, 3 since
    // Block 3 (newer games): "<account id>.<arena unique id>".
    std::optional<std::int64_t> account_id;
    std::string arena_unique_id;
    std::size_t stream_offset = 0;   // where the announced stream length sits
    std::uint32_t stream_bytes = 0;  // the announced length of the inflated stream
};

struct ReplayHeaderRead {
    std::optional<ReplayHeader> header;
    std::string error;  // kReplayHeaderError, or the corrupt-data text for a stream too large
};

// The header of a file's bytes (the whole file or just its start): magic, at most 8 blocks each
// inside the bytes and at most 4 MiB, block 1 a JSON object, and the announced stream length
// (at most 128 MiB).
ReplayHeaderRead parse_replay_header(std::string_view bytes);

// Reads only the header part of a file; the error is kReplayHeaderError for anything unreadable.
ReplayHeaderRead read_replay_header_file(const std::filesystem::path& path);

// --- Stream -----------------------------------------------------------------------------------

// The inflated packet stream. Inflating writes into storage it has not cleared first: clearing
// megabytes that inflating overwrites at once would cost a good part of the inflate itself.
class ReplayStream {
  public:
    const char* data() const { return bytes_.get(); }
    char* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    operator std::string_view() const { return {bytes_.get(), size_}; }
    void clear() {
        bytes_.reset();
        size_ = 0;
    }
    // Storage for `size` bytes holding the first `keep` bytes of the old; the rest is not cleared.
    void resize_uninitialized(std::size_t size, std::size_t keep);

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
};

struct ReplayStreamDecode {
    ReplayStream stream;         // the inflated packet stream, exactly the announced length
    std::string error;           // the failed step ("stream ends early", ...), empty on success
    std::size_t peak_bytes = 0;  // the largest the output buffer grew while inflating
};

// Deciphers (each block XORed with the previous plaintext block) and inflates the stream behind
// the header. The ciphertext is copied once and deciphered in place; the output grows while
// inflating from what the ciphertext can give, never the announced length up front, and is never
// cleared before inflating writes it.
ReplayStreamDecode decode_replay_stream(std::string_view file_bytes, const ReplayHeader& header);

// --- Packets ----------------------------------------------------------------------------------

inline constexpr std::uint32_t kReplayResultsPacket = 34;  // games 12.6 and later
inline constexpr std::uint32_t kReplayEndPacket = 0xFFFFFFFF;
inline constexpr std::size_t kReplayPacketHeaderBytes = 12;

struct ReplayPacket {
    std::uint32_t type = 0;
    float clock = 0.0f;
    std::size_t offset = 0;  // of the payload in the stream
    std::uint32_t size = 0;
};

// What the framing check keeps: the count and the packets the readers look at directly.
struct ReplayPacketWalk {
    std::size_t count = 0;
    ReplayPacket first;
    ReplayPacket before_last;  // meaningful when count >= 2
    ReplayPacket last;
    std::string error;  // "packet N runs past the end", empty on success
};

// Checks that the packets tile the stream exactly. Nothing is allocated per packet: a replay
// holds well over a hundred thousand of them.
ReplayPacketWalk walk_replay_packets(std::string_view stream);

// Calls `visit` for each packet in order until it returns false. For a stream that passed
// walk_replay_packets.
void for_each_replay_packet(std::string_view stream,
                            const std::function<bool(const ReplayPacket&)>& visit);

// --- The whole file ---------------------------------------------------------------------------

struct ReplayFile {
    ReplayHeader header;
    ReplayStream stream;
    ReplayPacketWalk packets;  // the framing of `stream`, checked

    std::string_view payload(const ReplayPacket& packet) const {
        return std::string_view(stream).substr(packet.offset, packet.size);
    }
};

enum class ReplayReadFailure { None, Missing, Header, Corrupt };

struct ReplayFileRead {
    std::optional<ReplayFile> file;
    ReplayReadFailure failure = ReplayReadFailure::None;
    std::string error;
};

// Reads, deciphers, inflates and walks a whole replay (at most 64 MiB, refused before anything
// is allocated). The file is read once into storage the stream is then deciphered in.
ReplayFileRead read_replay_file(const std::filesystem::path& path);
// The same over bytes already read.
ReplayFileRead decode_replay_bytes(std::string_view bytes);

struct ReplayResultsRead {
    std::optional<nlohmann::json> results;  // the post-battle results object
    std::string error;                      // a results packet that cannot be read
    std::size_t cost = 0;                   // the values' cost the guarded parse counted
};

// The post-battle results of games 12.6 and later: the packet before the end marker, when it is
// a results packet holding one JSON object of at most 2 MiB ("results larger than 2 MiB"
// past that) within the guarded parse's value budget. No such packet: neither field.
ReplayResultsRead replay_results_packet(const ReplayFile& file);

}  // namespace tidebell
