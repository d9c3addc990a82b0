// UTF-8 checks for names read from game files: strict validation, and decoding that replaces
// every maximal invalid subsequence by U+FFFD (the Unicode recommendation).
#pragma once

#include <string>
#include <string_view>

namespace hullkit {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace hullkit
