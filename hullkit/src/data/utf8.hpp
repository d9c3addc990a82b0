// UTF-8 checks for names read from game files: strict validation, and decoding that replaces
// every maximal invalid subsequence by U+FFFD (the Unicode recommendation); encoding of single
// code points and the Latin-1 reading of a text, for the pickle reader's text forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hullkit {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends the code point in UTF-8; a surrogate or a value above U+10FFFF is no character and
// appends nothing (false).
bool append_utf8(std::string& out, std::uint32_t code_point);

// Valid UTF-8 text whose code points all lie below 256, as one byte per code point; nothing
// for any other text.
std::optional<std::string> utf8_to_latin1(std::string_view text);

}  // namespace hullkit
