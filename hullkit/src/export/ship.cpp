/*
 * Finds a ship from a text query and gathers what a scene of it needs: hull visuals with geometry,
 * turret models, their placements, camouflages and armour. ShipAssets, loaded once, is the shared
 * input; find_ship settles the model directory, and build_ship_scene then loads hulls, picks
 * mounts, loads turrets and places them in that order, since each step reads the one before.
 * Armour meshes are built later from the finished scene. Failures in the hull's own data end the
 * export as a Report, while a bad turret, hardpoint or camouflage file costs just that part.
 */
#include "export/ship.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <mutex>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <utility>

#include "data/assets_bin_vfs.hpp"
#include "data/utf8.hpp"
#include "diag/error_stream.hpp"
#include "game_data/game_data.hpp"
#include "models/geometry.hpp"
#include "models/model.hpp"
#include "rpc/xml_read.hpp"

namespace hullkit {

namespace {

// Blob numbers are compared with what a path or a resource id resolves to; the error texts below
// print the same two numbers as 1 and 3.
constexpr std::uint64_t kVisualBlob = static_cast<std::uint64_t>(PrototypeType::Visual);
constexpr std::uint64_t kModelBlob = static_cast<std::uint64_t>(PrototypeType::Model);
constexpr std::string_view kVisualSuffix = ".visual";

// A report with its own message whose single cause is the failure underneath.
Report wrapped(std::string message, Report cause,
               std::source_location where = std::source_location::current()) {
    // The default argument for `where` is evaluated at the call, so the report carries the
    // caller's place in the source and not this helper's.
    Report report(std::move(message), where);
    report.set_causes(single_cause_list(std::move(cause)));
    return report;
}

// The span does not own the bytes: the vector must outlive it and must not be resized meanwhile.
ByteSpan span_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.data(), bytes.size()};
}

// Null when the parameter holds another kind of data, so callers test the pointer instead of the
// kind. It points into `param` and lives no longer than that.
const Vehicle* vehicle_of(const Param& param) {
    return std::get_if<Vehicle>(&param.data);
}

// --- Unicode helpers ----------------------------------------------------------------------------

std::string unicode_lower(std::string_view text) {
    std::string out;
    // The root locale keeps the result the same on each machine; under Turkish rules, for one, "I"
    // would not become "i" and lower-case keys would stop matching.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string unicode_upper(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string ascii_lower(std::string text) {
    // Bytes outside A to Z stay as they are, multi-byte UTF-8 included. That is enough for text
    // that transliterate_to_ascii has already reduced to ASCII.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The maximal runs of the text without Unicode white space.
std::vector<std::string_view> words_of(std::string_view text) {
    // The views point into `text`, so the caller has to keep that text alive while it uses the
    // words.
    std::vector<std::string_view> words;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    // Byte offset of the word being read, or -1 between words.
    std::int32_t start = -1;
    std::int32_t at = 0;
    while (at < length) {
        // U8_NEXT moves `at` past the character, so its first byte is remembered here; a word must
        // end before the blank and not after it.
        const std::int32_t here = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        // A malformed sequence gives a negative `c` and counts as part of a word, so broken bytes
        // do not split one.
        const bool blank = c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
        if (blank && start >= 0) {
            words.push_back(text.substr(static_cast<std::size_t>(start),
                                        static_cast<std::size_t>(here - start)));
            start = -1;
        } else if (!blank && start < 0) {
            start = here;
        }
    }
    // Text that ends without a blank leaves its last word open: for "ab cd" the loop pushes "ab"
    // at offset 2, and this line adds "cd" from offset 3.
    if (start >= 0) words.push_back(text.substr(static_cast<std::size_t>(start)));
    return words;
}

// The words that parse whole as decimal f32 numbers; "+" in front is refused.
std::vector<float> numbers_of(std::string_view text) {
    // Words that are refused leave no gap: "0.5 x 1" gives {0.5, 1}, so callers that count numbers
    // see two.
    std::vector<float> numbers;
    for (const std::string_view word : words_of(text)) {
        float value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        // from_chars stops at the first character it cannot use and still reports success, so the
        // end is compared too; without that "1.5px" would pass as 1.5.
        if (error == std::errc() && end == word.data() + word.size()) numbers.push_back(value);
    }
    return numbers;
}

// --- Reading game files -------------------------------------------------------------------------

// The whole file at the path below the root; the join's failure is "VFS path error", an open
// that fails is the message + the path with the file-system error as cause.
Result<std::vector<std::uint8_t>, Report> read_game_file(const GameVfs& root,
                                                         const std::string& path,
                                                         std::string_view open_message) {
    // Both failures end as a Report, but they differ in form: a join failure is passed on as it
    // is, while an open failure is wrapped so that the message names the path.
    auto joined = vfs_path_error(root.join(path));
    if (!joined) return fail(std::move(joined).error());
    auto stream = joined->open_file();
    if (!stream) return fail(wrapped(std::string(open_message) + path, Report(stream.error())));
    return std::move(stream).value().take_bytes();
}

// The splash data beside a ".geometry" file: none when it cannot be joined, opened or read
// whole. A file cut short is no splash data, not the bytes before the cut.
std::optional<std::vector<std::uint8_t>> read_splash(const GameVfs& root,
                                                     const std::string& geometry_path) {
    constexpr std::string_view kGeometry = ".geometry";
    // The suffix is checked before it is cut off below, where "a/b.geometry" becomes "a/b.splash".
    // A path with another ending has no splash data.
    if (!std::string_view(geometry_path).ends_with(kGeometry)) return std::nullopt;
    const std::string path =
        geometry_path.substr(0, geometry_path.size() - kGeometry.size()) + ".splash";
    // Failures are dropped without a line here, because a model without splash data is still
    // complete for the caller.
    auto joined = root.join(path);
    if (!joined) return std::nullopt;
    auto stream = joined->open_file();
    if (!stream) return std::nullopt;
    return std::move(stream).value().take_bytes();
}

}  // namespace

// --- Visual resolution ------------------------------------------------------------------------

