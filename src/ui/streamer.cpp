/*
 * Replaces other players' identities with numbered aliases. Both ways of building a mask end in
 * streamer_collect_names, which records own names and hidden tags before assign_streamer_aliases
 * numbers the rest. The finished mask is then read by lookups for single names, by an in-place
 * pass over rows and by a whole-word pass over free text. Collecting has to be complete before any
 * of these run, or names still missing show as "Player" or stay in the text.
 */
#include "ui/streamer.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/text_util.hpp"
#include "core/unicode_case.hpp"

namespace tidebell::ui {

namespace {

constexpr std::size_t kMinHiddenTagBytes = 2;

bool is_blank(std::string_view name) {
    return trim_unicode(name).empty();
}

// A missing character, as at either end of a text, counts as a word boundary.
bool is_word_char(std::optional<char32_t> c) {
    return c && (*c == U'_' || is_letter_or_digit(*c));
}

}  // namespace

void streamer_collect_names(StreamerMask& mask, StreamerSide side,
                            const std::vector<StreamerName>& entries) {
    std::vector<std::string> names;
    for (const StreamerName& entry : entries) {
        if (is_blank(entry.name)) continue;
        if (entry.is_self) {
            // Own names must be in the mask before the aliases are assigned below, which skips
            // them. The user's tag is not hidden on this account, but the same tag on another
            // player is.
            mask.own_names.emplace(entry.name);
            continue;
        }
        names.emplace_back(entry.name);
        const std::string_view tag = trim_unicode(entry.clan_tag);
        // The length is in bytes after trimming. A one-byte tag such as "A" would otherwise turn
        // every standalone "A" in a text into "?".
        if (tag.size() >= kMinHiddenTagBytes) mask.hidden_clan_tags.emplace(tag);
    }
    assign_streamer_aliases(mask, side, names);
}

StreamerMask build_streamer_mask(bool enabled, const std::vector<PlayerRow>& allies,
                                 const std::vector<PlayerRow>& enemies) {
    StreamerMask mask;
    mask.enabled = enabled;
    if (!enabled) return mask;
    for (const auto& [side, rows] :
         {std::pair{StreamerSide::Allies, &allies}, std::pair{StreamerSide::Enemies, &enemies}}) {
        // The entries are views into the rows, so the rows must stay unchanged until the names are
        // collected.
        std::vector<StreamerName> entries;
        entries.reserve(rows->size());
        for (const PlayerRow& row : *rows)
            entries.push_back({row.name, row.clan_tag, row.is_self});
        streamer_collect_names(mask, side, entries);
    }
    return mask;
}

void assign_streamer_aliases(StreamerMask& mask, StreamerSide side,
                             const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> fresh;  // lower-case form, name
    for (const std::string& name : names) {
        if (mask.aliases.contains(name) || mask.own_names.contains(name)) continue;
        // Sorting by the lower-case form makes numbers follow the alphabet, not the roster: allies
        // "bob", "Alice", "Bob" become Alice "Ally 1", bob "Ally 2" and Bob "Ally 3", the stable
        // sort keeping the last two in roster order.
        fresh.emplace_back(unicode_lower(name), name);
    }
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto index = static_cast<std::size_t>(side);
    const char* word = side == StreamerSide::Allies ? "Ally " : "Enemy ";
    for (const auto& [lower, name] : fresh) {
        // A name listed twice keeps its first number, also when a name differing only in case
        // sorts between the two.
        if (mask.aliases.contains(name)) continue;
        ++mask.alias_counts[index];
        mask.aliases.emplace(name, word + std::to_string(mask.alias_counts[index]));
    }
}

std::string streamer_alias(const StreamerMask& mask, std::string_view name) {
    if (!mask.enabled || is_blank(name)) return std::string(name);
    const std::string key(name);
    if (mask.own_names.contains(key)) return key;
    if (auto it = mask.aliases.find(key); it != mask.aliases.end()) return it->second;
    return "Player";
}

// Apply this once, after the mask is built: the rows are overwritten, and a second pass would turn
// "Ally 1" into "Player" because aliases are not themselves known names.
void streamer_apply_to_rows(const StreamerMask& mask, std::vector<PlayerRow>& rows) {
    if (!mask.enabled) return;
    for (PlayerRow& row : rows) {
        if (row.is_self) continue;
        row.name = streamer_alias(mask, row.name);
        row.clan_tag.clear();
        row.brinedex_nickname.reset();
    }
}

std::string streamer_mask_text(const StreamerMask& mask, std::string_view text) {
    std::string out(text);
    if (!mask.enabled) return out;
    // Longer names first, so that a name holding a shorter one is replaced whole.
    std::vector<const std::pair<const std::string, std::string>*> by_length;
    for (const auto& entry : mask.aliases)
        by_length.push_back(&entry);
    std::stable_sort(by_length.begin(), by_length.end(), [](const auto* a, const auto* b) {
        return a->first.size() > b->first.size();
    });
    for (const auto* entry : by_length)
        out = replace_whole_word(out, entry->first, entry->second);
    for (const std::string& tag : mask.hidden_clan_tags) {
        out = replace_whole_word(out, tag, "?");
        const std::string upper = ascii_upper(tag);
        // A tag "abc" is thus hidden as "abc" and "ABC" but not as "Abc"; a tag already in upper
        // case needs no second pass.
        if (upper != tag) out = replace_whole_word(out, upper, "?");
    }
    return out;
}

std::string replace_whole_word(std::string_view text, std::string_view word,
                               std::string_view replacement) {
    // An empty word would be found at the same position for ever, and the loop would not end.
    if (word.empty()) return std::string(text);
    std::string out;
    std::size_t pos = 0;
    for (std::size_t found = text.find(word); found != std::string_view::npos;
         found = text.find(word, pos)) {
        out.append(text.substr(pos, found - pos));
        const std::size_t end = found + word.size();
        // With "Bob" replaced by "Ally 1", "Bob Bobby" becomes "Ally 1 Bobby": the second hit is
        // followed by "b" and is copied as it stands.
        const bool whole =
            !is_word_char(last_utf8_char(out)) && !is_word_char(first_utf8_char(text.substr(end)));
        out.append(whole ? replacement : word);
        pos = end;
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace tidebell::ui
