// Unicode case mapping of UTF-8 text (language-neutral full mappings), for the names the
// program builds from the game's identifiers: ship nations, internal ship names, map names.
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

}  // namespace tidebell
