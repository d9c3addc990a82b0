// The byte feeds the pickle reader pulls its bytes through: a buffer in memory, and a zlib
// stream inflated as the reader goes, either in the reader's own thread or, for large streams,
// on a second thread that keeps a small ring of inflated blocks ahead of the reader.
//
// A failure of the inflate (a corrupt stream, a short one, output past the cap) reaches the
// reader where its good bytes run out: every byte inflated before the failure is read first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "error/errors.hpp"

namespace hullkit {

// The pickle reader stops at its first failure by throwing this inside the library; the read
// functions turn it into the returned error, so nothing escapes as an exception.
struct PickleReadStop {
    PickleError error;
};

// Unread bytes in [pos, end); `fill` brings more when the stream has them.
class PickleFeed {
  public:
    virtual ~PickleFeed() = default;

    // Tries to have at least `want` bytes (at most kPickleFeedMaxWant) in [pos, end). Returns
    // false when the stream ended with fewer; throws PickleReadStop when it failed with fewer.
    // A fill may move the unread bytes: pointers into the feed last until the next fill.
    virtual bool fill(std::size_t want) = 0;

    std::size_t available() const { return static_cast<std::size_t>(end - pos); }
    std::uint64_t offset() const { return start_offset + static_cast<std::uint64_t>(pos - start); }

    const std::uint8_t* pos = nullptr;
    const std::uint8_t* end = nullptr;

  protected:
    const std::uint8_t* start = nullptr;  // the stream offset `start_offset` lies here
    std::uint64_t start_offset = 0;
};

// The most bytes one fill promises to hold in a row; a longer run is read in pieces.
inline constexpr std::size_t kPickleFeedMaxWant = 256 * 1024;

// A whole pickle in memory.
class MemoryFeed final : public PickleFeed {
  public:
    explicit MemoryFeed(std::span<const std::uint8_t> data) {
        start = pos = data.data();
        end = data.data() + data.size();
    }
    bool fill(std::size_t want) override { return available() >= want; }
};

// Where a zlib stream is inflated.
enum class InflateThread : std::uint8_t {
    BySize,  // beside the reader from kInflateThreadFrom compressed bytes, else in its thread
    Beside,  // always on a second thread
    InLine,  // always in the reader's thread
};

// Compressed streams from this size on are inflated on a second thread under BySize: below it,
// starting a thread costs more than the overlap gains.
inline constexpr std::size_t kInflateThreadFrom = 1024 * 1024;

// Compressed input goes to the inflater in pieces of this size.
inline constexpr std::size_t kInflateInputChunk = 1024 * 1024;

// A zlib stream (header and trailer, window bits 15) inflated into the reader, at most
// `max_bytes` of output (below 4 GiB: the inflater counts in 32 bits).
std::unique_ptr<PickleFeed> inflate_feed(std::span<const std::uint8_t> compressed,
                                         std::uint64_t max_bytes, InflateThread where);

}  // namespace hullkit
