/*
 * Finds the game folder, derives the build key that names the ship list file, and produces the
 * ship list, from that file when it reads whole and from the game data otherwise. load_ship_list
 * drives it: a usable file ends the work at once, while any other outcome opens the game data into
 * the caller's slot, filters and names the ships, sorts them, and writes the file for later runs.
 * ShipListReader checks the file's shape while filling the list, so one bad record rejects the
 * whole file and leads to a rebuild. The game data stays in the slot, so later calls with that
 * slot skip the opening.
 */
#include "armory/ship_list.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>
#include <variant>

#include "armory/cache_json.hpp"
#include "armory/game_assets.hpp"
#include "core/crash_log.hpp"
#include "core/files.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "game/paths.hpp"
#include "game_data/game_data.hpp"
#include "game_params/mo_catalogue.hpp"
#include "game_params/provider.hpp"
#include "settings/settings.hpp"

namespace tidebell {

namespace {

namespace fs = std::filesystem;

// The replays folder's parent when it holds "res_packages".
std::optional<fs::path> game_folder_above(const std::optional<fs::path>& replays) {
    if (!replays || !replays->has_parent_path()) return std::nullopt;
    fs::path parent = replays->parent_path();
    // A root folder is its own parent, so this stops the root from being taken as the game folder.
    if (parent == *replays) return std::nullopt;
    std::error_code error;
    // The overload with an error code makes a folder that cannot be examined count as absent
    // instead of throwing.
    if (!fs::is_directory(parent / "res_packages", error)) return std::nullopt;
    return parent;
}

// The first character of UTF-8 text upper-cased, the rest unchanged.
std::string upper_first(std::string_view piece) {
    // The lead byte tells how many bytes the character takes: 0xC3 is at least 0xC0 but below
    // 0xE0, so it takes two. The piece must not be empty, which nation_display ensures by passing
    // on only parts with end > start.
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(piece[0]);
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    // Text cut off inside a character would make substr(length) throw; the clamp prevents that.
    length = std::min(length, piece.size());
    return unicode_upper(piece.substr(0, length)) + std::string(piece.substr(length));
}

// Maps a nation identifier to its label. Three nations have fixed spellings; in the others each
// part between "_" gets a capital, so "pan_asia" becomes "Pan Asia". Blank input gives a dash.
std::string nation_display(std::string_view nation) {
    const std::string lower = unicode_lower(trim_unicode(nation));
    if (lower.empty()) return "\u2014";
    if (lower == "uk") return "U.K.";
    if (lower == "usa") return "USA";
    if (lower == "ussr") return "USSR";
    std::string out;
    std::size_t start = 0;
    while (start <= lower.size()) {
        std::size_t end = lower.find('_', start);
        if (end == std::string::npos) end = lower.size();
        // Empty parts from leading, trailing or doubled "_" are passed over, so they add no extra
        // blanks.
        if (end > start) {
            if (!out.empty()) out += ' ';
            out += upper_first(std::string_view(lower).substr(start, end - start));
        }
        // When no "_" was left, end is the size, so start moves past it and the loop ends.
        start = end + 1;
    }
    return out;
}

// The class is read from the fourth character alone: "PASB001" has 'B' there and gives "BB". An
// index shorter than four characters, or with another letter, gets the neutral "Ship".
std::string class_of_index(std::string_view index) {
    if (index.size() < 4) return "Ship";
    switch (index[3]) {
        case 'A':
            return "CV";
        case 'B':
            return "BB";
        case 'C':
            return "Cruiser";
        case 'D':
            return "DD";
        case 'S':
            return "SS";
        default:
            return "Ship";
    }
}

bool excluded_group(std::string_view group) {
    return group.starts_with("demoWithoutStats") || group == "disabled" || group == "preserved" ||
           group == "demoProfile" || group == "unavailable";
}

// The name of a parameter without a translation: what follows its first "_", blanks for "_".
std::string fallback_name(std::string_view param_name) {
    // "PASB001_Old_Ship" becomes "Old Ship"; a name without "_" is kept whole.
    const std::size_t underscore = param_name.find('_');
    std::string rest(underscore == std::string_view::npos ? param_name
                                                          : param_name.substr(underscore + 1));
    std::replace(rest.begin(), rest.end(), '_', ' ');
    return std::string(trim_unicode(rest));
}

// Reads a ship list file event by event: one array of ships, each an object with the five keys
// (others skipped, none missing or doubled) or an array of the five values.
class ShipListReader {
  public:
    explicit ShipListReader(std::vector<ShipMeta>& out) : out_(out) {}

