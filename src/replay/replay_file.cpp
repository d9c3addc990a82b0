#include "replay/replay_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <isa-l/igzip_lib.h>
#include <nettle/blowfish.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/decimal.hpp"
#include "core/json.hpp"

namespace tidebell {

namespace fs = std::filesystem;

constexpr std::string_view kCorruptErrorStart = "Replay data is truncated or corrupt (";

std::string replay_corrupt_error(std::string_view step) {
    return fmt::format("{}{})", kCorruptErrorStart, step);
}

bool is_replay_corrupt_error(std::string_view error) {
    return error.starts_with(kCorruptErrorStart);
}

namespace {

std::uint32_t u32_at(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

float f32_at(std::string_view bytes, std::size_t offset) {
    const std::uint32_t bits = u32_at(bytes, offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

ReplayHeaderRead header_failed() {
    return {std::nullopt, std::string(kReplayHeaderError)};
}

// Block 3 of newer games: "<account id>.<arena unique id>", plain text.
void read_identity_block(std::string_view block, ReplayHeader& header) {
    const std::size_t dot = block.find('.');
    if (dot == std::string_view::npos) return;
    if (auto account = parse_decimal_i64(block.substr(0, dot)); account && *account > 0)
        header.account_id = account;
    header.arena_unique_id = std::string(block.substr(dot + 1));
}

}  // namespace

// --- Header -----------------------------------------------------------------------------------

ReplayHeaderRead parse_replay_header(std::string_view bytes) {
    if (bytes.size() < 8 || u32_at(bytes, 0) != kReplayMagic) return header_failed();
    const std::uint32_t count = u32_at(bytes, 4);
    if (count == 0 || count > kMaxReplayHeaderBlocks) return header_failed();
    std::size_t at = 8;
    std::vector<std::string_view> blocks;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (bytes.size() - at < 4) return header_failed();
        const std::uint32_t length = u32_at(bytes, at);
        at += 4;
        if (length > kMaxReplayHeaderBlockBytes || length > bytes.size() - at)
            return header_failed();
        blocks.push_back(bytes.substr(at, length));
        at += length;
    }
    if (bytes.size() - at < 8) return header_failed();

    JsonParse arena = parse_json_guarded(blocks[0]);
    if (!arena || !arena.value->is_object()) return header_failed();
    ReplayHeader header;
    header.arena = std::move(*arena.value);
    header.block_count = count;
    if (blocks.size() >= 3) read_identity_block(blocks[2], header);
    header.stream_offset = at;
    header.stream_bytes = u32_at(bytes, at);
    if (header.stream_bytes > kMaxReplayStreamBytes) {
        return {std::nullopt,
                replay_corrupt_error(
                    fmt::format("announced stream of {} bytes is too large", header.stream_bytes))};
    }
    return {std::move(header), {}};
}

ReplayHeaderRead read_replay_header_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return header_failed();
    std::string bytes;
    const auto take = [&](std::size_t count) {
        const std::size_t old = bytes.size();
        bytes.resize(old + count);
        in.read(bytes.data() + old, static_cast<std::streamsize>(count));
        return static_cast<std::size_t>(in.gcount()) == count;
    };
    if (!take(8) || u32_at(bytes, 0) != kReplayMagic) return header_failed();
    const std::uint32_t count = u32_at(bytes, 4);
    if (count == 0 || count > kMaxReplayHeaderBlocks) return header_failed();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!take(4)) return header_failed();
        const std::uint32_t length = u32_at(bytes, bytes.size() - 4);
        // The cap comes first: a damaged length never becomes an allocation.
        if (length > kMaxReplayHeaderBlockBytes || !take(length)) return header_failed();
    }
    if (!take(8)) return header_failed();
    return parse_replay_header(bytes);
}

// --- Stream -----------------------------------------------------------------------------------

void ReplayStream::resize_uninitialized(std::size_t size, std::size_t keep) {
    // new char[n] without a value-initialiser leaves the bytes as they come.
    std::unique_ptr<char[]> bytes(new char[size]);
    if (keep > 0) std::memcpy(bytes.get(), bytes_.get(), std::min({keep, size, size_}));
    bytes_ = std::move(bytes);
    size_ = size;
}

