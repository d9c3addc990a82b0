/*
 * Builds one armour record per ship from the exported meshes and keeps it as a JSON file, so that
 * a later load can skip the export. load_ship_armor tries the cache file first; if that is absent
 * or refused, it opens the game data, exports the ship, joins the meshes, writes the file and
 * publishes the record. Writing hands out text in pieces and reading fills the record from parser
 * events, so no JSON tree is built for a large mesh. The reader checks the shape of the text, and
 * within_lists then checks that the parts fit together. Each return path of a load publishes
 * either a record or a failure.
 */
#include "armory/armor_cache.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <system_error>
#include <utility>

#include "armory/cache_json.hpp"
#include "armory/game_assets.hpp"
#include "armory/ship_list.hpp"
#include "core/crash_log.hpp"
#include "core/files.hpp"
#include "core/free_memory.hpp"
#include "core/text_util.hpp"
#include "export/gltf_export.hpp"
#include "game/paths.hpp"

namespace tidebell {

namespace {

// What the Armory shows when a ship's model cannot be read: plain words with the ship's name;
// the export's own report, which names files and internal ids, goes to the log under `stage`.
std::string ship_model_failure(std::string_view stage, const std::string& ship_name,
                               const hullkit::Report& report) {
    log_error("armory", std::string(stage) + ": " + report.full_text());
    return "Could not read the armor model of " +
           (ship_name.empty() ? std::string("this ship") : ship_name) +
           " from the game files. The details are in crash.log.";
}

namespace fs = std::filesystem;

// Explicit ranges instead of the C library's character tests, so the file name does not depend on
// the locale and bytes above 127 are always escaped.
bool plain_name_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

void append_vec3(std::string& out, const Vec3f& v) {
    out += '[';
    append_json_f32(out, v[0]);
    out += ',';
    append_json_f32(out, v[1]);
    out += ',';
    append_json_f32(out, v[2]);
    out += ']';
}

// The cache text is handed on in pieces of about this size, so writing a large mesh's file never
// holds its whole text (three times the mesh itself) in memory.
constexpr std::size_t kCacheTextPiece = 1u << 20;

// Text under construction, handed to `flush` whenever it passes a piece's size.
struct PieceWriter {
    std::string text;
    // A reference, so the callback must outlive the writer.
    const std::function<void(std::string_view)>& flush;
    void maybe_flush() {
        // Called between list elements, so a piece runs past the limit by at most the element just
        // added and its punctuation. A piece may end between an element and its comma; the pieces
        // form valid JSON only when joined in order.
        if (text.size() < kCacheTextPiece) return;
        flush(text);
        text.clear();
    }
};

void append_vec3_list(PieceWriter& out, const std::vector<Vec3f>& list) {
    out.text += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out.text += ',';
        append_vec3(out.text, list[i]);
        out.maybe_flush();
    }
    out.text += ']';
}

// Has no flush of its own: this text stays in the buffer until the writer's next flush.
void append_text_list(std::string& out, const std::vector<std::string>& list) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        append_json_string(out, list[i]);
    }
    out += ']';
}

// Reads a cache file event by event into the record. The record and each triangle are an object
// (unknown keys skipped, none missing or doubled) or an array of their values in field order.
class ArmorReader {
  public:
    // The deepest nesting is record, list, element: three frames. Skipped values get no frame.
    explicit ArmorReader(ShipArmor& out) : out_(out) { stack_.reserve(4); }

