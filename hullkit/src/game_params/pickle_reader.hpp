// The pickle reader: one Python pickle (protocols 0 to 5, the opcodes plain data uses) into a
// PickleTree. Instances of the pickling program's classes become objects with their module,
// class and state; the reconstructor, set, frozenset and the protocol-2 bytes encoding are
// understood; persistent ids, extension codes and out-of-band buffers are refused.
//
// Limits for outside data: a declared length reserves nothing before its bytes have arrived,
// the decompressed stream is capped, containers nest at most kMaxPickleNesting deep, and a
// memo look-up of an id never stored fails.
#pragma once

#include <cstdint>
#include <span>

#include "error/errors.hpp"
#include "error/result.hpp"
#include "game_params/pickle_value.hpp"

namespace hullkit {

// The decompressed parameter database may not exceed this: the game's own is a few hundred
// MiB. It also keeps every length inside the tree's 32-bit counts.
inline constexpr std::uint64_t kMaxPickleStreamBytes = 2ULL * 1024 * 1024 * 1024 - 1;

// Compressed input goes to the inflater in pieces of this size.
inline constexpr std::size_t kInflateInputChunk = 32 * 1024;

// Reads the pickle that fills `data`; a byte after its STOP fails with "trailing bytes found".
Result<PickleTree, PickleError> read_pickle(std::span<const std::uint8_t> data);

// Inflates a zlib stream (header and trailer, window bits 15) straight into the reader: the
// decompressed bytes are never held whole. A corrupt or short stream fails with the inflater's
// text as an I/O error; more than `max_bytes` of output fails as a decoding error.
Result<PickleTree, PickleError> read_zlib_pickle(std::span<const std::uint8_t> compressed,
                                                 std::uint64_t max_bytes = kMaxPickleStreamBytes);

}  // namespace hullkit