Result<ByteSpan, Report> resolve_visual(const PrototypeDatabase& db, std::string_view query,
                                        const IdIndex& ids) {
    // Follows a query to the bytes of a visual record, either directly or through a model that
    // refers to one. The result is a view, so whatever owns the record's bytes must outlive it.
    const std::string name(query);
    auto found = lookup_prototype_by_path(db, query, ids);
    if (!found) return fail(wrapped("Could not resolve visual: " + name, std::move(found).error()));

    if (found->blob == kVisualBlob) {
        auto bytes = prototype_data(db, kVisualBlob, found->index, kVisualRecordSize);
        if (!bytes)
            return fail(wrapped("Failed to get visual prototype data", std::move(bytes).error()));
        return *bytes;
    }
    // From here on the entry has to be a model; other blobs cannot lead to a visual, and reading
    // them with the model's record size would give nonsense.
    if (found->blob != kModelBlob)
        return fail(Report(fmt::format("'{}' resolved to blob {} (expected 1=Visual or 3=Model)",
                                       query, found->blob)));

    auto model_bytes = prototype_data(db, kModelBlob, found->index, kModelRecordSize);
    if (!model_bytes)
        return fail(wrapped("Failed to get model prototype data", std::move(model_bytes).error()));
    auto model = parse_model(*model_bytes, 0);
    if (!model)
        return fail(
            wrapped("Failed to parse ModelPrototype for " + name, std::move(model).error()));
    const std::uint64_t visual_id = model->visualResourceId;
    // Zero stands for "no visual" and is told apart from an id that the map below does not hold,
    // so the two cases give different messages.
    if (visual_id == 0)
        return fail(Report("ModelPrototype for '" + name + "' has null visualResourceId"));
    const auto value = lookup_r2p(db, visual_id);
    if (!value)
        return fail(Report(
            fmt::format("visualResourceId 0x{:016X} from ModelPrototype '{}' not found in r2p map",
                        visual_id, query)));
    // The map's value packs two things: after decoding, `first` is the blob number and `second`
    // the record's index in that blob.
    auto decoded = decode_r2p_value(db, *value);
    if (!decoded)
        return fail(
            wrapped("Failed to decode r2p value for visual resource", std::move(decoded).error()));
    // The reference is followed one step. A model that points at something other than a visual is
    // an error, so the lookup cannot run in a circle.
    if (decoded->first != kVisualBlob)
        return fail(Report(
            fmt::format("ModelPrototype '{}' visualResourceId resolved to blob {} (expected 1)",
                        query, decoded->first)));
    auto bytes = prototype_data(db, kVisualBlob, decoded->second, kVisualRecordSize);
    if (!bytes)
        return fail(wrapped("Failed to get visual prototype data via ModelPrototype",
                            std::move(bytes).error()));
    return *bytes;
}

// --- Ship assets and camouflages ----------------------------------------------------------------

Result<ShipAssets, Report> open_ship_assets(const std::filesystem::path& game_dir) {
    auto root = open_game_dir(game_dir);
    if (!root) return fail(std::move(root).error());
    return load_ship_assets(*root);
}

// The assets file and the game parameters are required and end the load when they fail. The
// camouflages are optional: read_camouflages answers with nothing, and the listing is then empty.
Result<ShipAssets, Report> load_ship_assets(const GameVfs& root) {
    auto joined = vfs_path_error(root.join(kAssetsBinPath));
    if (!joined) return fail(std::move(joined).error());
    auto stream = joined->open_file();
    if (!stream)
        return fail(wrapped("Could not find content/assets.bin in VFS", Report(stream.error())));
    // Shared and const, so that a ShipScene can hold the same bytes without copying them and
    // without another holder changing them.
    auto bytes =
        std::make_shared<const std::vector<std::uint8_t>>(std::move(stream).value().take_bytes());
    auto params = load_game_params(root);
    if (!params) return fail(wrapped("Failed to load GameParams", Report(params.error())));
    return ShipAssets{std::move(bytes), root, std::move(params).value(), read_camouflages(root)};
}

std::optional<CamouflageDb> read_camouflages(const GameVfs& root) {
    auto joined = root.join(kCamouflagesPath);
    if (!joined) return std::nullopt;
    // The size first, so that an oversized file is never taken into memory.
    auto info = joined->metadata();
    if (!info || info->len > kMaxCamouflagesSize) return std::nullopt;
    auto stream = joined->open_file();
    // The limit is tested again on the opened stream, since its size is what is really in memory
    // and need not agree with the metadata.
    if (!stream || stream->size() > kMaxCamouflagesSize) return std::nullopt;
    return parse_camouflages(utf8_lossy(as_text(span_of(stream->bytes()))));
}

namespace {

// The trimmed text of the first child element named `key`, when it has text.
std::optional<std::string_view> child_text(const pugi::xml_node& element, std::string_view key) {
    const pugi::xml_node child = first_child_element(element, key);
    if (!child) return std::nullopt;
    return element_text(child);
}

// A missing, textless or blank name gives nothing, and the readers below then skip the whole
// element, since the name is its key in the database.
std::optional<std::string> trimmed_name(const pugi::xml_node& element) {
    const auto text = child_text(element, "name");
    if (!text) return std::nullopt;
    const std::string_view name = trim_white_space(*text);
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

// Every element of that local name, at any depth, in document order.
template <class Visit>
void for_each_element(const pugi::xml_node& node, std::string_view name, const Visit& visit) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (local_name(child) == name) visit(child);
        // The walk goes on inside an element that matched, so one nested in another of the same
        // name is visited too, after its parent.
        for_each_element(child, name, visit);
    }
}

void read_ship_groups(const pugi::xml_node& root, CamouflageDb& db) {
    // Groups are looked for in this one child of the root. Each element in it is a group whose own
    // tag is the group's name.
    const pugi::xml_node groups = first_child_element(root, "shipgroups.xml");
    if (!groups) return;
    for (pugi::xml_node group = groups.first_child(); group; group = group.next_sibling()) {
        if (group.type() != pugi::node_element) continue;
        const pugi::xml_node ships = first_child_element(group, "ships");
        const auto text = ships ? element_text(ships) : std::nullopt;
        // A group without a ship list is passed over, so it does not replace one of the same name
        // that was read earlier.
        if (!text) continue;
        std::unordered_set<std::string> members;
        // A set, because find_camouflage asks it for membership; a ship listed twice counts once.
        for (const auto word : words_of(*text))
            members.emplace(word);
        db.ship_groups.insert_or_assign(std::string(local_name(group)), std::move(members));
    }
}

void read_color_scheme(const pugi::xml_node& element, CamouflageDb& db) {
    auto name = trimmed_name(element);
    if (!name) return;
    // The name is copied into the scheme here, which is what allows the original to be moved into
    // the map key at the end.
    ColorScheme scheme{*name, {}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto text = child_text(element, "color" + std::to_string(i));
        if (!text) continue;
        const std::vector<float> numbers = numbers_of(*text);
        // A colour with fewer than four numbers is left at its starting value, and numbers after
        // the fourth are ignored. The other colours of the scheme are still read.
        if (numbers.size() >= 4)
            scheme.colors[i] = {numbers[0], numbers[1], numbers[2], numbers[3]};
    }
    // A later scheme of the same name replaces the earlier one, unlike camouflages, which are
    // collected under their name.
    db.color_schemes.insert_or_assign(std::move(*name), std::move(scheme));
}