namespace {

// Each 8-byte block is deciphered on its own, then XORed with the previous plaintext block. All
// blocks are deciphered in one call; the chaining then runs forwards, each block's predecessor
// being final by the time it is used.
// Returns the deciphered length (whole blocks only); none when the key is refused.
std::optional<std::size_t> decipher_in_place(char* data, std::size_t size) {
    blowfish_ctx context;
    if (!blowfish_set_key(&context, kReplayStreamKey.size(), kReplayStreamKey.data()))
        return std::nullopt;
    size = size / BLOWFISH_BLOCK_SIZE * BLOWFISH_BLOCK_SIZE;
    auto* bytes = reinterpret_cast<std::uint8_t*>(data);
    blowfish_decrypt(&context, size, bytes, bytes);
    static_assert(BLOWFISH_BLOCK_SIZE == sizeof(std::uint64_t));
    std::uint64_t previous = 0;
    if (size > 0) std::memcpy(&previous, bytes, sizeof previous);
    for (std::size_t at = BLOWFISH_BLOCK_SIZE; at < size; at += BLOWFISH_BLOCK_SIZE) {
        std::uint64_t block;
        std::memcpy(&block, bytes + at, sizeof block);
        block ^= previous;
        std::memcpy(bytes + at, &block, sizeof block);
        previous = block;
    }
    return size;
}

// Deflate cannot expand its input by much more than this factor.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Inflates into exactly `expected` bytes; the text names the failed step. The output starts at
// what the input can inflate to at most and grows while inflating, so an announced length is
// never allocated for a stream too short to fill it. ISA-L's inflate checks the zlib header and
// the trailer's checksum as it goes.
std::string inflate_exactly(std::string_view input, std::uint32_t expected, ReplayStream& out,
                            std::size_t& peak) {
    const std::uint64_t bound = std::uint64_t{input.size()} * kMaxDeflateRatio + 64;
    out.resize_uninitialized(static_cast<std::size_t>(std::min<std::uint64_t>(expected, bound)), 0);
    peak = out.size();
    // Tens of KiB of decoding tables: on the heap, not the stack.
    const auto state = std::make_unique<inflate_state>();
    inflate_state& zs = *state;
    isal_inflate_init(&zs);
    zs.crc_flag = ISAL_ZLIB;
    // The file is capped at 64 MiB, so its stream fits ISA-L's 32-bit counts.
    zs.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(input.data()));
    zs.avail_in = static_cast<std::uint32_t>(input.size());
    int status = ISAL_DECOMP_OK;
    for (;;) {
        const std::size_t produced = zs.total_out;
        if (produced == out.size() && out.size() < expected) {
            out.resize_uninitialized(static_cast<std::size_t>(std::min<std::uint64_t>(
                                         expected, std::uint64_t{out.size()} * 2 + 4096)),
                                     produced);
            peak = std::max(peak, out.size());
        }
        zs.next_out = reinterpret_cast<std::uint8_t*>(out.data() + produced);
        zs.avail_out = static_cast<std::uint32_t>(out.size() - produced);
        status = isal_inflate(&zs);
        if (status < 0 || status == ISAL_NEED_DICT || zs.block_state == ISAL_BLOCK_FINISH) break;
        // Out of room below the announced length: grow and go on.
        if (zs.avail_out == 0 && zs.total_out < expected) continue;
        break;
    }
    if (status == ISAL_NEED_DICT || status < 0) return "stream is not valid compressed data";
    // The output is full but the stream goes on: look for one byte more.
    if (zs.block_state != ISAL_BLOCK_FINISH && zs.avail_out == 0) {
        unsigned char spare = 0;
        zs.next_out = &spare;
        zs.avail_out = 1;
        status = isal_inflate(&zs);
        if (status < 0 || status == ISAL_NEED_DICT) return "stream is not valid compressed data";
        if (zs.avail_out == 0) return "stream is longer than announced";
    }
    if (zs.block_state == ISAL_BLOCK_FINISH) {
        if (zs.total_out != expected)
            return fmt::format("stream holds {} bytes, not the announced {}", zs.total_out,
                               expected);
        return {};
    }
    return "stream ends early";
}

}  // namespace

namespace {

// Deciphers the ciphertext where it lies (bytes the caller owns) and inflates it.
ReplayStreamDecode decode_stream_in_place(char* cipher, std::size_t size, std::uint32_t expected) {
    ReplayStreamDecode decode;
    const std::optional<std::size_t> plain = decipher_in_place(cipher, size);
    if (!plain) {
        decode.error = "stream key rejected";
        return decode;
    }
    decode.error = inflate_exactly(std::string_view(cipher, *plain), expected, decode.stream,
                                   decode.peak_bytes);
    if (!decode.error.empty()) decode.stream.clear();
    return decode;
}

ReplayStreamDecode stream_ends_early() {
    ReplayStreamDecode decode;
    decode.error = "stream ends early";
    return decode;
}

}  // namespace

ReplayStreamDecode decode_replay_stream(std::string_view file_bytes, const ReplayHeader& header) {
    const std::size_t cipher_start = header.stream_offset + 8;
    if (cipher_start > file_bytes.size()) return stream_ends_early();
    std::string cipher(file_bytes.substr(cipher_start));
    return decode_stream_in_place(cipher.data(), cipher.size(), header.stream_bytes);
}

// --- Packets ----------------------------------------------------------------------------------

namespace {

ReplayPacket packet_at(std::string_view stream, std::size_t at) {
    ReplayPacket packet;
    packet.size = u32_at(stream, at);
    packet.type = u32_at(stream, at + 4);
    packet.clock = f32_at(stream, at + 8);
    packet.offset = at + kReplayPacketHeaderBytes;
    return packet;
}

}  // namespace

