// Synthetic game files for the game-data tests and tools: resource index files in both format
// versions written from plain lists (with knobs that damage them the ways real files break),
// package volumes with stored and raw-deflated entries, and a game installation with
// "bin/<build>/idx", "res_packages" and "replays". Needs only hullkit and zlib, so the fixture
// tool can use it too.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/fs_ops.hpp"
#include "data/idx.hpp"
#include "data/parser_utils.hpp"
#include "models/geometry.hpp"
#include "support/game_params.hpp"

namespace hullkit::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes to_bytes(std::string_view text);
std::string as_string(const Bytes& bytes);
void put_u32(Bytes& out, std::uint64_t at, std::uint32_t value);
void put_u64(Bytes& out, std::uint64_t at, std::uint64_t value);
ByteSpan span_of(const Bytes& bytes);
// Upper-case hexadecimal without leading zeros, as the readers write offsets in their texts.
std::string upper_hex(std::uint64_t value);
// "data extends beyond file at 0x" and the offset: the readers' out-of-bounds text.
std::string out_of_bounds_text(std::uint64_t offset);
// `count` records of `size` bytes, each filled with its number counted from 1.
Bytes numbered_records(std::size_t count, std::size_t size);

// --- Index files ------------------------------------------------------------------------------

// An index file and where its parts lie: the resource table and the resources' names, the
// file table, the volume table and the volumes' names, each name followed by a zero byte.
struct IdxImage {
    Bytes bytes;
    std::uint32_t version = kIdxVersion2;
    std::uint64_t resource_table = 0;
    std::uint64_t file_table = 0;
    std::uint64_t volume_table = 0;
    std::vector<std::uint64_t> resource_names;  // where each resource's name starts
    std::vector<std::uint64_t> volume_names;

    std::uint64_t resource_record(std::size_t i) const;
    std::uint64_t file_record(std::size_t i) const;
    std::uint64_t volume_record(std::size_t i) const;
};

IdxImage write_idx_v2(const IdxFile& idx);
IdxImage write_idx_v1(const IdxFile& idx);
IdxImage write_idx(const IdxFile& idx, std::uint32_t version);

// Knobs that damage a written index file.
// Ends the file `keep` bytes into record `i` of the file table.
void cut_file_record(IdxImage& image, std::size_t i, std::uint64_t keep);
// Ends the file `keep` bytes into record `i` of the volume table.
void cut_volume_record(IdxImage& image, std::size_t i, std::uint64_t keep);
// Puts a byte that is never valid UTF-8 at the start of resource `i`'s name.
void break_resource_name(IdxImage& image, std::size_t i);
// Appends `name` without a zero byte at the end of the file and points resource `i` at it
// (in version 1 also setting its name_len to `name_len`).
void end_file_with_resource_name(IdxImage& image, std::size_t i, std::string_view name,
                                 std::uint32_t name_len = 0);
// Points resource `to`'s name at resource `from`'s (in version 1 with its name_len too): records
// that share one name.
void share_resource_name(IdxImage& image, std::size_t from, std::size_t to);
// Makes resource `i`'s name start one byte past the end of the file.
void point_resource_name_past_end(IdxImage& image, std::size_t i);

// --- Package volumes --------------------------------------------------------------------------

enum class Packing {
    Stored,
    Deflated,
    DeflateCutShort,  // the stream loses its second half, end marker included
    Garbage,          // bytes that are not deflate, marked as compressed
};

struct GameFile {
    std::string path;  // relative, "/"-separated: "content/GameParams.data"
    std::string content;
    Packing packing = Packing::Deflated;
    std::string volume = "vol_01.pkg";
    // What the record claims as the unpacked size; the content's size by default.
    std::optional<std::uint32_t> unpacked_size;
    // The record claims this many bytes more than were written to the volume.
    std::uint32_t extra_size = 0;
};

// Raw deflate (no header) of the text.
Bytes raw_deflate(std::string_view content);

struct GamePackages {
    IdxFile idx;
    std::map<std::string, Bytes> volumes;
};

// The index and volumes for the files: every folder and file a resource, ids counted up from
// `first_id`, volume ids from `first_volume_id`, entries laid out in the order given.
GamePackages pack_game_files(const std::vector<GameFile>& files, std::uint64_t first_id = 1,
                             std::uint64_t first_volume_id = 1);

// --- Installations ----------------------------------------------------------------------------

struct SyntheticBuild {
    std::uint32_t number = 12;
    std::vector<GameFile> files;
    std::uint32_t idx_version = kIdxVersion2;
    std::string idx_name = "resources.idx";
    // The build's "res/texts/en/LC_MESSAGES/global.mo"; none when empty.
    Bytes global_mo;
};

// Writes bin/<number>/idx/<idx_name>, the volumes into res_packages, the catalogue when there
// is one, and an empty replays folder below the game folder.
void write_build(const std::filesystem::path& game_dir, const SyntheticBuild& build);

// Writes bytes to a file, creating its folders.
void write_bytes(const std::filesystem::path& path, const Bytes& bytes);
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