// All or nothing: "2 3" gives {2, 3}, while "2" alone gives the whole fallback and not a mix of
// the two.
std::array<float, 2> pair_or(std::optional<std::string_view> text, std::array<float, 2> fallback) {
    if (!text) return fallback;
    const std::vector<float> numbers = numbers_of(*text);
    if (numbers.size() < 2) return fallback;
    return {numbers[0], numbers[1]};
}

void read_camouflage(const pugi::xml_node& element, CamouflageDb& db) {
    auto name = trimmed_name(element);
    if (!name) return;
    Camouflage camouflage;
    camouflage.name = *name;
    const auto tiled = child_text(element, "tiled");
    // The text must be exactly "true" after trimming; "True", "1" or a missing element count as
    // not tiled.
    camouflage.tiled = tiled && trim_white_space(*tiled) == "true";
    if (const pugi::xml_node textures = first_child_element(element, "Textures")) {
        for (pugi::xml_node slot = textures.first_child(); slot; slot = slot.next_sibling()) {
            if (slot.type() != pugi::node_element) continue;
            const std::string_view slot_name = local_name(slot);
            // These slots are left out of the textures. The test sees the name before it is
            // lowered, so the endings match in lower case alone.
            if (slot_name.ends_with("_mgn") || slot_name.ends_with("_animmap")) continue;
            const auto text = element_text(slot);
            if (!text) continue;
            const std::string_view path = trim_white_space(*text);
            if (path.empty()) continue;
            // Keys are lowered, so slots whose names differ just in case fall together and the
            // later one wins.
            camouflage.textures.insert_or_assign(unicode_lower(slot_name), std::string(path));
        }
    }
    if (const auto schemes = child_text(element, "colorSchemes")) {
        const auto words = words_of(*schemes);
        // The list may name several schemes; the first word is the one kept.
        if (!words.empty()) camouflage.color_scheme = std::string(words.front());
    }
    if (const auto groups = child_text(element, "shipGroups"))
        for (const auto word : words_of(*groups))
            camouflage.ship_groups.emplace_back(word);
    if (const pugi::xml_node uv = first_child_element(element, "UV")) {
        for (pugi::xml_node key = uv.first_child(); key; key = key.next_sibling()) {
            if (key.type() != pugi::node_element) continue;
            // A missing or short scale becomes 1, 1 and a missing or short offset 0, 0, which
            // together leave the texture coordinates unchanged.
            camouflage.uv.insert_or_assign(
                unicode_lower(local_name(key)),
                UvTransform{pair_or(child_text(key, "scale"), {1.0f, 1.0f}),
                            pair_or(child_text(key, "offset"), {0.0f, 0.0f})});
        }
    }
    // One name can have several entries for different ship groups. They stay in document order,
    // which find_camouflage relies on when more than one would fit.
    db.camouflages[*name].push_back(std::move(camouflage));
}

}  // namespace

std::optional<CamouflageDb> parse_camouflages(std::string_view xml) {
    pugi::xml_document document;
    // Comments, processing instructions and blank text stay: an element whose first child is
    // one of them has no text. The document type is parsed only to be refused.
    const unsigned flags = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                           pugi::parse_ws_pcdata | pugi::parse_doctype;
    // load_buffer parses a copy of the text, and the readers copy what they keep into strings, so
    // neither `xml` nor the document has to outlive the result.
    if (!document.load_buffer(xml.data(), xml.size(), flags, pugi::encoding_utf8))
        return std::nullopt;
    pugi::xml_node root;
    for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_doctype) return std::nullopt;
        // The first element at the top is the root. The loop still runs on to the end, so a
        // document type is refused wherever it stands at this level.
        if (!root && child.type() == pugi::node_element) root = child;
    }
    CamouflageDb db;
    if (root) read_ship_groups(root, db);
    // The search starts at the document and not at the root, so a root element that is itself a
    // "colorScheme" is found as well.
    for_each_element(document, "colorScheme",
                     [&](const pugi::xml_node& element) { read_color_scheme(element, db); });
    for_each_element(document, "camouflage",
                     [&](const pugi::xml_node& element) { read_camouflage(element, db); });
    return db;
}

// Picks one of the entries that share a name. The pointer leads into `db`, so it lasts until the
// database is changed or destroyed; null means that the name has no entry.
const Camouflage* find_camouflage(const CamouflageDb& db, std::string_view name,
                                  std::optional<std::string_view> ship) {
    const auto found = db.camouflages.find(std::string(name));
    if (found == db.camouflages.end() || found->second.empty()) return nullptr;
    const std::vector<Camouflage>& entries = found->second;
    // A single entry is taken without looking at its ship groups, even when they do not list the
    // ship.
    if (entries.size() == 1) return &entries.front();
    // The first entry with a group that holds the ship wins. Group names that the database does
    // not know are passed over.
    if (ship && !db.ship_groups.empty()) {
        for (const Camouflage& entry : entries) {
            for (const std::string& group : entry.ship_groups) {
                const auto members = db.ship_groups.find(group);
                if (members != db.ship_groups.end() && members->second.contains(std::string(*ship)))
                    return &entry;
            }
        }
    }
    // With no match by ship, an entry tied to no group is the general one. When each entry has
    // groups, the first in the document is used.
    for (const Camouflage& entry : entries)
        if (entry.ship_groups.empty()) return &entry;
    return &entries.front();
}

Result<PrototypeDatabase, Report> parse_ship_assets_db(ByteSpan assets_bin) {
    auto db = parse_assets_bin(assets_bin);
    if (!db) return fail(wrapped("Failed to parse assets.bin", std::move(db).error()));
    return db;
}

// --- Ship lookup --------------------------------------------------------------------------------

std::string model_dir_of(std::string_view model_path) {
    // "content/ship/JSB039/hull.model" gives the folder "content/ship/JSB039" and then "JSB039".
    // With no slash at all the text comes back whole.
    const auto last = model_path.rfind('/');
    const std::string_view folder =
        last == std::string_view::npos ? model_path : model_path.substr(0, last);
    const auto above = folder.rfind('/');
    return std::string(above == std::string_view::npos ? folder : folder.substr(above + 1));
}

std::optional<std::string> ship_display_name(const GameParamsProvider& params,
                                             const Param& vehicle) {
    // Two steps, each of which may come up empty: the parameter's id gives a text id, and that
    // gives the translated name.
    const auto id = params.name_ids.find(vehicle.id);
    if (id == params.name_ids.end()) return std::nullopt;
    return params.lookup_translation(id->second);
}

