// Memory for large unpickled trees and the reader's memo: blocks of 2 MiB or more are mapped
// straight from the system on 2 MiB boundaries and offered transparent huge pages, so a tree of
// a hundred megabytes costs tens of page faults instead of tens of thousands, and its pages come
// zeroed by the system without a pass of ours. Smaller blocks come from the heap.
#pragma once

#include <cstddef>

namespace hullkit {

inline constexpr std::size_t kLargePageBytes = 2 * 1024 * 1024;

// One owned block. Move-only; frees its memory when destroyed.
class MemoryBlock {
  public:
    enum class Fill : unsigned char {
        Any,   // contents unspecified
        Zero,  // every byte zero
    };

    MemoryBlock() = default;
    // At least `size` bytes, aligned for any object. Throws std::bad_alloc when the system has
    // no memory left. `large_pages` false keeps even a large block on small pages: what is
    // touched of it is all it costs, for blocks that a small read may leave nearly empty.
    static MemoryBlock allocate(std::size_t size, Fill fill, bool large_pages = true);

    ~MemoryBlock();
    MemoryBlock(MemoryBlock&& other) noexcept;
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;

    std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    void release();

    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // bytes mapped at data_; 0 for a heap block
};

}  // namespace hullkit