// A small set of game files: stored and deflated, in folders and at the top, with the
// parameter database (GameParams.data of the sample parameters) and the entity definitions
// (alias.xml, entities.xml with one entity and one interface) that loading it needs.
std::vector<GameFile> sample_game_files();

// Build `number` with the sample files and the English catalogue of the sample parameters.
SyntheticBuild sample_build(std::uint32_t number = 12);

// --- Asset database ---------------------------------------------------------------------------

struct AssetsPathEntrySpec {
    std::uint64_t self_id = 0;
    std::uint64_t parent_id = 0;
    std::string name;  // written byte for byte, its length as the name length
};

struct AssetsBlobSpec {
    Bytes records;  // the records after the 16-byte blob header
    // The record count written at the blob's start; records.size() / the type's record size
    // by default. A blob with no records and no count is written empty (size 0).
    std::optional<std::uint64_t> record_count;
    std::uint32_t first_word = 0x11;
    std::uint32_t second_word = 0x22;
};

// What an asset database holds: strings by id, r2p values by resource id, path entries and
// blobs (ten empty ones unless given), each table laid out in the order given.
struct AssetsBinSpec {
    std::vector<std::pair<std::uint32_t, std::string>> strings;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> r2p;
    std::vector<AssetsPathEntrySpec> entries;
    std::vector<AssetsBlobSpec> blobs = std::vector<AssetsBlobSpec>(10);
    // Slots of the two tables; twice the number of keys plus one when 0.
    std::uint32_t string_capacity = 0;
    std::uint32_t r2p_capacity = 0;
};

// A written asset database and where its parts lie (absolute offsets), so that tests can cut,
// move or overflow any count or offset with put_u32 / put_u64.
struct AssetsBinImage {
    Bytes bytes;
    std::uint64_t string_keys = 0;
    std::uint64_t string_values = 0;
    std::uint64_t string_data = 0;
    std::uint64_t r2p_keys = 0;
    std::uint64_t r2p_values = 0;
    std::uint64_t path_table = 0;
    std::uint64_t blob_table = 0;
    std::vector<std::uint64_t> names;        // where each entry's name starts
    std::vector<std::uint64_t> blob_starts;  // where each blob starts

    std::uint64_t path_record(std::size_t i) const { return path_table + 32 * i; }
    std::uint64_t blob_record(std::size_t i) const { return blob_table + 24 * i; }
};

// The r2p value of record `index` in blob `blob`.
std::uint32_t r2p_value(std::uint32_t blob, std::uint32_t index);

AssetsBinImage write_assets_bin(const AssetsBinSpec& spec);
// Points path entry `to`'s name (offset and length) at entry `from`'s: entries that share a name.
void share_entry_name(AssetsBinImage& image, std::size_t from, std::size_t to);

// --- Geometry files ---------------------------------------------------------------------------

struct GeometryBufferSpec {
    std::string name;  // vertex buffers and model chunks only
    Bytes data;
    std::uint16_t element_size = 12;  // the vertex stride or index size
    bool first_flag = false;
    bool second_flag = true;
};

struct ArmorVertexSpec {
    float x = 0;
    float y = 0;
    float z = 0;
    std::uint8_t nx = 0;
    std::uint8_t ny = 0;
    std::uint8_t nz = 0;
};

struct ArmorNodeSpec {
    std::uint8_t material_id = 0;
    std::uint8_t layer = 0;
    std::vector<ArmorVertexSpec> vertices;
    // The vertex count written in the header; the number of vertices by default.
    std::optional<std::uint32_t> claimed_count;
};

// One armour block per file: its body starts right after its record, so it comes last.
struct GeometryArmorSpec {
    std::string name = "armor";
    std::vector<ArmorNodeSpec> nodes;
};

struct GeometrySpec {
    std::vector<MappingEntry> first_mapping;
    std::vector<MappingEntry> second_mapping;
    std::vector<GeometryBufferSpec> vertex_buffers;
    std::vector<GeometryBufferSpec> index_buffers;
    std::vector<GeometryBufferSpec> models;
    std::optional<GeometryArmorSpec> armor;
};

// A written geometry file and where its tables and records lie (absolute offsets).
struct GeometryImage {
    Bytes bytes;
    std::uint64_t vertex_table = 0;
    std::uint64_t index_table = 0;
    std::uint64_t model_table = 0;
    std::uint64_t armor_table = 0;
    std::uint64_t armor_body = 0;  // first byte after the armour record
};

// "ENCD", the element count, then the payload.
Bytes encoded_buffer(std::uint32_t element_count, const Bytes& payload);
GeometryImage write_geometry(const GeometrySpec& spec);

// --- Visual and model records ---------------------------------------------------------------

struct VisualSpec {
    // One name slot per node: slot i names node slot_nodes[i] by string id name_ids[i].
    std::vector<std::uint32_t> name_ids;
    std::vector<std::uint16_t> slot_nodes;
    std::vector<std::array<float, 16>> matrices;
    std::vector<std::uint16_t> parents;
    std::uint64_t geometry_id = 0;
    std::array<float, 6> bounds{};
    std::vector<std::vector<std::uint32_t>> render_set_bones;  // one list per render set
    std::vector<std::vector<std::uint32_t>> lod_values;        // one list per level of detail
};