Result<std::shared_ptr<const Param>, Report> find_vehicle_by_model(const GameParamsProvider& params,
                                                                   std::string_view text) {
    // Matches part of the model path and keeps the first hit in parameter order. The vehicle in
    // the result is therefore known to have a model.
    for (const auto& param : params.params) {
        const Vehicle* vehicle = vehicle_of(*param);
        if (vehicle && vehicle->model && vehicle->model->find(text) != std::string::npos)
            return param;
    }
    return fail(Report("Ship '" + std::string(text) + "' not found in GameParams"));
}

std::string transliterate_to_ascii(std::string_view text) {
    // Building the transliterator loads its rules; one serves every call, one call at a time.
    static std::mutex lock;
    // Built once, on the first call. When ICU cannot build it, the pointer stays null for the rest
    // of the run, and non-ASCII characters are then dropped instead of converted.
    static std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();

    icu::UnicodeString unicode;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) c = 0xFFFD;
        // Characters above U+FFFE are left out, so what enters the transliterator is one UTF-16
        // unit per character. Malformed bytes go in as U+FFFD.
        if (c <= 0xFFFE) unicode.append(c);
    }
    if (transliterator) {
        // The lock covers the shared transliterator alone; the string it works on belongs to this
        // call.
        std::lock_guard guard(lock);
        transliterator->transliterate(unicode);
    }
    std::string out;
    for (std::int32_t i = 0; i < unicode.length(); ++i) {
        const char16_t c = unicode.charAt(i);
        // What is still outside ASCII after the conversion is dropped, so the result can be
        // shorter than the input or even empty.
        if (c < 0x80) out += static_cast<char>(c);
    }
    return out;
}

// Tries three readings of the query from strict to loose and stops at the first that fits, so an
// exact directory name is not made ambiguous by display names that contain it.
Result<ShipMatch, Report> find_ship(const ShipAssets& assets, std::string_view query) {
    auto db = parse_ship_assets_db(span_of(*assets.assets_bin));
    if (!db) return fail(std::move(db).error());
    const IdIndex ids = build_id_index(*db);
    const GameParamsProvider& params = *assets.game_params;
    // The slashes on both sides make it a whole directory name: "JSB039" does not match
    // "/JSB039_Yamato_1945/". Case matters at this stage.
    const std::string pattern = "/" + std::string(query) + "/";

    // Stage 1: a model directory holding a visual.
    for (std::size_t i = 0; i < db->path_entries.size(); ++i) {
        // The cheap test on the entry's own name comes first, so full paths are put together for
        // visuals alone.
        if (!std::string_view(db->path_entries[i].name).ends_with(kVisualSuffix)) continue;
        if (entry_path(*db, i, ids).find(pattern) == std::string::npos) continue;
        ShipMatch match{std::string(query), {}, std::nullopt};
        // The directory is enough for a match. Without a vehicle that uses it, the index and
        // display name stay empty and no error is raised.
        if (auto vehicle = find_vehicle_by_model(params, query)) {
            match.index = (*vehicle)->index;
            match.display_name = ship_display_name(params, **vehicle);
        }
        return match;
    }

    // Stage 2: a parameter index.
    if (const auto param = params.param_by_index(query)) {
        // An index that belongs to something other than a vehicle, or to a vehicle without a
        // model, does not end the search; the query goes on to the name stage.
        const Vehicle* vehicle = vehicle_of(*param);
        if (vehicle && vehicle->model)
            return ShipMatch{model_dir_of(*vehicle->model), param->index,
                             ship_display_name(params, *param)};
    }

    // Stage 3: part of a display name, in any case and script.
    struct Candidate {
        std::string name;
        std::string index;
        std::string model_dir;
    };
    // Query and names go through the same two conversions, so "É" and "e" meet as "e". The
    // comparison is for a part, so a few letters are enough.
    const std::string needle = ascii_lower(transliterate_to_ascii(query));
    std::vector<Candidate> candidates;
    for (const auto& param : params.params) {
        const Vehicle* vehicle = vehicle_of(*param);
        if (!vehicle || !vehicle->model) continue;
        // A vehicle without a translated name is searched and listed by its index.
        std::string name = ship_display_name(params, *param).value_or(param->index);
        if (ascii_lower(transliterate_to_ascii(name)).find(needle) == std::string::npos) continue;
        candidates.push_back({std::move(name), param->index, model_dir_of(*vehicle->model)});
    }
    if (candidates.empty())
        return fail(Report("No ship found matching '" + std::string(query) +
                           "'. Try using the model directory name (e.g. "
                           "'JSB039_Yamato_1945')."));
    // Several vehicles may share one model directory. That is no ambiguity for the export, so the
    // first of them is used; different directories end in the error that lists them.
    const bool one_dir = std::all_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
        return c.model_dir == candidates.front().model_dir;
    });
    if (!one_dir) {
        std::string text = "Multiple ships match '" + std::string(query) + "':";
        for (const Candidate& c : candidates)
            text += "\n  " + c.name + " (" + c.index + ") -> " + c.model_dir;
        text += "\nPlease refine your search or use the model directory name directly.";
        return fail(Report(std::move(text)));
    }
    Candidate& first = candidates.front();
    return ShipMatch{std::move(first.model_dir), std::move(first.index), std::move(first.name)};
}

// --- Turrets ----------------------------------------------------------------------------------

