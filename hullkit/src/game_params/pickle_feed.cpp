#include "game_params/pickle_feed.hpp"

#include <fmt/format.h>
#include <isa-l/igzip_lib.h>
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "game_params/tree_memory.hpp"

// Sections: the inflater · inflating in the reader's thread · inflating beside the reader.

namespace hullkit {

namespace {

// --- The inflater -----------------------------------------------------------------------------

PickleError inflate_io_error(IoErrorKind kind, std::string text) {
    return {PickleError::Io{IoError{kind, std::move(text)}}};
}

// What a failed inflate says: the kind of fault in the stream, in the words zlib uses for it.
const char* inflate_failure_text(int status) {
    switch (status) {
        case ISAL_INVALID_BLOCK:
            return "invalid block type";
        case ISAL_INVALID_SYMBOL:
            return "invalid code in compressed data";
        case ISAL_INVALID_LOOKBACK:
            return "invalid distance too far back";
        case ISAL_INVALID_WRAPPER:
            return "incorrect header check";
        case ISAL_UNSUPPORTED_METHOD:
            return "unknown compression method";
        case ISAL_INCORRECT_CHECKSUM:
            return "incorrect data check";
        case ISAL_NEED_DICT:
            return "stream needs a preset dictionary";
        default:
            return "corrupt deflate stream";
    }
}

// One zlib stream inflated piece by piece into buffers of the caller's (ISA-L's inflate, which
// checks the header and the trailer's checksum as zlib does). A failure is kept as a value
// beside the good bytes made before it, for the feed to raise when those are read.
class Inflater {
  public:
    Inflater(std::span<const std::uint8_t> compressed, std::uint64_t max_bytes)
        : input_(compressed), max_bytes_(max_bytes), state_(std::make_unique<inflate_state>()) {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_ZLIB;
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Whether the stream has ended, or failed, and so will make no more bytes.
    bool done() const { return finished_ || failure_.has_value(); }
    const std::optional<PickleError>& failure() const { return failure_; }

    // One call of inflate into [out, out + room) (room > 0): the good bytes it made.
    std::size_t inflate_into(std::uint8_t* out, std::size_t room) {
        inflate_state& z = *state_;
        if (z.avail_in == 0 && fed_ < input_.size()) {
            const std::size_t piece = std::min(kInflateInputChunk, input_.size() - fed_);
            z.next_in = const_cast<std::uint8_t*>(input_.data() + fed_);
            z.avail_in = static_cast<std::uint32_t>(piece);
            fed_ += piece;
        }
        // Never more room than the stream has left under the cap, and one byte past it, so
        // that output beyond the cap is seen without inflating much of it.
        const std::uint64_t left = max_bytes_ - produced_;
        room = static_cast<std::size_t>(
            std::min<std::uint64_t>(room, std::min(left, kMaxInflateCall - 1) + 1));
        z.next_out = out;
        z.avail_out = static_cast<std::uint32_t>(room);
        const int status = isal_inflate(&z);
        std::size_t made = room - z.avail_out;
        if (made > left) {
            // The bytes up to the cap are good ones: the reader may still finish within them.
            made = static_cast<std::size_t>(left);
            failure_ = PickleError{PickleError::Decoding{
                fmt::format("decompressed data exceeds {} bytes", max_bytes_)}};
        } else if (status < 0 || status == ISAL_NEED_DICT) {
            failure_ = inflate_io_error(IoErrorKind::InvalidInput, failure_text(status));
        } else if (z.block_state == ISAL_BLOCK_FINISH) {
            finished_ = true;
        } else if (made == 0 && z.avail_in == 0 && fed_ == input_.size()) {
            failure_ =
                inflate_io_error(IoErrorKind::UnexpectedEof, "unexpected end of compressed data");
        }
        produced_ += made;
        return made;
    }

  private:
    // zlib tells a header that fails its check before looking at the method it names; ISA-L
    // looks at the method first. The check's word is told first here too: bytes that are no
    // zlib stream at all read as a bad header, not as an unknown method.
    const char* failure_text(int status) const {
        const bool header_fails =
            input_.size() >= 2 && ((unsigned{input_[0]} << 8) | input_[1]) % 31 != 0;
        if (status == ISAL_UNSUPPORTED_METHOD && header_fails) return "incorrect header check";
        return inflate_failure_text(status);
    }

    // ISA-L counts in 32 bits; one call never asks for more.
    static constexpr std::uint64_t kMaxInflateCall = std::uint64_t{1} << 30;

    std::span<const std::uint8_t> input_;
    std::uint64_t max_bytes_;
    std::unique_ptr<inflate_state> state_;  // tens of KiB of tables: not on a thread's stack
    std::size_t fed_ = 0;
    std::uint64_t produced_ = 0;
    bool finished_ = false;
    std::optional<PickleError> failure_;
};

// --- Inflating in the reader's thread ---------------------------------------------------------

constexpr std::size_t kInLineBuffer = kPickleFeedMaxWant;

class InLineInflateFeed final : public PickleFeed {
  public:
    InLineInflateFeed(std::span<const std::uint8_t> compressed, std::uint64_t max_bytes)
        : inflater_(compressed, max_bytes),
          buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kInLineBuffer)) {
        start = pos = end = buffer_.get();
    }

