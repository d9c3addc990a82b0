/*
 * Turns the arena object of a battle into the map name and the battle type shown to the player.
 * map_display_name tries the numeric id, then the exact space name, then a loose key without
 * number prefixes, and tidies the given text when no table knows it. The look-up indexes are built
 * from the constant tables on first use and only read afterwards; their names are views into those
 * tables, which live as long as the program. Table keys and incoming texts go through the same
 * loose_map_key, so a change there moves both sides together.
 */
#include "refdata/map_db.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/decimal.hpp"
#include "core/json.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"

namespace tidebell {

namespace {

using nlohmann::json;

// The game's space names (lower case) and the names players know the maps by.
constexpr std::array<std::pair<std::string_view, std::string_view>, 51> kKnownMaps = {{
    {"00_co_ocean", "Ocean"},
    {"01_solomon_islands", "Solomon Islands"},
    {"04_archipelago", "Archipelago"},
    {"05_ring", "Ring"},
    {"08_ne_passage", "Strait"},
    {"10_ne_big_race", "Big Race"},
    {"13_oc_new_dawn", "New Dawn"},
    {"14_atlantic", "The Atlantic"},
    {"15_ne_north", "North"},
    {"16_oc_bees_to_honey", "Hotspot"},
    {"17_na_fault_line", "Fault Line"},
    {"18_ne_ice_islands", "Islands of Ice"},
    {"19_oc_prey", "Trap"},
    {"20_ne_two_brothers", "Two Brothers"},
    {"22_tierra_del_fuego", "Land of Fire"},
    {"23_shards", "Shards"},
    {"25_sea_hope", "Sea of Fortune"},
    {"28_naval_mission", "Tears of the Desert"},
    {"33_new_tierra", "Polar"},
    {"34_oc_islands", "Islands"},
    {"35_ne_north_winter", "Northern Lights"},
    {"37_ridge", "Mountain Range"},
    {"38_canada", "Shatter"},
    {"40_okinawa", "Okinawa"},
    {"41_conquest", "Trident"},
    {"42_neighbors", "Neighbors"},
    {"44_path_warrior", "Warrior's Path"},
    {"45_zigzag", "Loop"},
    {"46_estuary", "Estuary"},
    {"47_sleeping_giant", "Sleeping Giant"},
    {"50_gold_harbor", "Haven"},
    {"51_greece", "Greece"},
    {"52_britain", "Crash Zone Alpha"},
    {"53_shoreside", "Northern Waters"},
    {"54_faroe", "The Faroe Islands"},
    {"55_seychelles", "Seychelles"},
    {"56_angelwings", "Sunset Isles"},
    {"58_ridgenew", "Mountain Range"},
    {"e02_halloween_2017", "Halloween 2017"},
    {"e08_postapocalypse", "Flooded City"},
    {"e11_freshgameplay_2021", "Polygon"},
    {"i01_tutorial", "Tutorial"},
    {"r01_military_navigation", "Riposte"},
    {"s01_navalbase", "Killer Whale"},
    {"s02_naval_defense", "Naval Station Newport"},
    {"s03_labyrinth", "Labyrinth"},
    {"s05_dunkirk", "Dunkirk"},
    {"s06_atoll", "Rouen Atoll"},
    {"s07_advance", "Narai"},
    {"s09_lepve", "Operation Hermes"},
    {"s10_uss_cl", "Cherry Blossom"},
}};

// The game's own numbering of maps ("mapId"); it does not follow the space names' prefixes.
constexpr std::array<std::pair<std::int64_t, std::string_view>, 31> kMapIds = {{
    {0, "Ocean"},
    {1, "Solomon Islands"},
    {4, "Archipelago"},
    {5, "Ring"},
    {7, "The Atlantic"},
    {8, "Strait"},
    {9, "Hotspot"},
    {10, "Big Race"},
    {11, "Islands of Ice"},
    {12, "Trap"},
    {13, "Two Brothers"},
    {14, "Land of Fire"},
    {15, "Shards"},
    {16, "Sea of Fortune"},
    {17, "Tears of the Desert"},
    {20, "Northern Lights"},
    {22, "Shatter"},
    {23, "Okinawa"},
    {24, "Trident"},
    {26, "Warrior's Path"},
    {27, "Loop"},
    {28, "Estuary"},
    {29, "Sleeping Giant"},
    {30, "Haven"},
    {31, "Greece"},
    {32, "Crash Zone Alpha"},
    {33, "Northern Waters"},
    {34, "The Faroe Islands"},
    {35, "Seychelles"},
    {36, "Sunset Isles"},
    {37, "Mountain Range"},
}};

// Compared as they stand, case included: "PVP" matches no row and gets the general name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kBattleTypes = {{
    {"pvp", "Random Battle"},
    {"pvp_premade", "Division"},
    {"ranked", "Ranked Battle"},
    {"clan", "Clan Battle"},
    {"cooperative", "Co-op Battle"},
    {"pve", "Operation"},
    {"pve_premade", "Operation"},
    {"training", "Training"},
    {"brawl", "Brawl"},
}};

