/*
 * Hands out owned memory blocks from two sources, the system's page mapping for large sizes and
 * the heap for the rest. The mapped size recorded in each block tells which source it came from,
 * and release relies on it to give the memory back the right way.
 */
#include "game_params/tree_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace hullkit {

namespace {

// Also works on addresses. With a 2 MiB unit, 3 MiB becomes 4 MiB and 4 MiB stays.
std::size_t round_up(std::size_t size, std::size_t unit) {
    return (size + unit - 1) / unit * unit;
}

// A mapping of `size` bytes (a multiple of the large page) starting on a large-page boundary:
// map one page more, then give back the ends that stick out.
void* map_aligned(std::size_t size) {
    // For 4 MiB mapped at address 5 MiB, the span ends at 11 MiB. The block starts at 6 MiB, and 1
    // MiB is returned at each end.
    const std::size_t span = size + kLargePageBytes;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = round_up(start, kLargePageBytes);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + size;
    const std::uintptr_t end = start + span;
    if (end > tail) ::munmap(reinterpret_cast<void*>(tail), end - tail);
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

MemoryBlock MemoryBlock::allocate(std::size_t size, Fill fill, bool large_pages) {
    MemoryBlock block;
    // malloc(0) may return null, which would look like exhausted memory below.
    if (size == 0) size = 1;
    if (size >= kLargePageBytes) {
        const std::size_t mapped = round_up(size, kLargePageBytes);
        if (void* data = map_aligned(mapped)) {
#ifdef MADV_HUGEPAGE
            // Only advice: where the system has no huge pages the block keeps small ones.
            if (large_pages) ::madvise(data, mapped, MADV_HUGEPAGE);
#endif
            block.data_ = static_cast<std::byte*>(data);
            block.size_ = mapped;
            block.mapped_ = mapped;
            return block;
        }
    }
    // Also reached when a large mapping fails.
    void* data = fill == Fill::Zero ? std::calloc(size, 1) : std::malloc(size);
    if (data == nullptr) throw std::bad_alloc();
    block.data_ = static_cast<std::byte*>(data);
    block.size_ = size;
    return block;
}

MemoryBlock::~MemoryBlock() {
    release();
}

// The source is left empty, so its destructor frees nothing.
MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void MemoryBlock::release() {
    if (data_ == nullptr) return;
    // Mapped memory must not reach free, nor heap memory munmap.
    if (mapped_ != 0) {
        ::munmap(data_, mapped_);
    } else {
        std::free(data_);
    }
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

}  // namespace hullkit