    bool fill(std::size_t want) override {
        want = std::min(want, kInLineBuffer);
        if (available() >= want) return true;
        // Keep the unread tail at the front of the buffer and inflate behind it.
        const std::size_t kept = available();
        start_offset = offset();
        std::memmove(buffer_.get(), pos, kept);
        start = pos = buffer_.get();
        end = pos + kept;
        while (available() < want && !inflater_.done()) {
            auto* out = const_cast<std::uint8_t*>(end);
            end += inflater_.inflate_into(out, buffer_.get() + kInLineBuffer - out);
        }
        if (available() >= want) return true;
        if (const auto& failure = inflater_.failure()) throw PickleReadStop{*failure};
        return false;
    }

  private:
    Inflater inflater_;
    std::unique_ptr<std::uint8_t[]> buffer_;  // not cleared: inflate writes before anyone reads
};

// --- Inflating beside the reader --------------------------------------------------------------

// The ring: the worker inflates block after block into its slots while the reader reads the
// block before; memory stays at the ring's size whatever the stream's. A slot holds room for
// the unread tail of the block before it in front of its block, so the reader's bytes stay in
// one run across a block's end.
constexpr std::size_t kRingSlots = 4;
constexpr std::size_t kRingBlock = 256 * 1024;
constexpr std::size_t kRingCarry = kPickleFeedMaxWant;  // a fill wants at most this many
constexpr std::size_t kRingSlotBytes = kRingCarry + kRingBlock;

// Threads: the worker writes a slot only while it is free (fewer than kRingSlots blocks ahead of
// the reader's), the reader reads it only once published; `made_`, `released_`, the block sizes
// and the end change under `lock_`. The worker stops at the next inflate call once a stop is
// asked (the feed's destruction, whichever way the read ended) and is joined there.
class RingInflateFeed final : public PickleFeed {
  public:
    RingInflateFeed(std::span<const std::uint8_t> compressed, std::uint64_t max_bytes)
        : inflater_(compressed, max_bytes),
          ring_(MemoryBlock::allocate(kRingSlots * kRingSlotBytes, MemoryBlock::Fill::Any)) {
        start = pos = end = slot_data(0);
        worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
    }
    RingInflateFeed(const RingInflateFeed&) = delete;
    RingInflateFeed& operator=(const RingInflateFeed&) = delete;

    bool fill(std::size_t want) override {
        want = std::min(want, kRingCarry);
        while (available() < want) {
            if (!next_block()) return false;
        }
        return true;
    }