// Shown when there is no usable text, and also when stripping the prefixes leaves nothing.
constexpr std::string_view kUnknownMap = "Unknown Map";
// Has a forward slash and lower case, so a text must be brought to that form before it is tested,
// as exact_map_key does.
constexpr std::string_view kSpacesFolder = "spaces/";

using NameIndex = std::unordered_map<std::string, std::string_view>;

// The number prefixes of space names, tried in this order. A digit is any Unicode decimal
// digit. Each pattern is anchored at the start.
struct MapNamePatterns {
    // The one pattern that ignores case, so "12_c3_" is dropped as well.
    RE2 channel{R"((?i)^\p{Nd}{2}_C\p{Nd}+_)"};  // "12_C3_"
    // Capitals only: "16_OC_" goes as a whole, while the lower-case "16_oc_bees_to_honey" loses
    // just "16_".
    RE2 region{R"(^\p{Nd}{2}_[A-Z]+_)"};         // "16_OC_"
    RE2 number{R"(^\p{Nd}{2}_)"};                // "16_"
};

// Compiled once, on first use; only read afterwards.
const MapNamePatterns& patterns() {
    // Initialisation of a local static is thread-safe, so concurrent first calls still compile the
    // patterns once.
    static const MapNamePatterns compiled;
    return compiled;
}

// Keyed by the table's lower-case space names, so callers look up with exact_map_key, which lowers
// its text.
const NameIndex& known_map_index() {
    static const NameIndex index = [] {
        NameIndex built;
        for (const auto& [identifier, name] : kKnownMaps)
            built.emplace(identifier, name);
        return built;
    }();
    return index;
}

// The known maps by their loose key; the first row wins should two rows share one.
const NameIndex& loose_map_index() {
    static const NameIndex index = [] {
        NameIndex built;
        for (const auto& [identifier, name] : kKnownMaps) {
            // "47_sleeping_giant" is filed as "sleeping_giant". "e02_halloween_2017" keeps its
            // beginning, since the patterns want two digits at the start.
            std::string key = loose_map_key(identifier);
            if (!key.empty()) built.emplace(std::move(key), name);
        }
        return built;
    }();
    return index;
}

// Has gaps, 2 and 3 for example; an id without a row is no error, and the caller goes on to the
// names.
const std::unordered_map<std::int64_t, std::string_view>& map_id_index() {
    static const std::unordered_map<std::int64_t, std::string_view> index(kMapIds.begin(),
                                                                          kMapIds.end());
    return index;
}

// The view points into a constant table, not into the index or the key, so it stays valid after
// the call.
std::optional<std::string_view> find_name(const NameIndex& index, const std::string& key) {
    auto found = index.find(key);
    if (found == index.end()) return std::nullopt;
    return found->second;
}

// PartialMatch by itself finds a match anywhere; the "^" in the patterns is what ties it to the
// start.
bool matches_at_start(std::string_view text, const RE2& pattern) {
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), pattern);
}

