// Unicode case mapping of UTF-8 text (language-neutral full mappings), for the names the
// program builds from the game's identifiers: ship nations, internal ship names, map names;
// and the letter-or-digit test that decides where a word ends.
#pragma once

#include <string>
#include <string_view>

namespace tidebell {

// The whole text lower-cased. Invalid UTF-8 sequences become U+FFFD.
std::string unicode_lower(std::string_view text);

// The whole text upper-cased ("ß" gives "SS"). Invalid UTF-8 sequences become U+FFFD.
std::string unicode_upper(std::string_view text);

// Title case by runs of letters: in every run of characters with the Unicode Alphabetic
// property the first is upper-cased and the others lower-cased; every other character (digit,
// "_", blank, punctuation) is copied unchanged and ends the run. Each character is mapped on
// its own, and a mapping to several characters ("ß" to "SS") inserts all of them.
std::string title_case_letter_runs(std::string_view text);

// True for letters and digits in the Unicode sense: characters with the Alphabetic property or
// of a numeric category (decimal digits, letter numbers such as "Ⅻ", other numbers such as "²").
bool is_letter_or_digit(char32_t c);

}  // namespace tidebell
