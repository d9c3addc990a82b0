// Streamer mode: while it is on, the window shows no other player's name, clan tag or service
// nickname. A view builds a mask from the rows it is about to draw and passes every name and free
// text through it; other players become "Ally 1", "Enemy 2", …, the user's own names stay, names
// the mask does not know become "Player", and other players' clan tags become "?" in texts. With
// the mode off every operation returns its input unchanged. A mask lives for one frame.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_row.hpp"

namespace tidebell::ui {

enum class StreamerSide : std::uint8_t { Allies = 0, Enemies = 1 };

// Names are compared exactly (case and white space count).
struct StreamerMask {
    std::map<std::string, std::string> aliases;  // other players' names → "Ally 1", "Enemy 3", …
    std::set<std::string> own_names;             // names of the rows marked as the user's
    std::set<std::string> hidden_clan_tags;      // other players' tags, trimmed, 2 bytes or more
    std::array<std::uint64_t, 2> alias_counts{};  // aliases handed out: allies, enemies
    bool enabled = false;
};

// A mask of the allies' and then the enemies' rows; empty when streamer mode is off.
StreamerMask build_streamer_mask(bool enabled, const std::vector<PlayerRow>& allies,
                                 const std::vector<PlayerRow>& enemies);

// One roster line as the mask reads it.
struct StreamerName {
    std::string_view name;
    std::string_view clan_tag;
    bool is_self = false;
};

// Adds one side's lines to the mask (the user's names, the other players' clan tags) and gives
// the side's new names their aliases.
void streamer_collect_names(StreamerMask& mask, StreamerSide side,
                            const std::vector<StreamerName>& entries);

// Numbers the names that have no alias yet and are not the user's, in the order of their
// lower-case forms, continuing the side's count.
void assign_streamer_aliases(StreamerMask& mask, StreamerSide side,
                             const std::vector<std::string>& names);

// The name to show: the alias, the user's own name unchanged, "Player" for a name the mask does
// not know. A blank name is returned unchanged.
std::string streamer_alias(const StreamerMask& mask, std::string_view name);

// Replaces the names of the rows that are not the user's, empties their clan tags and drops
// their service nicknames.
void streamer_apply_to_rows(const StreamerMask& mask, std::vector<PlayerRow>& rows);

// A free text with whole-word occurrences of known names replaced by their aliases (longest
// names first) and of hidden clan tags, as written and in ASCII upper case, by "?".
std::string streamer_mask_text(const StreamerMask& mask, std::string_view text);

// `text` with each whole-word occurrence of `word` replaced. An occurrence is a whole word when
// neither the character before it (in the text replaced so far) nor the one after it is a letter,
// a digit (Unicode) or "_".
std::string replace_whole_word(std::string_view text, std::string_view word,
                               std::string_view replacement);

}  // namespace tidebell::ui
