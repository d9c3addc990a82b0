// The 64-bit FNV-1a hash: the short, stable keys of battles and files (not a security hash).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tidebell {

inline constexpr std::uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001b3ull;

// Continues a hash over more bytes; start with kFnv1aOffsetBasis.
std::uint64_t fnv1a64_update(std::uint64_t hash, std::string_view bytes);
std::uint64_t fnv1a64(std::string_view bytes);
// The hash as 16 lower-case hexadecimal digits.
std::string fnv1a64_hex(std::uint64_t hash);

}  // namespace tidebell
