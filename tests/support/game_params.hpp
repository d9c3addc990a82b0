// Test kit for the parameter database: a plain description of pickle values (`Pv`) that
// becomes either a PickleTree (for the record readers' tables) or pickle bytes written opcode
// by opcode in protocol 0, 2 or 4; the GameParams.data form (zlib, reversed); the entity
// definition files as strings; a ".mo" catalogue writer; and the sample parameters of the
// synthetic installation. Needs only hullkit and zlib, so the fixture tool and the benchmark
// use it too.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game_params/pickle_value.hpp"

namespace hullkit::testing {

using Bytes = std::vector<std::uint8_t>;

// --- Value descriptions -----------------------------------------------------------------------

struct Pv {
    enum class Kind {
        None,
        Bool,
        Int,
        BigInt,  // `text` holds the decimal digits, with "-" in front when negative
        F64,
        Bytes,
        Text,
        List,
        Tuple,
        Set,
        FrozenSet,
        Dict,
        Object,
    };

    Pv() = default;
    Pv(bool value) : kind(Kind::Bool), integer(value ? 1 : 0) {}
    Pv(int value) : kind(Kind::Int), integer(value) {}
    Pv(std::int64_t value) : kind(Kind::Int), integer(value) {}
    Pv(double value) : kind(Kind::F64), number(value) {}
    Pv(const char* text) : kind(Kind::Text), text(text) {}
    Pv(std::string text) : kind(Kind::Text), text(std::move(text)) {}

