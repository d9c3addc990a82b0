// The pickle reader: one Python pickle (protocols 0 to 5, the opcodes plain data uses) into a
// PickleTree. Instances of the pickling program's classes become objects with their module,
// class and state; the reconstructor, set, frozenset and the protocol-2 bytes encoding are
// understood; persistent ids, extension codes and out-of-band buffers are refused.
//
// Limits for outside data: a declared length reserves nothing before its bytes have arrived,
// the decompressed stream is capped, containers nest at most kMaxPickleNesting deep, a memo
// look-up of an id never stored fails, and dict keys are charged what comparing them can cost.
// Budget: dict keys weigh at most 16 compare steps per pickle byte read (plus 1 Mi) per read.
#pragma once

#include <cstdint>
#include <span>

#include "error/errors.hpp"
#include "error/result.hpp"
#include "game_params/pickle_feed.hpp"
#include "game_params/pickle_value.hpp"

namespace hullkit {

// The decompressed parameter database may not exceed this: the game's own is a few hundred
// MiB. It also keeps every length inside the tree's 32-bit counts.
inline constexpr std::uint64_t kMaxPickleStreamBytes = 2ULL * 1024 * 1024 * 1024 - 1;

// Every key put into a dict (tuple keys built through the memo included) adds its key_weight;
// past this many per pickle byte read so far, plus the slack, the read fails with "dict keys
// weigh more than <n> compare steps at byte <offset>". Sorting the keys then costs at most that
// weight times the logarithm of a dict's size.
inline constexpr std::uint64_t kKeyWeightPerByte = 16;
inline constexpr std::uint64_t kKeyWeightSlack = 1 << 20;

// What one read spent, for callers that watch it.
struct PickleReadCounters {
    std::uint64_t key_weight = 0;  // the key weight charged, up to the key that failed the read
    std::uint64_t bytes = 0;       // pickle bytes read
};

// Reads the pickle that fills `data`; a byte after its STOP fails with "trailing bytes found".
Result<PickleTree, PickleError> read_pickle(std::span<const std::uint8_t> data,
                                            PickleReadCounters* counters = nullptr);

// Inflates a zlib stream (header and trailer, window bits 15) straight into the reader: the
// decompressed bytes are never held whole; `where` says which thread inflates. A corrupt or
// short stream fails with the inflater's text as an I/O error, more than `max_bytes` of output
// as a decoding error, each once the reader has read every byte inflated before it (a failure
// of the pickle within those bytes is the one returned).
Result<PickleTree, PickleError> read_zlib_pickle(std::span<const std::uint8_t> compressed,
                                                 std::uint64_t max_bytes = kMaxPickleStreamBytes,
                                                 PickleReadCounters* counters = nullptr,
                                                 InflateThread where = InflateThread::BySize);

}  // namespace hullkit
