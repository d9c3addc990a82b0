// Reading zlib-compressed pickles, inflated in the reader's thread or beside it on a second one:
// both give the same trees and the same failures, and a failure of the stream comes only once
// the reader has used every good byte before it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "game_params/pickle_reader.hpp"
#include "support/game_files.hpp"
#include "support/game_params.hpp"

namespace hullkit {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBlobBytes = 64 * 1024;
constexpr int kBlobs = 64;  // 4 MiB of pickle, about 2.5 MiB compressed

// Letters of a 16-letter alphabet: half as long compressed, so a few MiB of pickle make a
// compressed stream well past the size that takes the second thread.
std::string letter_blob(std::uint32_t seed) {
    std::string out(kBlobBytes, 'a');
    for (auto& c : out) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>('a' + (seed >> 16) % 16);
    }
    return out;
}

// The opcodes of a protocol-3 list of the blobs, without its STOP.
std::string blob_list_opcodes() {
    std::string out = "\x80\x03(";
    for (int i = 0; i < kBlobs; ++i) {
        const std::string blob = letter_blob(static_cast<std::uint32_t>(i));
        const auto n = static_cast<std::uint32_t>(blob.size());
        out += 'B';
        for (int k = 0; k < 4; ++k)
            out += static_cast<char>((n >> (8 * k)) & 0xFF);
        out += blob;
    }
    return out + "l";
}

// `pickle` deflated into a zlib stream. With `flush_only` the stream is flushed to a byte
// boundary instead of finished, so that more blocks (or bad ones) may follow.
Bytes zlib_stream(const std::string& pickle, bool flush_only = false) {
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK) throw std::runtime_error("deflateInit failed");
    Bytes out(deflateBound(&z, static_cast<uLong>(pickle.size())) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pickle.data()));
    z.avail_in = static_cast<uInt>(pickle.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, flush_only ? Z_FULL_FLUSH : Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != (flush_only ? Z_OK : Z_STREAM_END)) throw std::runtime_error("deflate failed");
    return out;
}

struct ZlibRead {
    std::string outcome;  // the root's canonical text, or the failure's display text
    std::uint64_t bytes = 0;
    bool io_failure = false;
    IoErrorKind io_kind = IoErrorKind::Other;
};

ZlibRead read_stream(const Bytes& compressed, InflateThread where,
                     std::uint64_t max_bytes = kMaxPickleStreamBytes) {
    PickleReadCounters counters;
    auto tree = read_zlib_pickle(compressed, max_bytes, &counters, where);
    ZlibRead out;
    out.bytes = counters.bytes;
    if (tree) {
        out.outcome = testing::canonical(tree->root());
        return out;
    }
    out.outcome = display(tree.error());
    if (const auto* io = std::get_if<PickleError::Io>(&tree.error().value)) {
        out.io_failure = true;
        out.io_kind = io->error.kind;
    }
    return out;
}

TEST(PickleZlibTest, SmallStreamsReadAlikeInEitherThread) {
    const Bytes good =
        zlib_stream(std::string("\x80\x02]q\x00(K\x01K\x02"
                                "e.",
                                12));
    Bytes cut = zlib_stream(std::string(5000, 'N') + std::string(4999, '0') + ".");
    cut.resize(cut.size() / 2);
    const Bytes long_text = zlib_stream("\x80\x04\x8c\x10" + std::string(16, 'x') + ".");
    // The trailer's checksum is checked: its last byte changed, the stream fails at its end.
    Bytes bad_check = good;
    bad_check.back() ^= 0x01;
    // A header that passes its check but names a method other than deflate.
    Bytes other_method = good;
    other_method[0] = 0x77;
    other_method[1] = 0x09;
    struct Case {
        const char* what;
        Bytes compressed;
        std::uint64_t max_bytes;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"good", good, kMaxPickleStreamBytes, "[1,2]"},
        {"good, with no cap to speak of", good, UINT64_MAX, "[1,2]"},
        {"empty", {}, kMaxPickleStreamBytes, "unexpected end of compressed data"},
        {"no zlib", testing::to_bytes("not zlib at all"), kMaxPickleStreamBytes,
         "incorrect header check"},
        {"another method", other_method, kMaxPickleStreamBytes, "unknown compression method"},
        {"a wrong checksum", bad_check, kMaxPickleStreamBytes, "incorrect data check"},
        {"cut short", cut, kMaxPickleStreamBytes, "unexpected end of compressed data"},
        {"trailing bytes", zlib_stream("N.N"), kMaxPickleStreamBytes,
         "decoding error: trailing bytes found"},
        {"past the cap", long_text, 10, "decoding error: decompressed data exceeds 10 bytes"},
        {"the cap itself", long_text, 21, "s'xxxxxxxxxxxxxxxx'"},
        {"one byte past the cap", long_text, 20,
         "decoding error: decompressed data exceeds 20 bytes"},
        {"a pickle failure before the cap", zlib_stream("\x80\x02\xff" + std::string(50, 'N')), 10,
         "eval error at offset 2: invalid load key, '\\xff'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_stream(c.compressed, InflateThread::InLine, c.max_bytes).outcome, c.expected)
            << c.what;
        EXPECT_EQ(read_stream(c.compressed, InflateThread::Beside, c.max_bytes).outcome, c.expected)
            << c.what;
    }
}

