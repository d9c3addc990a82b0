/*
 * Folds bytes one by one into a 64-bit hash, so hashing in pieces equals hashing the joined bytes.
 */
#include "core/fnv1a.hpp"

#include <fmt/format.h>

namespace tidebell {

std::uint64_t fnv1a64_update(std::uint64_t hash, std::string_view bytes) {
    // Unsigned, so bytes above 0x7f are not sign-extended.
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= kFnv1aPrime;
    }
    return hash;
}

std::uint64_t fnv1a64(std::string_view bytes) {
    return fnv1a64_update(kFnv1aOffsetBasis, bytes);
}

std::string fnv1a64_hex(std::uint64_t hash) {
    return fmt::format("{:016x}", hash);
}

}  // namespace tidebell