    Kind kind = Kind::None;
    std::int64_t integer = 0;
    double number = 0;
    std::string text;  // text, bytes, big integer digits; the class name of an object
    std::string module;
    std::vector<Pv> items;
    std::vector<std::pair<Pv, Pv>> entries;
    std::shared_ptr<Pv> state;  // objects; none without
};

using PvEntries = std::initializer_list<std::pair<Pv, Pv>>;

Pv none();
Pv bytes(std::string content);
Pv big_int(std::string decimal);
Pv list(std::vector<Pv> items);
Pv tuple(std::vector<Pv> items);
Pv set(std::vector<Pv> items, bool frozen = false);
Pv dict(std::vector<std::pair<Pv, Pv>> entries);
// An instance of a class the reader does not know; `state` none for an object without state.
Pv object(std::string module, std::string name, Pv state);
// A dict with one more entry (replacing one of the same text key).
Pv with(Pv dict, const std::string& key, Pv value);
Pv without(Pv dict, const std::string& key);

// The whole value in one canonical text, nothing cut: None, True, 12, f:<the f64's bits in hex>,
// s'text', b<hex>, [..], (..), set{..}, frozenset{..}, {k:v,..} in the tree's key order,
// obj(module.class|state). The Python cross-check prints the same form.
std::string canonical(const PickleValue& value);

// The value as a tree node.
PickleValue build(PickleTree& tree, const Pv& value);
// A tree whose root is the value.
PickleTree tree_of(const Pv& value);

// --- Pickles ----------------------------------------------------------------------------------

enum class ObjectForm {
    Reconstructor,  // copy_reg._reconstructor(cls, object, None), then BUILD
    NewObj,         // cls.__new__(cls) by NEWOBJ, then BUILD
};

struct PickleOptions {
    int protocol = 2;              // 0, 2 or 4
    bool python2_strings = false;  // texts as STRING / BINSTRING / SHORT_BINSTRING
    bool memo = true;              // PUT / MEMOIZE after every container and text
    ObjectForm objects = ObjectForm::Reconstructor;
};

Bytes write_pickle(const Pv& value, const PickleOptions& options = {});

inline constexpr const char* kGameParamsFile = "content/GameParams.data";

// zlib (header and trailer), then every byte in reverse order: the form of GameParams.data.
Bytes game_params_file(const Bytes& pickle);

// --- Parameters -------------------------------------------------------------------------------

// A parameter dictionary entry: typeinfo, id, index and name, plus the type's own keys.
Pv param(const std::string& type, const std::string& nation, Pv species, std::int64_t id,
         const std::string& index, const std::string& name, PvEntries more = {});

// The test ship of the synthetic installation: "PXSD108_Tidebell", id 4181604048, level 8,
// group "start", hull "A_Hull" with model and armour, one main-battery mount.
inline constexpr const char* kTestShipIndex = "PXSD108";
inline constexpr const char* kTestShipName = "PXSD108_Tidebell";
inline constexpr std::uint64_t kTestShipId = 4181604048ULL;
inline constexpr const char* kTestShipModel = "content/gameplay/tidebell/ship/PXSD108.model";
inline constexpr const char* kTestShipTranslation = "Tidebell Test Sloop";
Pv test_ship();

// The parameter dictionary of the synthetic installation: one parameter of each record type,
// the test ship, a none entry and an entry whose id is a float (skipped when loaded).
Pv sample_game_params();

// --- The armoured test ship -------------------------------------------------------------------

// The test ship's identity with its model in a directory of its own, for the ship exporter: a
// hull upgrade whose artillery has `main_mounts` mounts HP_AGM_1… carrying `main_models` turret
// models in turn (each with its own armour, the first raising its barrels by 5°), and an AA gun
// on the first turret's hardpoint HP_AGA_1 (mount HP_AGM_1_HP_AGA_1); a hull armour map; and a
// permanent-camouflage list naming one exterior twice.
struct ArmoryShipSpec {
    int main_mounts = 4;
    int main_models = 1;
};

inline constexpr const char* kArmoryShipDir = "PXSD108_Tidebell";
inline constexpr const char* kArmoryShipModel =
    "content/gameplay/tidebell/ship/PXSD108_Tidebell/PXSD108_Tidebell.model";
inline constexpr const char* kArmoryAaModel = "content/gameplay/tidebell/turret/PXGA001.model";
// The path of main turret model k (from 1): ".../turret/PXGM00k.model".
std::string armory_turret_model(int k);
// Collision materials of the hull and turret armour and their thickness in millimetres.
inline constexpr std::uint16_t kTurretFront = 34;
inline constexpr std::uint16_t kTurretSide = 32;
inline constexpr std::uint16_t kTurretTop = 33;
inline constexpr float kTurretFrontMm = 330.0f;
inline constexpr float kCitadelBeltMm = 305.0f;
inline constexpr const char* kArmoryStripesName = "Tidebell Stripes";
inline constexpr const char* kArmoryDotsName = "Dots";

Pv armory_ship(const ArmoryShipSpec& spec = {});
// The sample parameters with the armoured ship in place of the test ship, and two general
// exteriors: "PCEC001_Dots" (camouflage dots) and "PCEC002_Stripes" (stripes again).
Pv armory_game_params(const ArmoryShipSpec& spec = {});
// The sample translations and the camouflages' display names.
std::map<std::string, std::string> armory_translations();

// --- The Armory's fleet ------------------------------------------------------------------------

// A dozen ships beside the armoured test ship, for the Armory's ship list: several nations,
// classes and tiers, each with a hull model (no files behind it), one in the excluded group
// "disabled" and one without a translation.
struct FleetShip {
    const char* param_name;
    const char* index;
    std::int64_t id;
    const char* nation;
    const char* species;
    int level;
    const char* group;
    const char* translation;  // null: the catalogue has no name for it
};

const std::vector<FleetShip>& armory_fleet();
// The parameters with the fleet added.
Pv with_armory_fleet(Pv params);
// The translations with the fleet's names added.
std::map<std::string, std::string> with_fleet_translations(
    std::map<std::string, std::string> messages);

// --- Entity definitions -----------------------------------------------------------------------

// alias.xml, entities.xml (one entity "Avatar"), its definition and its interface "Sentry".
std::string sample_alias_xml();
std::string sample_entities_xml();
std::string sample_avatar_def();
std::string sample_sentry_def();

// --- Catalogues -------------------------------------------------------------------------------

// A ".mo" catalogue of the messages (id → translation), ids sorted, in either byte order.
Bytes write_mo(const std::map<std::string, std::string>& messages, bool big_endian = false);

// The translations of the sample parameters ("IDS_" + index → name).
std::map<std::string, std::string> sample_translations();

}  // namespace hullkit::testing