TEST(PickleZlibTest, LargeStreamsReadWholeBesideTheReader) {
    const std::string pickle = blob_list_opcodes() + ".";
    const Bytes compressed = zlib_stream(pickle);
    ASSERT_GE(compressed.size(), kInflateThreadFrom);  // the size that takes the second thread
    PickleReadCounters counters;
    auto tree = read_zlib_pickle(compressed, kMaxPickleStreamBytes, &counters);
    ASSERT_TRUE(tree.ok()) << display(tree.error());
    EXPECT_EQ(counters.bytes, pickle.size());
    const auto blobs = tree->root().as_list();
    ASSERT_TRUE(blobs.has_value());
    ASSERT_EQ(blobs->size(), static_cast<std::size_t>(kBlobs));
    for (int i = 0; i < kBlobs; ++i) {
        const auto bytes = (*blobs)[static_cast<std::size_t>(i)].as_bytes();
        ASSERT_TRUE(bytes.has_value()) << i;
        const std::string expected = letter_blob(static_cast<std::uint32_t>(i));
        EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), expected.begin(), expected.end()))
            << i;
    }
}

TEST(PickleZlibTest, AFailingLargeStreamFailsOnceItsGoodBytesAreRead) {
    const std::string opcodes = blob_list_opcodes();
    // Good blocks for the first half, then a block of the reserved type: the inflate fails
    // exactly there.
    const std::string first_half = opcodes.substr(0, opcodes.size() / 2);
    Bytes corrupt = zlib_stream(first_half, true);
    corrupt.push_back(0x07);  // last block, type 3
    corrupt.resize(corrupt.size() + 1000, 0);
    Bytes cut = zlib_stream(opcodes + ".");
    cut.resize(cut.size() * 3 / 5);
    const std::uint64_t cap = opcodes.size() / 3;
    struct Case {
        const char* what;
        Bytes compressed;
        std::uint64_t max_bytes;
        std::string expected;
        bool io_failure;
        IoErrorKind io_kind;
        std::uint64_t good_bytes;  // the reader stops within the last blob before these end
    };
    const std::vector<Case> cases = {
        {"a corrupt block in the middle", corrupt, kMaxPickleStreamBytes, "invalid block type",
         true, IoErrorKind::InvalidInput, first_half.size()},
        {"cut short", cut, kMaxPickleStreamBytes, "unexpected end of compressed data", true,
         IoErrorKind::UnexpectedEof, 0},
        {"past the cap", zlib_stream(opcodes + "."), cap,
         "decoding error: decompressed data exceeds " + std::to_string(cap) + " bytes", false,
         IoErrorKind::Other, cap},
    };
    for (const auto& c : cases) {
        ASSERT_GE(c.compressed.size(), kInflateThreadFrom) << c.what;
        const ZlibRead beside = read_stream(c.compressed, InflateThread::BySize, c.max_bytes);
        EXPECT_EQ(beside.outcome, c.expected) << c.what;
        EXPECT_EQ(beside.io_failure, c.io_failure) << c.what;
        EXPECT_EQ(beside.io_kind, c.io_kind) << c.what;
        if (c.good_bytes > 0) {
            EXPECT_LE(beside.bytes, c.good_bytes) << c.what;
            EXPECT_GT(beside.bytes + kBlobBytes + 5, c.good_bytes) << c.what;
        }
        const ZlibRead in_line = read_stream(c.compressed, InflateThread::InLine, c.max_bytes);
        EXPECT_EQ(in_line.outcome, beside.outcome) << c.what;
        EXPECT_EQ(in_line.bytes, beside.bytes) << c.what;
    }
}

// A dict of this many integer keys, read in descending order: sorting it keeps the reader busy
// for longer than the inflate takes to fill its ring.
constexpr std::uint32_t kSlowDictKeys = 200000;

std::string slow_dict_opcodes() {
    std::string out = "}(";
    for (std::uint32_t key = kSlowDictKeys; key > 0; --key) {
        out += 'J';
        for (int k = 0; k < 4; ++k)
            out += static_cast<char>((key >> (8 * k)) & 0xFF);
        out += 'N';
    }
    return out + "u";
}

// The reader stops long before the stream's end, at once or once the inflate has filled its
// ring and waits for room (behind a slow dict): the read returns, so the inflating thread was
// stopped and joined (under the sanitizers too).
TEST(PickleZlibTest, ThePickleFailingEarlyInALargeStreamStopsTheInflate) {
    const std::string blobs = blob_list_opcodes().substr(3);
    const std::uint64_t after_slow_dict = 2 + slow_dict_opcodes().size();
    struct Case {
        const char* what;
        std::string pickle;
        std::string expected;
        std::uint64_t stopped_at;  // the reader's offset when it stopped, past the failing opcode
    };
    const std::vector<Case> cases = {
        {"a bad opcode", "\x80\x03\xff" + blobs,
         "eval error at offset 2: invalid load key, '\\xff'", 3},
        {"a stack underflow",
         "\x80\x03"
         "a" +
             blobs,
         "eval error at offset 2: unpickling stack underflow", 3},
        {"nesting too deep", "\x80\x03" + std::string(300, ']') + std::string(300, 'a') + blobs,
         "decoding error: containers nested deeper than 256 levels", 2 + 300 + 256},
        {"a bad opcode behind a slow dict", "\x80\x03" + slow_dict_opcodes() + "\xff" + blobs,
         "eval error at offset " + std::to_string(after_slow_dict) + ": invalid load key, '\\xff'",
         after_slow_dict + 1},
    };
    for (const auto& c : cases) {
        const Bytes compressed = zlib_stream(c.pickle);
        ASSERT_GE(compressed.size(), kInflateThreadFrom) << c.what;
        PickleReadCounters counters;
        auto tree = read_zlib_pickle(compressed, kMaxPickleStreamBytes, &counters);
        ASSERT_FALSE(tree.ok()) << c.what;
        EXPECT_EQ(display(tree.error()), c.expected) << c.what;
        EXPECT_EQ(counters.bytes, c.stopped_at) << c.what;
    }
}

}  // namespace
}  // namespace hullkit