namespace {

// The turret's name: the model file's name without ".model", or the whole path.
std::string turret_name(const std::string& model) {
    // "a/b/Gun.model" gives "Gun", while "a/b/Gun.bin" gives the whole path back. The 6 below is
    // the length of ".model".
    const auto slash = model.rfind('/');
    const std::string_view last =
        std::string_view(model).substr(slash == std::string::npos ? 0 : slash + 1);
    if (last.ends_with(".model")) return std::string(last.substr(0, last.size() - 6));
    return model;
}

// Every ".model" replaced by ".visual", then the part after the last "/".
std::string turret_visual_file(const std::string& model) {
    std::string path;
    std::string_view rest = model;
    // Each round copies the text before the hit, adds the new suffix and cuts the hit off the
    // rest: "a/gun.model" becomes "a/gun.visual" and, after the slash is found, "gun.visual".
    for (auto at = rest.find(".model"); at != std::string_view::npos; at = rest.find(".model")) {
        path.append(rest.substr(0, at)).append(kVisualSuffix);
        rest.remove_prefix(at + 6);
    }
    path.append(rest);
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Result<SceneModel, Report> load_turret(const ShipAssets& assets, const PrototypeDatabase& db,
                                       const IdIndex& ids, const std::string& model) {
    const std::string visual_file = turret_visual_file(model);
    // The visual is looked up by its bare file name, without the folders of the model path.
    auto bytes = resolve_visual(db, visual_file, ids);
    if (!bytes) return fail(std::move(bytes).error());
    auto visual = parse_visual(*bytes);
    if (!visual) return fail(wrapped("Failed to parse turret visual", std::move(visual).error()));
    // The visual names its geometry by id. The index turns the id into a path entry, from which
    // the full path of the file is rebuilt.
    const auto entry = ids.find(visual->mergedGeometryPathId);
    if (entry == ids.end())
        return fail(Report("Could not resolve geometry for turret '" + visual_file + "'"));
    auto geometry = read_game_file(assets.vfs, entry_path(db, entry->second, ids),
                                   "Could not open turret geometry: ");
    if (!geometry) return fail(std::move(geometry).error());
    return SceneModel{turret_name(model), std::move(visual).value(), std::move(geometry).value(),
                      std::nullopt};
}

// Swaps rows and columns of the upper 3×3 part, so out[1] takes m[4]. For a pure rotation that is
// the inverse. The translation is not carried over and stays 0.
Matrix4 transposed_rotation(const Matrix4& m) {
    Matrix4 out{};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            out[column * 4 + row] = m[row * 4 + column];
    out[15] = 1.0f;
    return out;
}

// The first name slot whose string is `name`.
std::optional<std::size_t> slot_named(const VisualPrototype& visual, std::string_view name,
                                      const StringTable& strings) {
    // A slot is not yet a node: callers take the slot's entry in `slot_nodes` to get the node
    // number. The two lists may differ in length, hence their range checks.
    for (std::size_t i = 0; i < visual.node_name_ids.size(); ++i)
        if (lookup_string(strings, visual.node_name_ids[i]) == name) return i;
    return std::nullopt;
}

// Whether node `node` is `target` or has it among its ancestors. The walk is bounded by the
// number of nodes: a parent chain that runs in a circle answers false.
bool descends_from(const VisualPrototype& visual, std::size_t node, std::size_t target) {
    const std::size_t count = visual.node_parents.size();
    for (std::size_t steps = 0; steps <= count; ++steps) {
        // Tested before the range check and before the step to the parent, so a node counts as its
        // own descendant.
        if (node == target) return true;
        if (node >= count) return false;
        node = visual.node_parents[node];
        if (node == kNoParentNode || node >= count) return false;
    }
    return false;
}

// The barrels raised to the pitch of the first dead zone around 0, in the turret's space.
std::optional<BarrelPitch> barrel_pitch(const HardpointMount& mount, const VisualPrototype& visual,
                                        const StringTable& strings) {
    // Entries 0 and 1 are the ends of the zone and entry 2 is the pitch: {-10, 10, 5, 0} holds 0
    // and gives 5. Only the first such zone is looked at, even if its pitch turns out unusable.
    const auto zone =
        std::find_if(mount.pitch_dead_zones.begin(), mount.pitch_dead_zones.end(),
                     [](const std::array<float, 4>& e) { return e[0] <= 0.0f && e[1] >= 0.0f; });
    // Written as "not greater than 0", so a NaN pitch is refused along with zero and negative
    // ones.
    if (zone == mount.pitch_dead_zones.end() || !((*zone)[2] > 0.0f)) return std::nullopt;
    const float pitch = (*zone)[2];

    const auto x_slot = slot_named(visual, "Rotate_X", strings);
    if (!x_slot || *x_slot >= visual.slot_nodes.size()) return std::nullopt;
    const std::size_t x = visual.slot_nodes[*x_slot];
    const auto x_world = node_world_matrix(visual, "Rotate_X", strings);
    if (!x_world) return std::nullopt;
    const float ty = (*x_world)[13];
    const float tz = (*x_world)[14];
    // Degrees to radians with the sign turned: a pitch of 30 gives about -0.5236, so `s` is about
    // -0.5 and `c` about 0.866.
    const float theta = pitch * -0.017453292f;
    const float s = std::sin(theta);
    const float c = std::cos(theta);

    if (visual.render_sets.empty()) return std::nullopt;
    BarrelPitch result;
    std::uint8_t position = 0;  // bone positions are a byte and wrap after 255
    // Bones are taken from the first render set alone. Its list gives the positions that go into
    // `bone_slots`.
    for (const std::uint32_t bone : visual.render_sets.front().bones) {
        // Counted before the checks below, because a bone that is skipped still takes up its
        // position in the list.
        const std::uint8_t j = position++;
        const auto slot = std::find(visual.node_name_ids.begin(), visual.node_name_ids.end(), bone);
        if (slot == visual.node_name_ids.end()) continue;
        const auto index = static_cast<std::size_t>(slot - visual.node_name_ids.begin());
        if (index >= visual.slot_nodes.size()) continue;
        // Keeps the bones that hang from Rotate_X, that node included, so parts of the turret that
        // do not pitch are left out.
        if (descends_from(visual, visual.slot_nodes[index], x)) result.bone_slots.push_back(j);
    }
    // With no bone to move there is nothing to raise, and the placement then carries no barrel
    // pitch.
    if (result.bone_slots.empty()) return std::nullopt;
    result.transform = {1,
                        0,
                        0,
                        0,  //
                        0,
                        c,
                        -s,
                        0,  //
                        0,
                        s,
                        c,
                        0,  //
                        0,
                        ty - c * ty + s * tz,
                        -(s * ty + tz - c * tz),
                        1};
    return result;
}

// The longest hardpoint name P with `name` = P + "_" + more.
std::optional<std::string_view> parent_hardpoint(const std::map<std::string, Matrix4>& transforms,
                                                 std::string_view name) {
    std::optional<std::string_view> best;
    for (const auto& [candidate, matrix] : transforms) {
        // The size test comes first and keeps the index into `name` in range. With "HP_A" and
        // "HP_A_1" in the map, "HP_A_1_HP_B" belongs to "HP_A_1", the longer one. The result views
        // a key of the map and lasts as long as that key.
        if (name.size() > candidate.size() && name.starts_with(candidate) &&
            name[candidate.size()] == '_' && (!best || candidate.size() > best->size()))
            best = candidate;
    }
    return best;
}

}  // namespace

// Loads each distinct model once and maps its name to its place in `models`. A turret that fails
// costs a warning and not the ship, and its mounts are later passed over by place_mounts.
LoadedTurrets load_turrets(const ShipAssets& assets, const PrototypeDatabase& db,
                           const IdIndex& ids, const std::vector<HardpointMount>& mounts) {
    LoadedTurrets turrets;
    for (const HardpointMount& mount : mounts) {
        // A failed model is not entered in the index, so another mount that uses it will try
        // again.
        if (mount.model.empty() || turrets.index.contains(mount.model)) continue;
        auto model = load_turret(assets, db, ids, mount.model);
        if (!model) {
            write_error_line("Warning: could not load turret '" + mount.model +
                             "': " + chain_text(model.error()));
            continue;
        }
        // The size is read before the push, so it is the place the model is about to take. The two
        // lines must stay in this order.
        turrets.index.emplace(mount.model, turrets.models.size());
        turrets.models.push_back(std::move(model).value());
    }
    return turrets;
}

std::vector<HardpointPlacement> place_mounts(const StringTable& strings,
                                             const std::vector<SceneModel>& hull_models,
                                             const std::vector<SceneModel>& turret_models,
                                             const TurretIndex& turret_index,
                                             const std::vector<HardpointMount>& mounts) {
    std::vector<HardpointPlacement> placements;
    if (turret_index.empty()) return placements;

    std::map<std::string, Matrix4> transforms;
    for (const SceneModel& hull : hull_models) {
        // Collects the world matrix of each node named "HP_..." over all hull models. When two
        // hulls have the same name, the later one in the sorted list wins.
        for (const std::uint32_t id : hull.visual.node_name_ids) {
            const auto name = lookup_string(strings, id);
            if (!name || name->size() < 3 || !name->starts_with("HP_")) continue;
            if (const auto world = node_world_matrix(hull.visual, *name, strings))
                transforms.insert_or_assign(std::string(*name), *world);
        }
    }
    // Which turret model sits on which hull hardpoint. It is filled in full before placing starts,
    // so a mount may come in the list before the turret that carries it.
    std::unordered_map<std::string, std::string> hardpoint_models;
    if (!mounts.empty() && !transforms.empty())
        for (const HardpointMount& mount : mounts)
            if (!mount.model.empty() && transforms.contains(mount.name))
                hardpoint_models.insert_or_assign(mount.name, mount.model);

    // The hardpoint of a mount that sits on another turret: that turret's node.
    const auto on_turret = [&](const std::string& name) -> std::optional<Matrix4> {
        const auto parent = parent_hardpoint(transforms, name);
        if (!parent) return std::nullopt;
        const auto model = hardpoint_models.find(std::string(*parent));
        if (model == hardpoint_models.end()) return std::nullopt;
        const auto turret = turret_index.find(model->second);
        if (turret == turret_index.end()) return std::nullopt;
        // The 1 skips the underscore: "HP_A_HP_B" with the parent "HP_A" leaves "HP_B", which is
        // looked up as a node in the parent's turret.
        const std::string_view node = std::string_view(name).substr(parent->size() + 1);
        const auto local = node_world_matrix(turret_models[turret->second].visual, node, strings);
        if (!local) return std::nullopt;
        return mat4_mul(transforms.at(std::string(*parent)), *local);
    };

    for (const HardpointMount& mount : mounts) {
        const auto turret = turret_index.find(mount.model);
        // Empty models and turrets that did not load end here without a line; load_turrets has
        // already warned about the latter.
        if (turret == turret_index.end()) continue;
        const VisualPrototype& visual = turret_models[turret->second].visual;
        std::optional<Matrix4> hardpoint;
        // A hull node with the mount's exact name comes first; the carrying turret is asked only
        // when there is none.
        if (const auto own = transforms.find(mount.name); own != transforms.end())
            hardpoint = own->second;
        else
            hardpoint = on_turret(mount.name);
        if (!hardpoint) {
            write_error_line("Warning: could not resolve hardpoint '" + mount.name + "'");
            continue;
        }
        HardpointPlacement placement;
        placement.name = mount.name;
        placement.turret = turret->second;
        // Kept apart from `transform` below because the armour meshes are placed with the plain
        // hardpoint, without the correction for the turret's base.
        placement.hardpoint_transform = *hardpoint;
        const auto base = node_local_matrix(visual, "Rotate_Y_BlendBone", strings);
        // Takes the base bone's own rotation back out before the hardpoint is applied. A turret
        // without that bone uses the hardpoint as it is.
        placement.transform = base ? mat4_mul(*hardpoint, transposed_rotation(*base)) : *hardpoint;
        placement.barrel_pitch = barrel_pitch(mount, visual, strings);
        placement.armor = mount.armor;
        placement.species =
            mount.species ? static_cast<std::uint8_t>(*mount.species) : kNoMountSpecies;
        placements.push_back(std::move(placement));
    }
    return placements;
}

// --- Ship scene ---------------------------------------------------------------------------------

namespace {

// The mounts of the chosen hull upgrade, component by component in kind order.
std::vector<HardpointMount> collect_mounts(const Vehicle* vehicle, const ExportOptions& options) {
    // An empty list is a normal answer: it stands for no vehicle, no hull upgrades, or a hull name
    // that matches none. The ship is then exported without turrets.
    std::vector<HardpointMount> mounts;
    if (vehicle == nullptr || !vehicle->config || vehicle->config->hull_upgrades.empty())
        return mounts;
    std::vector<const std::pair<const std::string, HullUpgrade>*> upgrades;
    for (const auto& upgrade : vehicle->config->hull_upgrades)
        upgrades.push_back(&upgrade);
    // Sorted by name so that the choice does not depend on the order in which the container hands
    // the upgrades out. Pointers are sorted, so the upgrades are not copied.
    std::sort(upgrades.begin(), upgrades.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });

    const HullUpgrade* chosen = nullptr;
    if (!options.hull) {
        chosen = &upgrades.front()->second;
    } else {
        const std::string wanted = unicode_lower(*options.hull);
        for (const auto* upgrade : upgrades) {
            // Both tests run in one pass, so the first upgrade in name order that meets either of
            // them is taken. The exact test minds case, the partial one does not.
            if (upgrade->first == *options.hull ||
                unicode_lower(upgrade->first).find(wanted) != std::string::npos) {
                chosen = &upgrade->second;
                break;
            }
        }
        // Second try, on the name of the upgrade's hull component: with the option "B", a
        // component named "B_Hull" fits. It does nothing when the first pass found an upgrade.
        for (const auto* upgrade : upgrades) {
            if (chosen != nullptr) break;
            const auto hull = upgrade->second.component_names.find(ComponentKind::Hull);
            if (hull != upgrade->second.component_names.end() &&
                hull->second.starts_with(*options.hull + "_"))
                chosen = &upgrade->second;
        }
    }
    if (chosen == nullptr) return mounts;

    for (const auto& [kind, component] : chosen->components) {
        const std::vector<HardpointMount>* taken = &component.second;
        // Another component is taken only when the options ask for this kind under a different
        // name and the upgrade knows that name. An unknown name keeps the default component.
        if (const auto other = options.components.find(kind);
            other != options.components.end() && other->second != component.first) {
            if (const auto alternative = chosen->alternative_components.find(other->second);
                alternative != chosen->alternative_components.end())
                taken = &alternative->second.second;
        }
        mounts.insert(mounts.end(), taken->begin(), taken->end());
    }
    return mounts;
}

std::optional<std::string> ship_index_for(const GameParamsProvider& params, std::string_view dir) {
    auto vehicle = find_vehicle_by_model(params, dir);
    if (!vehicle) return std::nullopt;
    return (*vehicle)->index;
}

}  // namespace