  private:
    std::uint8_t* slot_data(std::uint64_t block) {
        return reinterpret_cast<std::uint8_t*>(ring_.data()) +
               (block % kRingSlots) * kRingSlotBytes + kRingCarry;
    }

    // Moves the reader to the next block, its unread bytes carried in front of it. False at
    // the stream's end; a failure of the inflate is raised here, once every good byte is read.
    bool next_block() {
        std::unique_lock lock(lock_);
        if (has_block_ && last_ == reading_) {
            if (failure_) throw PickleReadStop{*failure_};
            if (thrown_) std::rethrow_exception(thrown_);
            return false;
        }
        const std::uint64_t next = has_block_ ? reading_ + 1 : 0;
        ready_.wait(lock, [&] { return made_ > next; });
        const std::size_t size = sizes_[next % kRingSlots];
        lock.unlock();
        const std::size_t kept = available();
        std::uint8_t* data = slot_data(next);
        if (kept > 0) std::memcpy(data - kept, pos, kept);
        start_offset = offset();
        start = pos = data - kept;
        end = data + size;
        if (has_block_) {
            // The block just left is free for the worker again.
            lock.lock();
            released_ = reading_ + 1;
            lock.unlock();
            space_.notify_one();
        }
        has_block_ = true;
        reading_ = next;
        return true;
    }

    void work(std::stop_token stop) {
        pthread_setname_np(pthread_self(), "params inflate");
        try {
            for (std::uint64_t block = 0;; ++block) {
                {
                    std::unique_lock lock(lock_);
                    if (!space_.wait(lock, stop, [&] { return block - released_ < kRingSlots; }))
                        return;
                }
                std::uint8_t* data = slot_data(block);
                std::size_t size = 0;
                while (size < kRingBlock && !inflater_.done() && !stop.stop_requested())
                    size += inflater_.inflate_into(data + size, kRingBlock - size);
                if (stop.stop_requested()) return;
                publish(block, size, inflater_.done());
                if (inflater_.done()) return;
            }
        } catch (...) {
            // Nothing the inflate does throws; should anything, an empty last block carries it
            // and the reader gets it rethrown once it has read the blocks before.
            std::lock_guard guard(lock_);
            thrown_ = std::current_exception();
            last_ = made_;
            sizes_[made_ % kRingSlots] = 0;
            ++made_;
            ready_.notify_one();
        }
    }

    void publish(std::uint64_t block, std::size_t size, bool last) {
        {
            std::lock_guard guard(lock_);
            sizes_[block % kRingSlots] = size;
            if (last) {
                last_ = block;
                failure_ = inflater_.failure();
            }
            made_ = block + 1;
        }
        ready_.notify_one();
    }

    Inflater inflater_;  // the worker's alone once it runs
    MemoryBlock ring_;

    std::mutex lock_;
    std::condition_variable ready_;      // the reader waits here for a block
    std::condition_variable_any space_;  // the worker waits here for a free slot
    std::uint64_t made_ = 0;             // blocks published
    std::uint64_t released_ = 0;         // blocks the reader has left
    std::uint64_t last_ = UINT64_MAX;    // the block the stream ends or fails in
    std::size_t sizes_[kRingSlots] = {};
    std::optional<PickleError> failure_;
    std::exception_ptr thrown_;

    // The reader's own.
    bool has_block_ = false;
    std::uint64_t reading_ = 0;

    // Last, so destroyed first: the thread is asked to stop and joined while the rest lives.
    std::jthread worker_;
};

}  // namespace

std::unique_ptr<PickleFeed> inflate_feed(std::span<const std::uint8_t> compressed,
                                         std::uint64_t max_bytes, InflateThread where) {
    const bool beside = where == InflateThread::Beside ||
                        (where == InflateThread::BySize && compressed.size() >= kInflateThreadFrom);
    if (beside) return std::make_unique<RingInflateFeed>(compressed, max_bytes);
    return std::make_unique<InLineInflateFeed>(compressed, max_bytes);
}

}  // namespace hullkit