    // No field holds null or a boolean, so these are accepted just inside a value that is being
    // skipped.
    bool null() { return skip_.scalar(); }
    bool boolean(bool) { return skip_.scalar(); }
    bool number_integer(std::int64_t value) {
        if (skip_.scalar()) return true;
        // A negative value is passed as not whole: a coordinate or thickness takes it as a double,
        // while an index field refuses it and so never sees the wrapped unsigned value.
        return number(static_cast<double>(value), value >= 0, static_cast<std::uint64_t>(value));
    }
    bool number_unsigned(std::uint64_t value) {
        if (skip_.scalar()) return true;
        return number(static_cast<double>(value), true, value);
    }
    bool number_float(double value, const std::string&) {
        if (skip_.scalar()) return true;
        // A number written with a fraction or exponent is not whole, so 1.0 is accepted as a
        // coordinate but refused as a vertex index.
        return number(value, false, 0);
    }
    bool string(std::string& value) {
        if (skip_.scalar()) return true;
        if (stack_.empty()) return false;
        Frame& top = stack_.back();
        if (top.kind == Kind::TextList) {
            top.texts->push_back(std::move(value));
            return true;
        }
        if (top.kind != Kind::Record) return false;
        // Fields 0 and 1 are the record's two texts. Any other field, or no current key (-1),
        // makes a string an error that ends the read.
        const int field = top.field();
        if (field == 0)
            out_.index = std::move(value);
        else if (field == 1)
            out_.name = std::move(value);
        else
            return false;
        return top.filled();
    }
    bool binary(nlohmann::json::binary_t&) { return false; }
    bool start_object(std::size_t) {
        if (skip_.start()) return true;
        // The outermost value must be the record itself, and once it has closed no second one is
        // accepted.
        if (stack_.empty()) return !done_ && push(Kind::Record, true);
        if (stack_.back().kind != Kind::TriList) return false;
        // The triangle joins the list before its values arrive; number() then fills the last
        // element of the list.
        out_.tris.emplace_back();
        return push(Kind::Tri, true);
    }
    bool start_array(std::size_t) {
        if (skip_.start()) return true;
        if (stack_.empty()) return !done_ && push(Kind::Record, false);
        Frame& top = stack_.back();
        switch (top.kind) {
            case Kind::Record:
                // The numbers are places in kRecordKeys, and they serve the array form of the
                // record too. The two must change together: 2 is "positions" in both.
                switch (top.field()) {
                    case 2:
                        return push(Kind::VecList, false, &out_.positions);
                    case 3:
                        return push(Kind::VecList, false, &out_.normals);
                    case 4:
                        return push(Kind::TriList, false);
                    case 5:
                        return push(Kind::TextList, false, nullptr, &out_.zones);
                    case 6:
                        return push(Kind::TextList, false, nullptr, &out_.materials);
                    case 7:
                        return push(Kind::Vec, false, nullptr, nullptr, out_.bbox_min.data());
                    case 8:
                        return push(Kind::Vec, false, nullptr, nullptr, out_.bbox_max.data());
                    default:
                        return false;
                }
            case Kind::VecList:
                // The frame keeps a pointer into the new element. It stays valid because the list
                // can grow again only after this frame has been closed and popped.
                top.vecs->push_back({});
                return push(Kind::Vec, false, nullptr, nullptr, top.vecs->back().data());
            case Kind::TriList:
                out_.tris.emplace_back();
                return push(Kind::Tri, false);
            default:
                return false;
        }
    }
    bool key(std::string& name) {
        static constexpr std::string_view kRecordKeys[] = {"index",     "name",     "positions",
                                                           "normals",   "tris",     "zones",
                                                           "materials", "bbox_min", "bbox_max"};
        static constexpr std::string_view kTriKeys[] = {"a",    "b",        "c",
                                                        "zone", "material", "thickness"};
        if (skip_.inside()) return true;
        // A key arrives only inside an object, and each object that is not being skipped has
        // pushed a frame, so the stack is not empty here.
        Frame& top = stack_.back();
        const std::string_view* begin =
            top.kind == Kind::Record ? std::begin(kRecordKeys) : std::begin(kTriKeys);
        const std::string_view* end =
            top.kind == Kind::Record ? std::end(kRecordKeys) : std::end(kTriKeys);
        const auto found = std::find(begin, end, name);
        if (found == end) {
            // An unknown key is passed over with its whole value, however deeply nested, and sets
            // no bit in `seen`.
            top.key = -1;
            skip_.skip_next();
            return true;
        }
        top.key = static_cast<int>(found - begin);
        // False stops the parser, so a key whose value was already read ends the read: a second
        // "a" in a triangle finds bit 0 set.
        return (top.seen & (1u << top.key)) == 0;
    }
    bool end_object() { return end_container(); }
    bool end_array() { return end_container(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

  private:
    enum class Kind : std::uint8_t { Record, VecList, Vec, TriList, Tri, TextList };

    // One open container. `object` tells whether fields are found by key or by position; `vecs`,
    // `texts` and `vec` point to where the elements go, and those that a kind does not use stay
    // null.
    struct Frame {
        Kind kind;
        bool object;
        std::vector<Vec3f>* vecs;
        std::vector<std::string>* texts;
        float* vec;
        int key = -1;
        int position = 0;
        unsigned seen = 0;

        int field() const { return object ? key : position; }
        // The field's value is complete.
        bool filled() {
            // The key is at least 0 here, since values under an unknown key are skipped. Clearing
            // it afterwards means the next value needs a key of its own.
            if (object) {
                seen |= 1u << key;
                key = -1;
            } else {
                ++position;
            }
            return true;
        }
        bool complete() const {
            switch (kind) {
                case Kind::Record:
                    // One bit for each of the nine keys, or a count of nine values. A record
                    // without "bbox_max" ends with 0xFF instead of 0x1FF and is refused.
                    return object ? seen == 0x1FF : position == 9;
                case Kind::Tri:
                    return object ? seen == 0x3F : position == 6;
                case Kind::Vec:
                    return position == 3;
                default:
                    // Lists may have any length, including none.
                    return true;
            }
        }
    };

    bool push(Kind kind, bool object, std::vector<Vec3f>* vecs = nullptr,
              std::vector<std::string>* texts = nullptr, float* vec = nullptr) {
        stack_.push_back({kind, object, vecs, texts, vec});
        return true;
    }

    bool end_container() {
        if (skip_.end()) return true;
        if (stack_.empty() || !stack_.back().complete()) return false;
        stack_.pop_back();
        if (stack_.empty()) {
            done_ = true;
            return true;
        }
        Frame& top = stack_.back();
        // A closed element adds nothing to its list's frame, as lists do not count. In a record or
        // triangle the closed value completes a field: the end of "positions" sets bit 2.
        return top.kind == Kind::VecList || top.kind == Kind::TriList ? true : top.filled();
    }

    bool number(double value, bool whole, std::uint64_t whole_value) {
        if (stack_.empty()) return false;
        Frame& top = stack_.back();
        if (top.kind == Kind::Vec) {
            // A fourth number would be written past the end of the vector's three floats.
            if (top.position >= 3) return false;
            top.vec[top.position] = static_cast<float>(value);
            return top.filled();
        }
        if (top.kind != Kind::Tri) return false;
        Tri& tri = out_.tris.back();
        const int field = top.field();
        // Thickness is the one triangle field that may have a fraction; the five others are
        // indexes.
        if (field == 5) {
            tri.thickness = static_cast<float>(value);
            return top.filled();
        }
        if (!whole || field < 0 || field > 4) return false;
        if (field < 3) {
            // Refused instead of cut down: 4294967296 would become vertex 0 and pass the later
            // range check.
            if (whole_value > std::numeric_limits<std::uint32_t>::max()) return false;
            const auto v = static_cast<std::uint32_t>(whole_value);
            (field == 0 ? tri.a : field == 1 ? tri.b : tri.c) = v;
        } else {
            // Zone and material ids have 16 bits, so 65536 would likewise turn into 0.
            if (whole_value > std::numeric_limits<std::uint16_t>::max()) return false;
            (field == 3 ? tri.zone : tri.material) = static_cast<std::uint16_t>(whole_value);
        }
        return top.filled();
    }

    ShipArmor& out_;
    std::vector<Frame> stack_;
    SaxSkipper skip_;
    bool done_ = false;
};

// Every triangle names existing vertices, zones and materials, and every position has a normal.
bool within_lists(const ShipArmor& armor) {
    // Vertex data is looked up by one index in both lists, so their lengths must agree before the
    // triangles are checked against either.
    if (armor.normals.size() != armor.positions.size()) return false;
    const std::size_t vertices = armor.positions.size();
    // Indexes must be strictly below the list size: with 3 vertices, 0 to 2 are accepted. A record
    // without triangles passes.
    return std::all_of(armor.tris.begin(), armor.tris.end(), [&](const Tri& tri) {
        return tri.a < vertices && tri.b < vertices && tri.c < vertices &&
               tri.zone < armor.zones.size() && tri.material < armor.materials.size();
    });
}

// Writes the file in place; a failure only means the ship is extracted again next time.
void write_armor_cache(const ShipArmor& armor, const std::string& index) {
    const auto path = armor_cache_file(index);
    // The index gives no usable file name, so the ship is simply not cached.
    if (!path) return;
    std::error_code error;
    // Prunes only when a new file is about to be added, as rewriting an existing one does not
    // raise the count. Since this comes before the write, the folder can end up with one file more
    // than kArmorFilesKept.
    if (!fs::exists(*path, error)) prune_armor_cache(armor_cache_dir());
    // A file cut short by a failed write lacks its closing brace, so the reader refuses it and the
    // next load extracts the ship again.
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    write_armor_cache_json(armor, [&out](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
}

}  // namespace

std::optional<std::string> armor_cache_file_name(std::string_view index,
                                                 std::string_view build_key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    // The 6 covers "_" and ".json". Escapes can still make the name longer than this reservation.
    name.reserve(index.size() + build_key.size() + 6);
    for (const char c : index) {
        if (plain_name_byte(c)) {
            name += c;
        } else {
            // A plain char may be negative, and shifting it would then index outside kHex. "A/1"
            // becomes "A%2F1"; "%" is itself escaped, as "%25", so two different indexes never
            // escape to the same text.
            const auto byte = static_cast<unsigned char>(c);
            name += '%';
            name += kHex[byte >> 4];
            name += kHex[byte & 0xF];
        }
    }
    name += '_';
    // With the build key in the name, a file written under another key is not picked up.
    name += build_key;
    name += ".json";
    // The limit applies to the finished name, in which each escaped byte counts as three.
    if (name.size() > kMaxArmorCacheNameBytes) return std::nullopt;
    return name;
}

std::optional<fs::path> armor_cache_file(std::string_view index) {
    const auto name = armor_cache_file_name(index, game_build_key());
    if (!name) return std::nullopt;
    return armor_cache_dir() / *name;
}

std::uint16_t intern_name(NameTable& table, std::string_view name) {
    if (const auto found = table.ids.find(name); found != table.ids.end()) return found->second;
    // The id is the name's place in the list, taken before the name is added, so names[id] gives
    // the name back.
    const auto id = static_cast<std::uint16_t>(table.names.size());
    table.names.emplace_back(name);
    table.ids.emplace(std::string(name), id);
    return id;
}

std::optional<ShipArmor> build_ship_armor(const std::string& index, const std::string& name,
                                          std::vector<hullkit::ArmorMesh>&& meshes) {
    ShipArmor armor;
    armor.index = index;
    armor.name = name;
    // The tables are set up over the record's own lists; no later step copies the names back into
    // the record.
    NameTable zones{armor.zones};
    NameTable materials{armor.materials};
    constexpr float kMax = std::numeric_limits<float>::max();
    // The box starts inside out, so the first usable coordinate on each axis sets both of its
    // limits.
    Vec3f low{kMax, kMax, kMax};
    Vec3f high{-kMax, -kMax, -kMax};
    // Reserved at their final sizes: grown by doubling, the lists would hold up to twice the
    // mesh, and three times it while a list moves to its next size.
    std::size_t vertices = 0;
    std::size_t triangles = 0;
    for (const hullkit::ArmorMesh& mesh : meshes) {
        // The same limits as in the loops below: a position without a normal, or a triangle
        // without all three indexes, is left out.
        vertices += std::min(mesh.positions.size(), mesh.normals.size());
        triangles += std::min(mesh.triangles.size(), mesh.indices.size() / 3);
    }
    armor.positions.reserve(vertices);
    armor.normals.reserve(vertices);
    armor.tris.reserve(triangles);
    for (hullkit::ArmorMesh& joined : meshes) {
        const hullkit::ArmorMesh mesh = std::move(joined);  // freed at the end of this turn
        // Taken before this mesh adds its vertices. If the meshes before it gave 100, its index 5
        // becomes 105 in the joined list.
        const auto base = static_cast<std::uint32_t>(armor.positions.size());
        const std::size_t n = std::min(mesh.positions.size(), mesh.normals.size());
        for (std::size_t i = 0; i < n; ++i) {
            Vec3f p = mesh.positions[i];
            Vec3f q = mesh.normals[i];
            if (mesh.transform) {
                const auto& m = *mesh.transform;
                // The matrix is stored column by column, with the translation in elements 12 to
                // 14.
                p = {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                     m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                     m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
                // Normals are directions, so the translation is left out. Any scale in the matrix
                // changes their length, which is why they are normalised afterwards.
                q = {m[0] * q[0] + m[4] * q[1] + m[8] * q[2],
                     m[1] * q[0] + m[5] * q[1] + m[9] * q[2],
                     m[2] * q[0] + m[6] * q[1] + m[10] * q[2]};
            }
            const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
            // Written so that a length that is not a number also takes the upward normal.
            if (length > 0.000001f)
                q = {q[0] / length, q[1] / length, q[2] / length};
            else
                q = {0.0f, 1.0f, 0.0f};
            armor.positions.push_back(p);
            armor.normals.push_back(q);
            for (int k = 0; k < 3; ++k) {
                // A coordinate that is not a number leaves the box alone; the vertex is kept and
                // its other axes still count.
                if (std::isnan(p[k])) continue;
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
        }
        // The mesh's name places as the record's zone and material ids, each name interned
        // when a triangle first uses it, so the lists keep the order of first use.
        constexpr std::uint32_t kUnset = std::numeric_limits<std::uint32_t>::max();
        // Remembers the record's id for each name place, so each name is looked up by text at most
        // once per mesh and use. kUnset does not fit in 16 bits and so cannot be mistaken for an
        // id.
        std::vector<std::uint32_t> zone_ids(mesh.names.size(), kUnset);
        std::vector<std::uint32_t> material_ids(mesh.names.size(), kUnset);
        const auto id_of = [&mesh](std::vector<std::uint32_t>& ids, NameTable& table,
                                   std::uint16_t place) {
            // at() throws for a place beyond the mesh's names, where plain indexing would read
            // outside the list.
            std::uint32_t& id = ids.at(place);
            if (id == kUnset) id = intern_name(table, mesh.names[place]);
            return static_cast<std::uint16_t>(id);
        };
        // Stops when either list runs out. With 8 indexes, k = 1 needs index 5 and is taken; k = 2
        // needs index 8 and is not.
        for (std::size_t k = 0; k < mesh.triangles.size() && 3 * k + 2 < mesh.indices.size(); ++k) {
            const hullkit::ArmorTriangleInfo& info = mesh.triangles[k];
            armor.tris.push_back({mesh.indices[3 * k] + base, mesh.indices[3 * k + 1] + base,
                                  mesh.indices[3 * k + 2] + base, id_of(zone_ids, zones, info.zone),
                                  id_of(material_ids, materials, info.material), info.thickness});
        }
    }
    // Without a vertex the box would still be inside out, so there is no record to return.
    if (armor.positions.empty()) return std::nullopt;
    armor.bbox_min = low;
    armor.bbox_max = high;
    return armor;
}

void write_armor_cache_json(const ShipArmor& armor,
                            const std::function<void(std::string_view)>& flush) {
    PieceWriter out{std::string(), flush};
    // The extra 256 bytes leave room for the element that carries the text past a piece's size, so
    // the buffer need not grow for it.
    out.text.reserve(kCacheTextPiece + 256);
    out.text += "{\"index\":";
    append_json_string(out.text, armor.index);
    out.text += ",\"name\":";
    append_json_string(out.text, armor.name);
    out.text += ",\"positions\":";
    append_vec3_list(out, armor.positions);
    out.text += ",\"normals\":";
    append_vec3_list(out, armor.normals);
    out.text += ",\"tris\":[";
    for (std::size_t i = 0; i < armor.tris.size(); ++i) {
        const Tri& tri = armor.tris[i];
        if (i > 0) out.text += ',';
        out.text += "{\"a\":";
        out.text += std::to_string(tri.a);
        out.text += ",\"b\":";
        out.text += std::to_string(tri.b);
        out.text += ",\"c\":";
        out.text += std::to_string(tri.c);
        out.text += ",\"zone\":";
        out.text += std::to_string(tri.zone);
        out.text += ",\"material\":";
        out.text += std::to_string(tri.material);
        out.text += ",\"thickness\":";
        append_json_f32(out.text, tri.thickness);
        out.text += '}';
        // Flushes between whole triangles, for the same bounded buffer as the vector lists.
        out.maybe_flush();
    }
    out.text += "],\"zones\":";
    append_text_list(out.text, armor.zones);
    out.text += ",\"materials\":";
    append_text_list(out.text, armor.materials);
    out.text += ",\"bbox_min\":";
    append_vec3(out.text, armor.bbox_min);
    out.text += ",\"bbox_max\":";
    append_vec3(out.text, armor.bbox_max);
    out.text += '}';
    // Hands on whatever is left. For a record smaller than one piece this is the only call.
    flush(out.text);
}

std::string armor_cache_json(const ShipArmor& armor) {
    std::string text;
    // An estimate to avoid regrowth, not a limit: 1000 vertices and 2000 triangles reserve 64 +
    // 72000 + 144000 bytes.
    text.reserve(64 + armor.positions.size() * 2 * 36 + armor.tris.size() * 72);
    write_armor_cache_json(armor, [&text](std::string_view piece) { text += piece; });
    return text;
}

std::optional<ShipArmor> read_armor_cache_json(std::string_view text) {
    ShipArmor armor;
    ArmorReader reader(armor);
    // The index checks wait until the whole text is read, because the file lists zones and
    // materials after the triangles that refer to them. On failure the partly filled record is
    // dropped with this function.
    if (!sax_read(text, reader) || !within_lists(armor)) return std::nullopt;
    return armor;
}

void prune_armor_cache(const fs::path& folder) {
    struct Candidate {
        fs::file_time_type written;
        fs::path path;
    };
    std::vector<Candidate> candidates;
    for (const auto& entry : list_dir(folder)) {
        const std::string name = utf8_lossy(entry.path().filename().string());
        // JSON files whose names start with "ships_" share the suffix but are neither counted nor
        // removed.
        if (!name.ends_with(".json") || name.starts_with("ships_")) continue;
        std::error_code error;
        const auto written = entry.last_write_time(error);
        // A file whose time cannot be read has no place in the order, so it is left alone and not
        // counted.
        if (error) continue;
        candidates.push_back({written, entry.path()});
    }
    // Also keeps the unsigned subtraction below from wrapping round when there are fewer files
    // than the limit.
    if (candidates.size() <= kArmorFilesKept) return;
    // Oldest first, so the loop below removes from the front: with three files too many, the three
    // written longest ago go.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.written < b.written; });
    for (std::size_t i = 0; i < candidates.size() - kArmorFilesKept; ++i) {
        // A file that cannot be removed is passed over; it is a candidate again at the next
        // pruning.
        std::error_code ignored;
        fs::remove(candidates[i].path, ignored);
    }
}

void load_ship_armor(GameAssetsSlot& game_assets, SharedArmorState& shared,
                     const std::string& index) {
    // A file that is missing, fails the capped read or does not parse is not reported. Control
    // falls through to the extraction, which writes a new file under the same name.
    if (const auto path = armor_cache_file(index)) {
        const FileRead file = read_file_capped(*path, kMaxArmorCacheFileBytes);
        if (file.ok()) {
            if (auto cached = read_armor_cache_json(file.bytes)) {
                publish_armor(shared, index, std::make_shared<const ShipArmor>(std::move(*cached)));
                return;
            }
        }
    }
    // Must come before the export, which uses game_assets.assets. A returned text means the data
    // could not be opened, and it becomes this ship's failure.
    if (auto failure = open_game_data(game_assets, shared)) {
        publish_armor_failure(shared, index, std::move(*failure));
        return;
    }
    // Each step's input is dropped as soon as the next is built from it: the exported scene once
    // its armour meshes exist, the meshes once they are joined into one.
    auto meshes = [&]() -> std::optional<std::vector<hullkit::ArmorMesh>> {
        // `scene` lives inside this lambda, so what remains of it is freed before the meshes are
        // joined.
        auto scene = hullkit::export_ship(*game_assets.assets, index, hullkit::ExportOptions{});
        if (!scene) {
            publish_armor_failure(
                shared, index,
                ship_model_failure("load_ship", listed_ship_name(shared, index), scene.error()));
            return std::nullopt;
        }
        auto built = hullkit::build_interactive_armor(std::move(*scene));
        if (!built) {
            publish_armor_failure(
                shared, index,
                ship_model_failure("armor_meshes", listed_ship_name(shared, index), built.error()));
            return std::nullopt;
        }
        return std::move(*built);
    }();
    // The lambda has already published the failure, so nothing more is reported here.
    if (!meshes) return;
    std::optional<ShipArmor> armor =
        build_ship_armor(index, listed_ship_name(shared, index), std::move(*meshes));
    // build_ship_armor has moved each mesh out and freed it; this releases the list that held them
    // before the file is written.
    meshes.reset();
    if (!armor) {
        publish_armor_failure(shared, index, kNoArmorMeshText);
        return;
    }
    // Written before publishing because the next step moves the record into shared ownership and
    // leaves `armor` emptied. A failed write does not stop the ship from being shown.
    write_armor_cache(*armor, index);
    publish_armor(shared, index, std::make_shared<const ShipArmor>(std::move(*armor)));
    // The export's temporaries (several times the mesh) are freed by now: give them back.
    return_free_memory();
}

}  // namespace tidebell