Result<ShipScene, Report> export_ship(const ShipAssets& assets, std::string_view query,
                                      const ExportOptions& options) {
    auto match = find_ship(assets, query);
    if (!match) return fail(std::move(match).error());
    // Looked up by directory and not by the query, since the query may have been an index or part
    // of a name.
    auto param = find_vehicle_by_model(*assets.game_params, match->model_dir);
    // The pointer leads into `param`, which stays alive in this function until the scene is built.
    // Null means a ship without vehicle data, which still gives a scene.
    const Vehicle* vehicle = param ? vehicle_of(**param) : nullptr;
    return build_ship_scene(assets, std::move(match).value(), vehicle, options);
}

Result<ShipScene, Report> build_ship_scene(const ShipAssets& assets, ShipMatch ship,
                                           const Vehicle* vehicle, const ExportOptions& options) {
    auto db = parse_ship_assets_db(span_of(*assets.assets_bin));
    if (!db) return fail(std::move(db).error());
    const IdIndex ids = build_id_index(*db);
    // A copy, because `ship` is moved into the scene at the end while the directory is needed
    // until then.
    const std::string dir = ship.model_dir;

    const std::string pattern = "/" + dir + "/";
    std::vector<std::string> stems;
    EntryPaths paths(*db, ids);
    for (std::size_t i = 0; i < db->path_entries.size(); ++i) {
        const std::string_view name = db->path_entries[i].name;
        if (!name.ends_with(kVisualSuffix)) continue;
        if (paths.path(i).find(pattern) == std::string::npos) continue;
        // Holds the file name without ".visual": it becomes the hull model's name, and the suffix
        // is put back for the lookup.
        stems.emplace_back(name.substr(0, name.size() - kVisualSuffix.size()));
    }
    // Fixes the order of the hull models whatever the order in the database. It also settles which
    // hull wins when two have a hardpoint of the same name.
    std::stable_sort(stems.begin(), stems.end());
    if (stems.empty()) return fail(Report("No .visual files found for '" + dir + "'."));

    std::vector<SceneModel> hull_models;
    for (const std::string& stem : stems) {
        const std::string file = stem + std::string(kVisualSuffix);
        auto bytes = resolve_visual(*db, file, ids);
        // A visual that cannot be resolved is skipped with a warning. One that resolves but does
        // not parse, or whose geometry is missing, ends the export.
        if (!bytes) {
            write_error_line("Warning: skipping '" + file + "': " + chain_text(bytes.error()));
            continue;
        }
        auto visual = parse_visual(*bytes);
        if (!visual)
            return fail(wrapped("Failed to parse VisualPrototype", std::move(visual).error()));
        const std::uint64_t geometry_id = visual->mergedGeometryPathId;
        const auto entry = ids.find(geometry_id);
        if (entry == ids.end())
            return fail(Report(fmt::format(
                "Could not resolve mergedGeometryPathId 0x{:016X} for {}", geometry_id, stem)));
        const std::string geometry_path = entry_path(*db, entry->second, ids);
        auto geometry = read_game_file(assets.vfs, geometry_path, "Could not open geometry: ");
        if (!geometry) return fail(std::move(geometry).error());
        hull_models.push_back({stem, std::move(visual).value(), std::move(geometry).value(),
                               read_splash(assets.vfs, geometry_path)});
    }

    const std::vector<HardpointMount> mounts = collect_mounts(vehicle, options);
    // A placement stores a place in `turrets.models`, so that list must not be reordered or
    // thinned out between here and the scene.
    LoadedTurrets turrets = load_turrets(assets, *db, ids, mounts);
    std::vector<HardpointPlacement> placements =
        place_mounts(db->strings, hull_models, turrets.models, turrets.index, mounts);

    // Kept in a local because the listing gets just a view of the string.
    const std::optional<std::string> index = ship_index_for(*assets.game_params, dir);
    std::vector<CamouflageOption> camouflages = list_ship_camouflages(
        assets, dir, index ? std::optional<std::string_view>(*index) : std::nullopt);

    return ShipScene{assets.assets_bin,
                     std::move(hull_models),
                     std::move(turrets.models),
                     std::move(placements),
                     std::move(ship),
                     std::move(camouflages),
                     options.hull,
                     options.components,
                     assets.vfs,
                     vehicle ? vehicle->armor : std::nullopt,
                     vehicle ? vehicle->hit_locations : std::nullopt};
}

// --- Ship camouflages ---------------------------------------------------------------------------

namespace {

// One step of the listing: the camouflage names it has seen and what it has listed.
struct CamouflageStep {
    // A reference, so a step must not outlive the assets. The caller also checks that the
    // camouflages are there before it makes a step, as add() uses them unasked.
    const ShipAssets& assets;
    std::optional<std::string_view> ship_index;
    bool own_list = false;  // the ship's own list may fall back on the parameter's name id
    // Each step has its own set, so a camouflage in the ship's own list can appear once more among
    // the general ones.
    std::unordered_set<std::string> seen;
    std::vector<CamouflageOption> options;

