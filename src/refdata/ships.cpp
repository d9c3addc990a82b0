/*
 * Builds the ship map from a parsed encyclopedia object. Each member's key is parsed as an id, and
 * its value goes through small readers that take one field each, so an odd field costs that field
 * and not the whole ship. The name has the longest chain of fallbacks: the long translated form,
 * the short one, then a text cleaned out of the internal name. Between calls only constant tables
 * and one compiled pattern are kept.
 */
#include "refdata/ships.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>

#include "core/json.hpp"
#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"

namespace tidebell {

namespace {

using nlohmann::json;

constexpr std::string_view kUnknownShip = "Unknown Ship";

// Class words of the encyclopedia's "tags", in order of precedence.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kClassTags = {{
    {"AirCarrier", "CV"},
    {"Aircraft Carrier", "CV"},
    {"Battleship", "BB"},
    {"Cruiser", "CA"},
    {"Destroyer", "DD"},
    {"Submarine", "SS"},
}};

// Index-code prefixes of internal ship names (nation and kind letters).
constexpr std::array<std::string_view, 41> kIndexPrefixes = {
    "PASC", "PJSC", "PZSC", "PFSC", "PGSC", "PHSC", "PISC", "PLSC", "PRSC", "PTSC", "PVSC",
    "PWSC", "PXSC", "PYSC", "PCSC", "PDSC", "PESC", "PMBC", "PABC", "PDBC", "PEBC", "PFBC",
    "PGBC", "PHBC", "PIBC", "PJBC", "PKBC", "PLBC", "PNBC", "POBC", "PPBC", "PQBC", "PRBC",
    "PSBC", "PTBC", "PUBC", "PVBC", "PWBC", "PXBC", "PYBC", "PZBC"};

// Markers of test, demonstration and unavailable ships, in "group" or "tags".
bool is_test_word(std::string_view text) {
    // Only the first word matches as a prefix, so "demoWithoutStats" with any suffix counts; the
    // others must be equal, and "disabled_2" does not count.
    return text.starts_with("demoWithoutStats") || text == "disabled" || text == "demoProfile" ||
           text == "unavailable";
}

// The text at value[outer][inner][leaf], when every step is there and the end is a text.
const std::string* nested_text(const json& value, std::string_view outer, std::string_view inner,
                               std::string_view leaf) {
    const json* node = &value;
    for (std::string_view key : {outer, inner, leaf}) {
        if (!node->is_object()) return nullptr;
        auto member = node->find(key);
        if (member == node->end()) return nullptr;
        node = &*member;
    }
    return node->is_string() ? &node->get_ref<const std::string&>() : nullptr;
}

// Looks at the English text only. The pointer leads into `entry`, so the caller copies the text
// while the document is alive. Null covers a missing, empty or untranslated name alike, which lets
// the caller simply try its next source.
const std::string* localized_name(const json& entry, std::string_view form) {
    const std::string* text = nested_text(entry, "localization", form, "en");
    // The encyclopedia writes "???" for names it has no translation of.
    if (text == nullptr || text->empty() || text->find('?') != std::string::npos) return nullptr;
    return text;
}

std::string ship_class_from_tags(const json& tags) {
    if (!tags.is_array()) return {};
    // The class words form the outer loop, so the table's order decides and not the order of the
    // tags: ["Cruiser", "AirCarrier"] gives "CV".
    for (const auto& [word, code] : kClassTags) {
        for (const json& tag : tags) {
            if (tag.is_string() && tag.get_ref<const std::string&>() == word) {
                return std::string(code);
            }
        }
    }
    return {};
}

bool is_test_entry(const json& entry) {
    auto group = entry.find("group");
    // The type test must precede get_ref, which throws when the value is not a string. A group
    // that does not match still leaves the tags to decide.
    if (group != entry.end() && group->is_string() &&
        is_test_word(group->get_ref<const std::string&>())) {
        return true;
    }
    auto tags = entry.find("tags");
    if (tags == entry.end() || !tags->is_array()) return false;
    return std::any_of(tags->begin(), tags->end(), [](const json& tag) {
        return tag.is_string() && is_test_word(tag.get_ref<const std::string&>());
    });
}