// Drops the pattern's match at the start, if any.
std::string remove_leading(std::string text, const RE2& pattern) {
    re2::StringPiece rest(text);
    // Consume moves `rest` past the match. `rest` is a view into `text`, so what remains is copied
    // out before `text` goes away.
    if (RE2::Consume(&rest, pattern)) return std::string(rest.data(), rest.size());
    return text;
}

// `from` must not be empty: find would then succeed at each position and the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Continues behind the inserted text, so a replacement that contains `from` is not
        // replaced again. It is a single pass: an occurrence formed by joining the two sides of a
        // removal stays.
        at += to.size();
    }
    return text;
}

// A whole number read from "mapId": integers as they are, numbers with a fraction cut toward
// zero, decimal texts (trimmed, optional sign), false as 0 and true as 1.
std::optional<std::int64_t> map_id_number(const json& value) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    switch (value.type()) {
        case json::value_t::number_integer:
            return value.get<std::int64_t>();
        case json::value_t::number_unsigned: {
            const auto number = value.get<std::uint64_t>();
            // Values above the signed range become its maximum instead of wrapping to a negative
            // id; no table row has that number.
            return number > static_cast<std::uint64_t>(kMax) ? kMax
                                                             : static_cast<std::int64_t>(number);
        }
        case json::value_t::number_float: {
            const double number = value.get<double>();
            if (std::isnan(number)) return std::nullopt;
            // The range is checked before the cast, as converting a double that does not fit is
            // undefined behaviour. Inside the range the cast cuts the fraction: 17.9 gives 17.
            if (number >= 9.223372036854775807e18) return kMax;
            if (number <= -9.223372036854775808e18) return kMin;
            return static_cast<std::int64_t>(number);
        }
        case json::value_t::string: {
            return parse_decimal_i64(trim_unicode(value.get_ref<const std::string&>()));
        }
        case json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Reads a member as text and lets "nothing there" values come out empty: a missing key, null,
// false, zero and empty containers. Callers can thus test for an empty string alone, whatever type
// was sent.
std::string json_text_field(const json& value, std::string_view key) {
    if (!value.is_object()) return {};
    auto member = value.find(key);
    if (member == value.end()) return {};
    std::string text;
    switch (member->type()) {
        case json::value_t::string:
            text = member->get_ref<const std::string&>();
            break;
        case json::value_t::boolean:
            if (member->get<bool>()) text = "True";
            break;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            // The number 7 gives "7", while 0 and 0.0 give an empty text. Reading as double serves
            // the three number kinds alike.
            if (member->get<double>() != 0.0) text = compact_json(*member);
            break;
        case json::value_t::array:
        case json::value_t::object:
            if (!member->empty()) text = compact_json(*member);
            break;
        default:
            break;
    }
    // Trimming comes last, so a text of nothing but blanks counts as empty too.
    return std::string(trim_unicode(text));
}

std::string exact_map_key(std::string_view text) {
    // Slashes and case are settled before the folder test, which knows one spelling:
    // "Spaces\17_NA_Fault_Line" becomes "spaces/17_na_fault_line" and then "17_na_fault_line". The
    // number prefix stays, as the exact index is keyed with it.
    std::string key = unicode_lower(replace_all(std::string(trim_unicode(text)), "\\", "/"));
    if (key.starts_with(kSpacesFolder)) key.erase(0, kSpacesFolder.size());
    return key;
}

std::string strip_map_prefixes(std::string_view text) {
    // Removes the folder wherever it stands, but only in lower case with a forward slash.
    std::string stripped = replace_all(std::string(text), kSpacesFolder, "");
    // Trimmed after the folder is gone, because a blank left in front would keep the anchored
    // patterns from matching.
    stripped = std::string(trim_unicode(stripped));
    // The longer prefixes go first. Were the bare number dropped at the start, "12_C3_Foo" would
    // become "C3_Foo" and the channel pattern could no longer match; in this order it becomes
    // "Foo".
    stripped = remove_leading(std::move(stripped), patterns().channel);
    stripped = remove_leading(std::move(stripped), patterns().region);
    return remove_leading(std::move(stripped), patterns().number);
}

std::string loose_map_key(std::string_view text) {
    // Blanks become underscores so that a readable name meets the table: "Sleeping Giant" and
    // "47_sleeping_giant" both give "sleeping_giant".
    return unicode_lower(replace_all(strip_map_prefixes(trim_unicode(text)), " ", "_"));
}

// Decides whether a text is an internal name that needs tidying or a name fit to show as it is.
// One sign is enough.
bool looks_like_map_id(std::string_view text) {
    if (text.starts_with(kSpacesFolder)) return true;
    if (find_name(loose_map_index(), loose_map_key(text))) return true;
    const MapNamePatterns& p = patterns();
    if (matches_at_start(text, p.channel) || matches_at_start(text, p.region) ||
        matches_at_start(text, p.number)) {
        return true;
    }
    // An underscore in a text without capitals marks an internal name: "some_bay" counts,
    // "Some_Bay" does not by this test.
    if (text.find('_') != std::string_view::npos && unicode_lower(text) == text) return true;
    if (text.find(' ') != std::string_view::npos) {
        // Catches table names written as separate words: "Shore Side" becomes "shoreside", the
        // loose key of "53_shoreside".
        std::string joined = unicode_lower(replace_all(std::string(text), " ", ""));
        if (find_name(loose_map_index(), joined)) return true;
    }
    return false;
}

std::string map_display_form(std::string_view text) {
    std::string words = replace_all(strip_map_prefixes(text), "_", " ");
    // A view into `words`, which has to stay alive until the return.
    std::string_view trimmed = trim_unicode(words);
    // A text made of prefixes alone ends here: "16_" leaves nothing to show. "19_some_place" goes
    // on as "some place" to the title-casing.
    if (trimmed.empty()) return std::string(kUnknownMap);
    return title_case_letter_runs(trimmed);
}

std::string map_display_name(const json& arena) {
    const std::string display_text = json_text_field(arena, "mapDisplayName");
    const std::string name_text = json_text_field(arena, "mapName");

    if (arena.is_object()) {
        auto id = arena.find("mapId");
        if (id != arena.end()) {
            // The id outranks both texts, even when they name another map. An unreadable or
            // unlisted id falls through to them.
            if (auto number = map_id_number(*id)) {
                auto found = map_id_index().find(*number);
                if (found != map_id_index().end()) return std::string(found->second);
            }
        }
    }

    // The space name is tried before the display text. Both get the exact pass before either gets
    // the loose one, so an exact hit on the display text beats a loose hit on the space name.
    const std::array<const std::string*, 2> candidates = {&name_text, &display_text};
    for (const std::string* candidate : candidates) {
        std::string key = exact_map_key(*candidate);
        if (key.empty()) continue;
        if (auto name = find_name(known_map_index(), key)) return std::string(*name);
    }
    for (const std::string* candidate : candidates) {
        std::string key = loose_map_key(*candidate);
        if (key.empty()) continue;
        if (auto name = find_name(loose_map_index(), key)) return std::string(*name);
    }

    // No table knew the map, and now the display text comes first. It is kept as sent unless it
    // looks internal: "Some Bay" stays, "some_bay" is tidied.
    if (!display_text.empty()) {
        return looks_like_map_id(display_text) ? map_display_form(display_text) : display_text;
    }
    // The space name is an internal one, so it is tidied without asking looks_like_map_id.
    if (!name_text.empty()) return map_display_form(name_text);
    return std::string(kUnknownMap);
}

std::string battle_type_name(const json& arena) {
    if (arena.is_object()) {
        auto group = arena.find("matchGroup");
        // The type is checked first because get_ref throws when the value is not a string.
        if (group != arena.end() && group->is_string()) {
            const auto& text = group->get_ref<const std::string&>();
            for (const auto& [key, name] : kBattleTypes) {
                if (text == key) return std::string(name);
            }
        }
    }
    // Reached for an arena that is no object, for a missing or non-text group and for a group
    // without a row.
    return "Battle";
}

}  // namespace tidebell