    void add(const Param& exterior, const std::string& text) {
        const auto* data = std::get_if<ExteriorData>(&exterior.data);
        if (data == nullptr || !data->camouflage) return;
        const std::string& name = *data->camouflage;
        // Marked as seen before the lookup, so a name without a usable entry is not tried again
        // through another exterior.
        if (!seen.insert(name).second) return;
        const Camouflage* entry = find_camouflage(*assets.camouflages, name, ship_index);
        // An entry without textures would change nothing on the ship and is not offered.
        if (entry == nullptr || entry->textures.empty()) return;

        const GameParamsProvider& params = *assets.game_params;
        // The key is built from the text in capitals: "PCEC001_Blue" asks for "IDS_PCEC001_BLUE".
        // When the translations fail, the camouflage's own name is shown.
        std::optional<std::string> display =
            params.lookup_translation("IDS_" + unicode_upper(text));
        if (!display && own_list) {
            if (const auto id = params.name_ids.find(exterior.id); id != params.name_ids.end())
                display = params.lookup_translation(id->second);
        }
        CamouflageOption option;
        option.name = display.value_or(name);
        // By slot name, so that the order does not depend on the hash map's.
        std::map<std::string_view, std::string_view> slots(entry->textures.begin(),
                                                           entry->textures.end());
        // Paths shared by several slots are listed once, at their first place: slots a, b and c
        // with the paths x, y and x give x, y.
        for (const auto& [slot, path] : slots)
            if (std::find(option.textures.begin(), option.textures.end(), path) ==
                option.textures.end())
                option.textures.emplace_back(path);
        option.uv = entry->uv;
        const auto& schemes = assets.camouflages->color_schemes;
        // Colours are filled in for tiled camouflages whose scheme is known; otherwise the option
        // keeps its default, and the camouflage is still listed.
        if (entry->tiled && entry->color_scheme && !schemes.empty())
            if (const auto scheme = schemes.find(*entry->color_scheme); scheme != schemes.end())
                option.colors = scheme->second.colors;
        option.tiled = entry->tiled;
        options.push_back(std::move(option));
    }
};

}  // namespace

std::vector<CamouflageOption> list_ship_camouflages(const ShipAssets& assets,
                                                    std::string_view model_dir,
                                                    std::optional<std::string_view> ship_index) {
    if (!assets.camouflages) return {};
    const GameParamsProvider& params = *assets.game_params;

    CamouflageStep own{assets, ship_index, true, {}, {}};
    if (auto vehicle = find_vehicle_by_model(params, model_dir)) {
        // The cast cannot give null here, because find_vehicle_by_model returns nothing but
        // vehicles.
        for (const std::string& name : vehicle_of(**vehicle)->permoflages) {
            // The entries may be names or indexes, so both lookups are tried, the name first. One
            // that fits neither is left out.
            auto exterior = params.param_by_name(name);
            if (!exterior) exterior = params.param_by_index(name);
            if (exterior) own.add(*exterior, name);
        }
    }
    CamouflageStep general{assets, ship_index, false, {}, {}};
    // Goes through the whole parameter list for exteriors by name prefix. They are not tied to the
    // ship, but `ship_index` still picks the entry where a name has several.
    for (const auto& param : params.params)
        if (param->name.starts_with("PCEC")) general.add(*param, param->name);

    std::vector<CamouflageOption> options = std::move(own.options);
    // The ship's own camouflages stay in front and the general ones follow, each group in the
    // order it was found.
    std::move(general.options.begin(), general.options.end(), std::back_inserter(options));
    return options;
}

// --- Interactive armour -------------------------------------------------------------------------

namespace {

// The hardpoint transform in the z-mirrored frame of the meshes: F·H·F, F = diag(1, 1, −1, 1).
Matrix4 mirrored_in_z(const Matrix4& h) {
    Matrix4 m = h;
    // These entries have z as row or as column but not both, so they change sign once. Entry 10
    // has it as both and would change twice, so it stays; entry 14 is the z of the translation.
    for (const std::size_t i : {2, 6, 8, 9, 14})
        m[i] = -m[i];
    return m;
}

}  // namespace

namespace {

// Builds the meshes; `done_with_hull` is told each hull model whose geometry is no longer read.
Result<std::vector<ArmorMesh>, Report> armor_meshes_of(
    const ShipScene& scene, const std::function<void(std::size_t hull)>& done_with_hull) {
    // A null pointer tells build_armor_mesh that there is no ship map; plates that no map knows
    // then get thickness 0.
    const ArmorMap* ship_armor = scene.armor ? &*scene.armor : nullptr;
    std::vector<ArmorMesh> meshes;
    for (std::size_t hull = 0; hull < scene.hull_models.size(); ++hull) {
        {
            // The inner block ends the parsed geometry's life before `done_with_hull` runs, as
            // that call may free the bytes it was parsed from.
            auto geometry = parse_geometry(span_of(scene.hull_models[hull].geometry));
            if (!geometry)
                return fail(wrapped("Failed to parse hull geometry for interactive armor",
                                    std::move(geometry).error()));
            // Each block's triangles go as soon as its mesh holds them.
            for (ArmorBlock& block : geometry->armor) {
                meshes.push_back(build_armor_mesh(block, ship_armor, nullptr));
                // Swapping with an empty vector gives the memory back at once, which clear() would
                // not do. The peak then stays near one copy of the triangles.
                std::vector<ArmorTriangle>().swap(block.triangles);
            }
        }
        // The const overload passes an empty function, and calling that would throw, hence the
        // test.
        if (done_with_hull) done_with_hull(hull);
    }

    std::vector<ParsedGeometry> turrets;
    // Each turret is parsed once up front and shared by its placements. The list keeps the order
    // of `turret_models`, so a placement's `turret` number fits both.
    turrets.reserve(scene.turret_models.size());
    for (const SceneModel& turret : scene.turret_models) {
        auto geometry = parse_geometry(span_of(turret.geometry));
        if (!geometry)
            return fail(wrapped("Failed to parse turret geometry for interactive armor",
                                std::move(geometry).error()));
        turrets.push_back(std::move(geometry).value());
    }

    for (const HardpointPlacement& placement : scene.placements) {
        const ArmorMap* mount_armor = placement.armor ? &*placement.armor : nullptr;
        // build_armor_mesh negates z in the vertices, so the matrix has to be brought into the
        // same mirrored frame before it can be applied to them.
        const Matrix4 transform = mirrored_in_z(placement.hardpoint_transform);
        for (const ArmorBlock& block : turrets.at(placement.turret).armor) {
            // Built anew for each placement, because the mount's own armour can give the same
            // block another thickness.
            ArmorMesh mesh = build_armor_mesh(block, ship_armor, mount_armor);
            mesh.transform = transform;
            // The hardpoint tells copies of one turret apart: a block "Armor" on "HP_A" becomes
            // "Armor [HP_A]".
            mesh.name += " [" + placement.name + "]";
            meshes.push_back(std::move(mesh));
        }
    }
    return meshes;
}

}  // namespace

Result<std::vector<ArmorMesh>, Report> build_interactive_armor(const ShipScene& scene) {
    return armor_meshes_of(scene, {});
}

// Taking the scene as an rvalue lets each hull's geometry bytes go once its meshes exist. Those
// hulls stay emptied even if a later geometry fails to parse; the turrets' bytes are kept.
Result<std::vector<ArmorMesh>, Report> build_interactive_armor(ShipScene&& scene) {
    return armor_meshes_of(scene, [&scene](std::size_t hull) {
        std::vector<std::uint8_t>().swap(scene.hull_models[hull].geometry);
    });
}

}  // namespace hullkit