ReplayPacketWalk walk_replay_packets(std::string_view stream) {
    ReplayPacketWalk walk;
    for (std::size_t at = 0; at < stream.size();) {
        if (stream.size() - at < kReplayPacketHeaderBytes ||
            u32_at(stream, at) > stream.size() - at - kReplayPacketHeaderBytes) {
            walk.error = fmt::format("packet {} runs past the end", walk.count + 1);
            return walk;
        }
        const ReplayPacket packet = packet_at(stream, at);
        if (walk.count == 0) walk.first = packet;
        walk.before_last = walk.last;
        walk.last = packet;
        ++walk.count;
        at = packet.offset + packet.size;
    }
    return walk;
}

void for_each_replay_packet(std::string_view stream,
                            const std::function<bool(const ReplayPacket&)>& visit) {
    for (std::size_t at = 0; stream.size() - at >= kReplayPacketHeaderBytes;) {
        const ReplayPacket packet = packet_at(stream, at);
        if (packet.size > stream.size() - packet.offset || !visit(packet)) return;
        at = packet.offset + packet.size;
    }
}

// --- The whole file ---------------------------------------------------------------------------

namespace {

// The whole file from its bytes. With `writable` (the same bytes, owned by the caller) the
// stream is deciphered where it lies instead of in a copy.
ReplayFileRead decode_whole_file(std::string_view bytes, char* writable) {
    ReplayFileRead read;
    ReplayHeaderRead header = parse_replay_header(bytes);
    if (!header.header) {
        read.failure = header.error == kReplayHeaderError ? ReplayReadFailure::Header
                                                          : ReplayReadFailure::Corrupt;
        read.error = std::move(header.error);
        return read;
    }
    const std::size_t cipher_start = header.header->stream_offset + 8;
    ReplayStreamDecode decode =
        !writable ? decode_replay_stream(bytes, *header.header)
        : cipher_start > bytes.size()
            ? stream_ends_early()
            : decode_stream_in_place(writable + cipher_start, bytes.size() - cipher_start,
                                     header.header->stream_bytes);
    if (!decode.error.empty()) {
        read.failure = ReplayReadFailure::Corrupt;
        read.error = replay_corrupt_error(decode.error);
        return read;
    }
    ReplayPacketWalk walk = walk_replay_packets(decode.stream);
    if (!walk.error.empty()) {
        read.failure = ReplayReadFailure::Corrupt;
        read.error = replay_corrupt_error(walk.error);
        return read;
    }
    read.file = ReplayFile{std::move(*header.header), std::move(decode.stream), std::move(walk)};
    return read;
}

struct FdGuard {
    int fd;
    ~FdGuard() { ::close(fd); }
};

}  // namespace

ReplayFileRead decode_replay_bytes(std::string_view bytes) {
    return decode_whole_file(bytes, nullptr);
}

ReplayFileRead read_replay_file(const fs::path& path) {
    const auto unreadable = [] {
        return ReplayFileRead{std::nullopt, ReplayReadFailure::Header,
                              std::string(kReplayHeaderError)};
    };
    // O_NONBLOCK: a pipe with no writer must not hang the reader; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {std::nullopt, ReplayReadFailure::Missing, {}};
        return unreadable();
    }
    const FdGuard guard{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return unreadable();
    // The cap comes before the allocation. The file is read straight into storage that is not
    // cleared first, and the stream is then deciphered there: no second copy of the ciphertext.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxReplayFileBytes) {
        return {std::nullopt, ReplayReadFailure::Corrupt,
                replay_corrupt_error("file larger than 64 MiB")};
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::unique_ptr<char[]> bytes(new char[size]);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable();
        if (n == 0) break;  // the file shrank while being read: what is there is decoded
        got += static_cast<std::size_t>(n);
    }
    return decode_whole_file(std::string_view(bytes.get(), got), bytes.get());
}

ReplayResultsRead replay_results_packet(const ReplayFile& file) {
    ReplayResultsRead read;
    if (file.packets.count < 2 || file.packets.last.type != kReplayEndPacket) return read;
    const ReplayPacket& packet = file.packets.before_last;
    if (packet.type != kReplayResultsPacket) return read;
    const std::string_view payload = file.payload(packet);
    if (payload.size() < 4) {
        read.error = "results packet too short";
        return read;
    }
    const std::uint32_t length = u32_at(payload, 0);
    if (length > kMaxReplayResultsBytes) {
        read.error = fmt::format("results larger than {} MiB", kMaxReplayResultsBytes >> 20);
        return read;
    }
    if (length > payload.size() - 4) {
        read.error = "results packet runs past its end";
        return read;
    }
    JsonParse parsed = parse_json_guarded(payload.substr(4, length));
    read.cost = parsed.cost;
    if (parsed.failure == JsonParseFailure::TooManyValues ||
        parsed.failure == JsonParseFailure::OutOfMemory) {
        read.error = "results " + (parsed.failure == JsonParseFailure::TooManyValues
                                       ? "hold far more values than any battle's"
                                       : std::string("could not be read: not enough memory"));
        return read;
    }
    if (!parsed || !parsed.value->is_object()) {
        read.error = "results are not a JSON object";
        return read;
    }
    read.results = std::move(parsed.value);
    return read;
}

}  // namespace tidebell