    bool null() { return skip_.scalar(); }
    bool boolean(bool) { return skip_.scalar(); }
    bool number_integer(std::int64_t value) {
        // The parser reports negative integers here and the others through number_unsigned. A
        // negative number is acceptable only inside a skipped value.
        if (skip_.scalar()) return true;
        if (value < 0) return false;
        return number_unsigned(static_cast<std::uint64_t>(value));
    }
    bool number_unsigned(std::uint64_t value) {
        if (skip_.scalar()) return true;
        // Field 4 is the tier, the one number in a record. The range check comes before the
        // narrowing cast, so a huge value rejects the file instead of wrapping.
        if (!in_record_ || field() != 4 || value > UINT32_MAX) return false;
        out_.back().tier = static_cast<std::uint32_t>(value);
        return next();
    }
    bool number_float(double, const std::string&) { return skip_.scalar(); }
    bool string(std::string& value) {
        if (skip_.scalar()) return true;
        if (!in_record_) return false;
        ShipMeta& ship = out_.back();
        // The order must match the first four entries of kKeys, since field() indexes both; array
        // records list their values in this order too.
        std::string* fields[] = {&ship.index, &ship.name, &ship.nation, &ship.ship_class};
        const int at = field();
        if (at < 0 || at > 3) return false;
        *fields[at] = std::move(value);
        return next();
    }
    bool binary(nlohmann::json::binary_t&) { return false; }
    bool start_object(std::size_t) {
        if (skip_.start()) return true;
        return start_record(true);
    }
    bool key(std::string& name) {
        static constexpr std::string_view kKeys[] = {"index", "name", "nation", "class", "tier"};
        // Keys inside a skipped value belong to no record and must not touch key_ or seen_.
        if (skip_.inside()) return true;
        const auto found = std::find(std::begin(kKeys), std::end(kKeys), name);
        if (found == std::end(kKeys)) {
            // An unknown key is tolerated together with its whole value, nested objects and arrays
            // included.
            skip_.skip_next();
            key_ = -1;
            return true;
        }
        key_ = static_cast<int>(found - std::begin(kKeys));
        // The bit is set once the value has been stored, so a repeated key is refused before it
        // can overwrite the first value.
        if (seen_ & (1u << key_)) return false;
        return true;
    }
    bool end_object() {
        if (skip_.end()) return true;
        in_record_ = false;
        // 0x1F is bits 0 to 4, one for each of the five keys; a missing key leaves its bit clear
        // and fails the read.
        return seen_ == 0x1F;
    }
    bool start_array(std::size_t) {
        if (skip_.start()) return true;
        // The first array is the list itself; a later one can only be a ship in array form, which
        // start_record accepts inside the list and outside another record.
        if (!in_list_ && !done_) {
            in_list_ = true;
            return true;
        }
        return start_record(false);
    }
    bool end_array() {
        if (skip_.end()) return true;
        if (in_record_) {
            in_record_ = false;
            return position_ == 5;
        }
        in_list_ = false;
        done_ = true;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

  private:
    // The field being filled, 0 to 4 in the order of kKeys: by the last key for an object, by
    // position for an array.
    int field() const { return object_ ? key_ : position_; }
    // Called after a value is stored. It returns true so that the callbacks can pass its result on
    // to the parser.
    bool next() {
        if (object_) {
            seen_ |= 1u << key_;
            key_ = -1;
        } else {
            ++position_;
        }
        return true;
    }
    bool start_record(bool object) {
        if (!in_list_ || in_record_) return false;
        in_record_ = true;
        object_ = object;
        seen_ = 0;
        key_ = -1;
        position_ = 0;
        // The ship is appended before its values are known, and the callbacks fill it through
        // back(). After a failed read the list can therefore end in a half-filled ship and must be
        // dropped.
        out_.emplace_back();
        return true;
    }

    std::vector<ShipMeta>& out_;
    SaxSkipper skip_;
    bool in_list_ = false;
    bool done_ = false;
    bool in_record_ = false;
    bool object_ = false;
    unsigned seen_ = 0;
    int key_ = -1;
    int position_ = 0;
};

}  // namespace

std::optional<fs::path> find_game_folder() {
    if (auto folder = game_folder_above(configured_replays_path())) return folder;
    return game_folder_above(find_replays_dir());
}

std::optional<std::uint64_t> parse_build_dir_name(const fs::path& entry) {
    const std::string name = utf8_lossy(entry.filename().string());
    std::string_view digits = name;
    // from_chars does not accept a leading "+", so it is removed first; "+123" gives 123.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits too many for 64 bits make from_chars report an error, and the name is then no build
    // number.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// A higher build number changes the key, so files named with the earlier key are no longer looked
// up. Without a game folder the key is "3_0".
std::string game_build_key() {
    std::uint64_t build = 0;
    if (const auto folder = find_game_folder()) {
        for (const auto& entry : list_dir(*folder / "bin"))
            if (const auto number = parse_build_dir_name(entry.path()))
                build = std::max(build, *number);
    }
    return "3_" + std::to_string(build);
}

std::string shown_failure(std::string_view prefix, const hullkit::Report& report) {
    log_error("armory", std::string(prefix) + report.full_text());
    return std::string(prefix) + hullkit::chain_text(report);
}

std::optional<std::string> open_game_data(GameAssetsSlot& game_assets, SharedArmorState& shared) {
    // Success is stored in the slot only at the end, so a failed opening leaves it empty and the
    // next call tries again.
    if (game_assets.assets) return std::nullopt;
    const auto folder = find_game_folder();
    if (!folder) return std::string(kInstallNotFoundText);
    set_reading_game_data(shared, true);
    auto assets = hullkit::open_ship_assets(*folder);
    // Cleared before the result is looked at, so a failed opening does not leave the state marked
    // as reading.
    set_reading_game_data(shared, false);
    if (!assets) return shown_failure("Could not open game data: ", assets.error());
    // English names; without them the list falls back to the parameter names.
    if (const auto builds = hullkit::find_builds(*folder); builds && !builds->empty()) {
        auto catalogue =
            hullkit::read_mo_catalogue(hullkit::translations_path(*folder, builds->back()));
        if (catalogue) assets->game_params->set_translations(std::move(*catalogue));
    }
    game_assets.assets = std::move(assets).value();
    return std::nullopt;
}

// "PASB001" is taken for an identifier, while "Yamato" is not because of its lower-case letters. A
// blank or hyphen also breaks the last test. Empty text counts as an identifier, since all_of
// holds over nothing.
bool looks_like_text_id(std::string_view text) {
    if (text.starts_with("IDS_") || text.find('_') != std::string_view::npos) return true;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
}

std::vector<ShipMeta> list_ships(const hullkit::GameParamsProvider& params, bool translated_only) {
    std::vector<ShipMeta> ships;
    for (const auto& param : params.params) {
        const auto* vehicle = std::get_if<hullkit::Vehicle>(&param->data);
        if (!vehicle || !vehicle->model) continue;
        // Tiers outside 1 to 11 are not listed.
        if (vehicle->level < 1 || vehicle->level > 11) continue;
        if (excluded_group(vehicle->group)) continue;
        std::string name;
        if (const auto id = params.name_ids.find(param->id); id != params.name_ids.end()) {
            if (const auto translation = params.lookup_translation(id->second)) {
                const std::string_view trimmed = trim_unicode(*translation);
                // A translation that is blank or looks like an identifier is treated as missing,
                // so the ship falls under the same rule as an untranslated one.
                if (!trimmed.empty() && !looks_like_text_id(trimmed)) name = trimmed;
            }
        }
        if (name.empty()) {
            if (translated_only) continue;
            name = fallback_name(param->name);
            // The parameter name gets the same test, so a bare identifier does not reach the list
            // even in the fallback pass.
            if (name.empty() || looks_like_text_id(name)) continue;
        }
        ships.push_back({param->index, std::move(name), nation_display(param->nation),
                         class_of_index(param->index), vehicle->level});
    }
    return ships;
}

void sort_ship_list(std::vector<ShipMeta>& ships) {
    // Stability matters for the erase below: among ships alike in name and tier, the one listed
    // first by the provider is the one kept.
    std::stable_sort(ships.begin(), ships.end(), [](const ShipMeta& a, const ShipMeta& b) {
        if (a.tier != b.tier) return a.tier > b.tier;
        return a.name < b.name;  // std::string compares bytes as unsigned char
    });
    const auto alike = [](const ShipMeta& a, const ShipMeta& b) {
        return a.name == b.name && a.tier == b.tier;
    };
    // unique compares neighbours only; the sort by tier and name has already brought equal pairs
    // together. Index, nation and class play no part, so ships that differ only in those are
    // merged.
    ships.erase(std::unique(ships.begin(), ships.end(), alike), ships.end());
}

std::string ship_list_json(const std::vector<ShipMeta>& ships) {
    std::string out = "[";
    for (const ShipMeta& ship : ships) {
        // The text starts as "[" with size 1, so a greater size means a ship has been written and
        // a comma is due.
        if (out.size() > 1) out += ',';
        out += "{\"index\":";
        append_json_string(out, ship.index);
        out += ",\"name\":";
        append_json_string(out, ship.name);
        out += ",\"nation\":";
        append_json_string(out, ship.nation);
        out += ",\"class\":";
        append_json_string(out, ship.ship_class);
        out += ",\"tier\":";
        out += std::to_string(ship.tier);
        out += '}';
    }
    out += ']';
    return out;
}

std::optional<std::vector<ShipMeta>> read_ship_list_json(std::string_view text) {
    std::vector<ShipMeta> ships;
    ShipListReader reader(ships);
    // Ships read before the failure are discarded with the local list, so callers do not see a
    // partial one.
    if (!sax_read(text, reader)) return std::nullopt;
    return ships;
}

fs::path ship_list_file() {
    return armor_cache_dir() / ("ships_" + game_build_key() + ".json");
}

ShipListAnswer load_ship_list(GameAssetsSlot& game_assets, SharedArmorState& shared) {
    const FileRead file = read_file_capped(ship_list_file(), kMaxShipListFileBytes);
    if (file.ok()) {
        // A file that is missing, too large or malformed is no error here; the list is built anew
        // and the file written again.
        if (auto ships = read_ship_list_json(file.bytes)) return std::move(*ships);
    }
    if (auto failure = open_game_data(game_assets, shared)) return std::move(*failure);
    const hullkit::GameParamsProvider& params = *game_assets.assets->game_params;
    std::vector<ShipMeta> ships = list_ships(params, true);
    // Parameter names are used only when not one ship has a usable translation, as happens without
    // a catalogue. With at least one, untranslated ships stay out.
    if (ships.empty()) ships = list_ships(params, false);
    sort_ship_list(ships);
    // A list that cannot be written is still answered; the next run builds it again.
    write_file_atomic(ship_list_file(), ship_list_json(ships));
    return ships;
}

}  // namespace tidebell