// The 112-byte record followed by its lists; offsets are from the record's start.
Bytes write_visual(const VisualSpec& spec);

struct ModelPartSpec {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::int32_t count = 0;  // below 1: no lists are written
    std::vector<std::uint32_t> words;
    std::vector<std::uint64_t> values;
};

struct ModelSpec {
    std::uint64_t visual_id = 0;
    std::vector<std::uint64_t> ids;
    std::vector<ModelSpec> nested;
    std::vector<ModelPartSpec> parts;
};

// The 40-byte record at the start, then its tables; nested records lie in one table, each
// followed later by its own tables.
Bytes write_model(const ModelSpec& spec);

// Several records in one blob: the records one after another, then each record's lists, the
// record's offsets moved to match (the lists' own offsets stay relative to their items).
Bytes visual_blob(const std::vector<VisualSpec>& visuals);
Bytes model_blob(const std::vector<ModelSpec>& models);

// A node matrix: a translation, optionally after a rotation by `degrees` about the y axis.
std::array<float, 16> node_matrix(float x, float y, float z, float degrees = 0);

// --- A procedural hull --------------------------------------------------------------------------

// Armour nodes of a ship's hull with `triangles` triangles in all, dealt in turn to the citadel
// belt (61), citadel deck (64), barbettes (60), bow belt (46), stern belt (91), casemate (56)
// and superstructure (89), each zone one node at layer 0 laid out where that part of a ship
// lies.
std::vector<ArmorNodeSpec> procedural_hull(std::size_t triangles);

// --- The synthetic ship -------------------------------------------------------------------------

// The armoured test ship's files: the asset database with the ship's two hull visuals (B written
// before A; A has the hardpoints HP_AGM_1… under a root node), the main turret models
// (model → visual with Rotate_Y_BlendBone, Rotate_X, a barrel and the hardpoint HP_AGA_1 →
// geometry) and the AA gun; the hull and turret geometries (hull A with a ".splash" beside it);
// "camouflages.xml"; and the parameters of armory_game_params.
struct ShipInstallSpec {
    ArmoryShipSpec ship;
    std::size_t hull_triangles = 3000;  // about two thirds in hull A, the rest in hull B
    std::size_t turret_triangles = 120;
    // Path entries added to the database in folders of their own, a quarter of them ".visual".
    std::size_t filler_entries = 0;
    bool camouflages = true;
    Packing packing = Packing::Deflated;  // of the geometry files and the asset database
    // The Armory's fleet beside the test ship, with its names in the catalogue.
    bool fleet = false;
};

inline constexpr const char* kArmoryShipFolder = "content/gameplay/tidebell/ship/PXSD108_Tidebell";
// String ids of the skeleton nodes; hardpoint HP_AGM_i has id kHardpointNameId + i.
inline constexpr std::uint32_t kRootNameId = 1;
inline constexpr std::uint32_t kRotateYNameId = 2;
inline constexpr std::uint32_t kRotateXNameId = 3;
inline constexpr std::uint32_t kBarrelNameId = 4;
inline constexpr std::uint32_t kAaHardpointNameId = 5;
inline constexpr std::uint32_t kHardpointNameId = 10;

std::string sample_camouflages_xml();
// The ship's asset database, for tests that change it before writing it.
AssetsBinSpec ship_assets_spec(const ShipInstallSpec& spec = {});
std::vector<GameFile> ship_game_files(const ShipInstallSpec& spec = {});
// The sample build with the ship's files and the parameters and catalogue of the armoured ship.
SyntheticBuild ship_build(std::uint32_t number = 12, const ShipInstallSpec& spec = {});

// --- The exporter's error stream ---------------------------------------------------------------

// Collects the "Warning: " and "BUG: " lines of the ship exporter while it lives.
class CapturedErrorStream {
  public:
    CapturedErrorStream();
    ~CapturedErrorStream();
    CapturedErrorStream(const CapturedErrorStream&) = delete;
    CapturedErrorStream& operator=(const CapturedErrorStream&) = delete;

    std::vector<std::string> lines() const;

  private:
    std::ostringstream out_;
    std::ostream* previous_;
};

// --- A stand-in file-system layer -------------------------------------------------------------

// A read-only layer over files held in memory, keyed "/a/b.txt"; every folder above a file is a
// directory, the root ("" or "/") included. It stands in for layers a test does not build.
class StubLayer final : public FsOps {
  public:
    StubLayer(std::string name, std::map<std::string, std::string> files);

    std::string debug_text() const override;
    Result<std::vector<std::string>, FsError> read_dir(const std::string& path) const override;
    Result<MemoryStream, FsError> open_file(const std::string& path) const override;
    Result<VfsMetadata, FsError> metadata(const std::string& path) const override;
    Result<bool, FsError> exists(const std::string& path) const override;

  private:
    std::string name_;
    std::map<std::string, std::string> files_;
    std::map<std::string, std::vector<std::string>> directories_;
};

}  // namespace hullkit::testing