std::string nation_text(const json& entry) {
    auto nation = entry.find("nation");
    if (nation == entry.end() || nation->is_null()) return {};
    if (nation->is_string()) return nation->get<std::string>();
    // A nation of another type is kept as its JSON text instead of being dropped.
    return compact_json(*nation);
}

std::string contour_text(const json& entry) {
    auto icons = entry.find("icons");
    if (icons == entry.end() || !icons->is_object()) return {};
    auto contour = icons->find("contour");
    if (contour == icons->end() || !contour->is_string()) return {};
    return contour->get<std::string>();
}

ShipInfo ship_from_entry(std::int64_t ship_id, const json& entry) {
    ShipInfo ship;
    ship.ship_id = ship_id;
    // Such an entry still yields a ship under its id, with every other field at its default. Past
    // this check `entry` is an object with at least one member.
    if (!entry.is_object() || entry.empty()) {
        ship.name = std::string(kUnknownShip);
        return ship;
    }
    if (const std::string* mark = localized_name(entry, "mark")) {
        ship.name = *mark;
    } else if (const std::string* short_mark = localized_name(entry, "shortmark")) {
        ship.name = *short_mark;
    } else {
        auto index_name = entry.find("name");
        ship.name = (index_name != entry.end() && index_name->is_string())
                        ? ship_name_from_index(index_name->get_ref<const std::string&>())
                        : ship_name_from_index(std::nullopt);
    }
    ship.tier = json_i64_field(entry, "level");
    if (auto tags = entry.find("tags"); tags != entry.end()) {
        ship.ship_class = ship_class_from_tags(*tags);
    }
    ship.nation = nation_text(entry);
    ship.is_test = is_test_entry(entry);
    ship.contour = contour_text(entry);
    return ship;
}

}  // namespace

ShipMap ships_from_encyclopedia(const json& data) {
    ShipMap ships;
    // Null or an array gives an empty map, not an error.
    if (!data.is_object()) return ships;
    // Members come in ascending byte order of their keys, so of two keys naming one id
    // (7 and 07) the later one wins.
    for (auto member = data.begin(); member != data.end(); ++member) {
        auto ship_id = parse_ship_id(member.key());
        if (!ship_id) continue;
        ships.insert_or_assign(*ship_id, ship_from_entry(*ship_id, member.value()));
    }
    return ships;
}

std::string ship_name_from_index(std::optional<std::string_view> index_name) {
    if (!index_name) return std::string(kUnknownShip);
    std::string_view trimmed = trim_unicode(*index_name);
    if (trimmed.empty()) return std::string(kUnknownShip);
    for (std::string_view prefix : kIndexPrefixes) {
        // At most one prefix is removed. All of them are four characters long and distinct, so the
        // table's order does not affect the result.
        if (trimmed.starts_with(prefix)) {
            trimmed.remove_prefix(prefix.size());
            break;
        }
    }
    // Compiled once, on the first call that gets here. The digits go only together with an
    // underscore behind them: "012_Harbor_Guard" becomes "Harbor_Guard", while "12Harbor" stays
    // whole.
    static const RE2 kNumberPrefix(R"(^\p{Nd}+_)");
    re2::StringPiece rest(trimmed.data(), trimmed.size());
    // Moves `rest` past the match and leaves it as it is when there is none, so the result needs
    // no check.
    RE2::Consume(&rest, kNumberPrefix);
    std::string words(rest.data(), rest.size());
    std::replace(words.begin(), words.end(), '_', ' ');
    // The second trim removes spaces that underscores at the ends have just become: "PASC_Harbor_"
    // is " Harbor " here. "PASC012_" has nothing left and takes the fallback below.
    std::string_view readable = trim_unicode(words);
    if (readable.empty()) return std::string(kUnknownShip);
    return title_case_letter_runs(readable);
}

}  // namespace tidebell
