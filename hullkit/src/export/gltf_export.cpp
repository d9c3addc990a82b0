/*
 * Turns a block of armour triangles into a flat mesh whose triangles carry a material, a zone and
 * a thickness. build_armor_mesh drives the rest: an id becomes a name through the table, the name
 * becomes a zone through prefix and suffix tests, and both are interned in the mesh, so a triangle
 * holds two small numbers. The thickness comes from two optional maps, the mount's before the
 * ship's. The shared state is two process-wide records of what was already reported, each behind
 * its own lock, so an unknown id met in thousands of triangles gives one line.
 */
#include "export/gltf_export.hpp"

#include <array>
#include <mutex>
#include <string>
#include <unordered_set>

#include "diag/error_stream.hpp"

namespace hullkit {

namespace {

// The collision materials of the game's armour geometry, by id. Id 255 stands for "unknown".
constexpr std::array<std::string_view, 255> kMaterialNames = {
    // 0–9
    "common", "zero", "Dual_SSC_Bow_Side", "Dual_SSC_St_Side", "Dual_Cas_OCit_Belt",
    "Dual_OCit_St_Trans", "Dual_OCit_Bow_Trans", "Dual_Cit_Bow_Side", "Dual_Cit_Bow_Belt",
    "Dual_Cit_Bow_ArtSide",
    // 10–19
    "Dual_Cit_St_Side", "Dual_Cit_St_Belt", "Bottom", "Dual_Cit_St_ArtSide", "Dual_Cas_Bow_Belt",
    "Dual_Cas_St_Belt", "Dual_Cas_SSC_Belt", "Dual_SSC_Bow_ConstrSide", "Dual_SSC_St_ConstrSide",
    "Cas_Inclin",
    // 20–29
    "SSC_Inclin", "Dual_Cas_SSC_Inclin", "Dual_Cas_Bow_Inclin", "Dual_Cas_St_Inclin",
    "Dual_SSC_Bow_Inclin", "Dual_SSC_St_Inclin", "Dual_Cit_Bow_Bulge", "Dual_Cit_St_Bulge",
    "Dual_Cas_SS_Belt", "Dual_Cit_Cas_ArtDeck",
    // 30–39
    "Dual_Cit_Cas_ArtSide", "Dual_OCit_OCit_Side", "TurretSide", "TurretTop", "TurretFront",
    "TurretAft", "FunnelSide", "ArtBottom", "ArtSide", "ArtTop",
    // 40–49
    "AuTurretAft", "AuTurretBarbette", "AuTurretDown", "AuTurretFwd", "AuTurretSide", "AuTurretTop",
    "Bow_Belt", "Bow_Bottom", "Bow_ConstrSide", "Bow_Deck",
    // 50–59
    "Bow_Inclin", "Bow_Trans", "BridgeBottom", "BridgeSide", "BridgeTop", "Cas_AftTrans",
    "Cas_Belt", "Cas_Deck", "Cas_FwdTrans", "Cit_AftTrans",
    // 60–69
    "Cit_Barbette", "Cit_Belt", "Cit_Bottom", "Cit_Bulge", "Cit_Deck", "Cit_FwdTrans", "Cit_Inclin",
    "Cit_Side", "Dual_Cit_Cas_Bulge", "ConstrSide",
    // 70–79
    "Dual_Cit_Cas_Belt", "Bow_Fdck", "St_Fdck", "KdpBottom", "KdpSide", "KdpTop", "OCit_AftTrans",
    "OCit_Belt", "OCit_Deck", "OCit_FwdTrans",
    // 80–89
    "RudderAft", "RudderFwd", "RudderSide", "RudderTop", "SSC_AftTrans", "SSCasemate",
    "SSC_ConstrSide", "SSC_Deck", "SSC_FwdTrans", "SS_Side",
    // 90–99
    "SS_Top", "St_Belt", "St_Bottom", "St_ConstrSide", "St_Deck", "St_Inclin", "St_Trans",
    "TurretBarbette", "TurretBarbette2", "TurretDown",
    // 100–109
    "TurretFwd", "Bulge", "Trans", "Deck", "Belt", "Dual_Cit_SSC_Bulge", "Inclin", "SS_BridgeTop",
    "SS_BridgeSide", "SS_BridgeBottom",
    // 110–119
    "Cas_Bottom", "SideCit", "DeckCit", "TransCit", "InclinCit", "SideCas", "DeckCas", "TransCas",
    "InclinCas", "SideSSC",
    // 120–129
    "DeckSSC", "TransSSC", "InclinSSC", "SideBow", "DeckBow", "TransBow", "InclinBow", "SideStern",
    "DeckStern", "TransStern",
    // 130–139
    "InclinStern", "SideSS", "DeckSS", "TransSS", "Tur1GkBar", "Tur2GkBar", "Tur3GkBar",
    "Tur4GkBar", "Tur5GkBar", "Tur6GkBar",
    // 140–149
    "Tur7GkBar", "Tur8GkBar", "Tur9GkBar", "Tur10GkBar", "Tur11GkBar", "Tur12GkBar", "Tur13GkBar",
    "Tur14GkBar", "Tur15GkBar", "Tur16GkBar",
    // 150–159
    "Tur17GkBar", "Tur18GkBar", "Tur19GkBar", "Tur20GkBar", "Dual_Cas_Bow_Trans",
    "Dual_Cas_Bow_Deck", "Dual_Cas_St_Trans", "Dual_Cas_St_Deck", "Dual_Cas_SSC_Deck",
    "Dual_Cas_SSC_Trans",
    // 160–169
    "Dual_Cas_SS_Deck", "Dual_Cas_SS_Trans", "Dual_SSC_Bow_Trans", "Dual_SSC_Bow_Deck",
    "Dual_SSC_St_Trans", "Dual_SSC_St_Deck", "Dual_SSC_SS_Deck", "Dual_SSC_SS_Trans",
    "Dual_Bow_SS_Deck", "Dual_Bow_SS_Trans",
    // 170–179
    "Dual_St_SS_Deck", "Dual_St_SS_Trans", "Dual_Cit_Bow_Bottom", "Dual_Cit_St_Bottom",
    "Tur1GkDown", "Tur2GkDown", "Tur3GkDown", "Tur4GkDown", "Tur5GkDown", "Tur6GkDown",
    // 180–189
    "Tur7GkDown", "Tur8GkDown", "Tur9GkDown", "Tur10GkDown", "Tur11GkDown", "Tur12GkDown",
    "Tur13GkDown", "Tur14GkDown", "Tur15GkDown", "Tur16GkDown",
    // 190–199
    "Tur17GkDown", "Tur18GkDown", "Tur19GkDown", "Tur20GkDown", "Dual_Cit_Cit_Deck",
    "Dual_Cit_Cit_Inclin", "Dual_Cit_Cit_Trans", "Dual_Cit_Cit_Side", "Dual_Cas_Cas_Belt",
    "Dual_Cas_Cas_Deck",
    // 200–209
    "Dual_SSC_SSC_ConstrSide", "Dual_SSC_SSC_Deck", "Dual_Bow_Bow_Deck", "Dual_Bow_Bow_ConstrSide",
    "Dual_St_St_Deck", "Dual_St_St_ConstrSide", "Dual_SS_SS_Top", "Dual_SS_SS_Side",
    "Dual_Cit_Bow_ArtDeck", "Dual_Cit_St_ArtDeck",
    // 210–219
    "Dual_Cas_Bow_Side", "Dual_Cas_St_Side", "Dual_Cit_Cas_Side", "Dual_Cit_SSC_Side", "Tur1GkTop",
    "Tur2GkTop", "Tur3GkTop", "Tur4GkTop", "Tur5GkTop", "Tur6GkTop",
    // 220–229
    "Tur7GkTop", "Tur8GkTop", "Tur9GkTop", "Tur10GkTop", "Tur11GkTop", "Tur12GkTop", "Tur13GkTop",
    "Tur14GkTop", "Tur15GkTop", "Tur16GkTop",
    // 230–239
    "Tur17GkTop", "Tur18GkTop", "Tur19GkTop", "Tur20GkTop", "Cas_Hang", "Cas_Fdck", "SSC_Fdck",
    "SSC_Hang", "SS_SGBarbette", "SS_SGDown",
    // 240–249
    "SGBarbetteSS", "SGDownSS", "Dual_Cit_Cas_Deck", "Dual_Cit_Cas_Inclin", "Dual_Cit_Cas_Trans",
    "Dual_Cit_SSC_Deck", "Dual_Cit_SSC_Inclin", "Dual_Cit_SSC_Trans", "Dual_Cit_Bow_Trans",
    "Dual_Cit_Bow_Inclin",
    // 250–254
    "Dual_Cit_Bow_Deck", "Dual_Cit_St_Trans", "Dual_Cit_St_Inclin", "Dual_Cit_St_Deck",
    "Dual_Cit_SS_Deck"};

// The zone tests do not know this name either, so id 255 ends in zone "Other" and gives two lines
// on the error stream: one for the id and one for the name.
constexpr std::string_view kUnknownMaterial = "unknown";

// Whether id 255 was reported, behind its own lock.
struct UnknownIdReport {
    // Held while the flag is tested and set and the line is written, so two threads that meet the
    // id together give one line.
    std::mutex lock;
    bool reported = false;
};

// The static is built on first use, which the language makes thread-safe, so callers need no
// set-up order.
UnknownIdReport& unknown_id_report() {
    static UnknownIdReport report;
    return report;
}

// The unrecognised names reported so far, of both kinds, behind their own lock.
struct NameReports {
    std::mutex lock;
    std::unordered_set<std::string> names;
};

NameReports& name_reports() {
    static NameReports reports;
    return reports;
}

// The key is the name alone. A name with "Dual_" in front gets here through dual_zone and other
// names do not, so the two kinds cannot hide each other.
void report_unrecognised(std::string_view name, bool dual) {
    NameReports& reports = name_reports();
    std::lock_guard guard(reports.lock);
    // emplace tells whether the name was new; a repeat returns before a line is written. The lock
    // is still held during the write below.
    if (!reports.names.emplace(name).second) return;
    write_error_line(std::string("BUG: unrecognized ") + (dual ? "Dual_ " : "") +
                     "collision material '" + std::string(name) +
                     "' — zone_from_material_name needs updating");
}

bool starts_with_any(std::string_view name, std::initializer_list<std::string_view> prefixes) {
    for (const auto prefix : prefixes)
        if (name.starts_with(prefix)) return true;
    return false;
}

// A plate on the border of two zones belongs to the zone its text after "Dual_" starts with.
std::string_view dual_zone(std::string_view name) {
    // Skips the five characters of "Dual_". The caller must have checked the prefix, because
    // substr throws when the name is shorter than that.
    const std::string_view rest = name.substr(5);
    // The first zone named decides: "Dual_OCit_Bow_Trans" leaves "OCit_Bow_Trans", a citadel plate
    // although the bow is named too.
    if (starts_with_any(rest, {"Cit", "OCit"})) return "Citadel";
    if (rest.starts_with("Cas")) return "Casemate";
    if (rest.starts_with("SSC")) return "Superstructure";
    if (rest.starts_with("Bow")) return "Bow";
    if (rest.starts_with("St_")) return "Stern";
    if (rest.starts_with("SS_")) return "Superstructure";
    report_unrecognised(name, true);
    return "Other";
}

// The thickness at (material, layer) in the map, when it holds both.
std::optional<float> plate(const ArmorMap* map, std::uint8_t material, std::uint8_t layer) {
    if (map == nullptr) return std::nullopt;
    const auto layers = map->find(material);
    if (layers == map->end()) return std::nullopt;
    // The layer is looked up within the material, so a known material with another layer still
    // gives nothing and leaves room for the caller's fallback.
    const auto thickness = layers->second.find(layer);
    if (thickness == layers->second.end()) return std::nullopt;
    return thickness->second;
}

}  // namespace

std::string_view collision_material_name(std::uint8_t id) {
    // The table has 255 entries, so a byte can miss it with the value 255 alone. The view points
    // at a string literal and stays valid for the whole run.
    if (id < kMaterialNames.size()) return kMaterialNames[id];
    UnknownIdReport& report = unknown_id_report();
    std::lock_guard guard(report.lock);
    if (!report.reported) {
        report.reported = true;
        write_error_line("BUG: collision material ID " + std::to_string(id) +
                         " is beyond the known table (max " +
                         std::to_string(kMaterialNames.size() - 1) +
                         "). The game's material table has likely been updated.");
    }
    return kUnknownMaterial;
}

std::string_view zone_from_material_name(std::string_view name) {
    // Taken before the suffix tests, so a border plate goes by the first zone in its name and not
    // by its ending.
    if (name.starts_with("Dual_")) return dual_zone(name);
    // Suffixes first: "SideCit" is a citadel plate, "SGBarbetteSS" steering gear.
    if (name.ends_with("Cit")) return "Citadel";
    if (name.ends_with("Cas")) return "Casemate";
    if (name.ends_with("SSC")) return "Superstructure";
    if (name.ends_with("Bow")) return "Bow";
    if (name.ends_with("Stern")) return "Stern";
    // "SGDownSS" ends in "SS" and starts with "SG", so it is steering gear; "SideSS" is
    // superstructure.
    if (name.ends_with("SS")) return name.starts_with("SG") ? "SteeringGear" : "Superstructure";
    if (name.starts_with("Bow")) return "Bow";
    if (name.starts_with("St_")) return "Stern";
    if (starts_with_any(name, {"Cit", "OCit"})) return "Citadel";
    if (name.starts_with("Cas")) return "Casemate";
    // "SSCasemate" lands here through its "SSC" start; the "Cas" test above looks at the start of
    // the name and passes it by.
    if (starts_with_any(name, {"SSC", "SS_"})) return "Superstructure";
    if (starts_with_any(name, {"Tur", "AuTurret", "Art"})) return "Turret";
    if (starts_with_any(name, {"Rudder", "SG"})) return "SteeringGear";
    if (name.starts_with("Bulge")) return "TorpedoProtection";
    if (starts_with_any(name, {"Bridge", "Funnel"})) return "Superstructure";
    if (name.starts_with("Kdp")) return "Hull";
    // These are compared whole: "Deck" is hull, while "Cit_Deck" and "DeckCit" were already taken
    // by the tests above.
    for (const std::string_view hull :
         {"Top", "Deck", "Hull", "Side", "Belt", "Trans", "Bottom", "Inclin", "ConstrSide"})
        if (name == hull) return "Hull";
    if (name == "zero" || name == "common") return "Default";
    report_unrecognised(name, false);
    return "Other";
}

// Searches the list from the front and appends on a miss. Names are not moved or removed here, so
// the numbers stored in earlier triangles stay right. Material and zone names share the list;
// build_armor_mesh adds at most two for each of 256 ids, far below the 16-bit limit.
std::uint16_t intern_armor_name(ArmorMesh& mesh, std::string_view name) {
    for (std::size_t i = 0; i < mesh.names.size(); ++i)
        if (mesh.names[i] == name) return static_cast<std::uint16_t>(i);
    mesh.names.emplace_back(name);
    return static_cast<std::uint16_t>(mesh.names.size() - 1);
}

ArmorMesh build_armor_mesh(const ArmorBlock& block, const ArmorMap* ship_armor,
                           const ArmorMap* mount_armor) {
    ArmorMesh mesh;
    const std::size_t count = block.triangles.size();
    mesh.positions.reserve(3 * count);
    mesh.normals.reserve(3 * count);
    mesh.indices.reserve(3 * count);
    mesh.triangles.reserve(count);
    // A material id's names are looked up and interned on its first triangle only.
    struct Names {
        bool known = false;
        std::uint16_t material = 0;
        std::uint16_t zone = 0;
    };
    std::array<Names, 256> by_id{};
    for (std::size_t t = 0; t < count; ++t) {
        const ArmorTriangle& triangle = block.triangles[t];
        Names& names = by_id[triangle.material_id];
        if (!names.known) {
            const std::string_view material = collision_material_name(triangle.material_id);
            // Braced initialisers run from left to right, so the material name gets its place
            // before the zone: when the first id is named "SideCit", "SideCit" is 0 and "Citadel"
            // is 1.
            names = {true, intern_armor_name(mesh, material),
                     intern_armor_name(mesh, zone_from_material_name(material))};
        }
        auto thickness = plate(mount_armor, triangle.material_id, triangle.layer);
        // The fallback works plate by plate: a mount map that lacks this material and layer does
        // not hide the ship's value for it.
        if (!thickness) thickness = plate(ship_armor, triangle.material_id, triangle.layer);
        for (std::size_t v = 0; v < 3; ++v) {
            const Vec3& p = triangle.positions[v];
            const Vec3& n = triangle.normals[v];
            // Positions and normals are mirrored together, so a normal stays on the same side of
            // its plate; {1, 2, 3} becomes {1, 2, -3}.
            mesh.positions.push_back({p[0], p[1], -p[2]});
            mesh.normals.push_back({n[0], n[1], -n[2]});
            // Vertices are not shared between triangles: triangle 2 has the indices 6, 7 and 8,
            // and its info sits at place 2 of `triangles`.
            mesh.indices.push_back(static_cast<std::uint32_t>(3 * t + v));
        }
        mesh.triangles.push_back({names.material, names.zone, thickness.value_or(0.0f)});
    }
    mesh.name = block.name;
    return mesh;
}

void reset_material_reports_for_testing() {
    {
        // The inner block lets go of the first lock before the second is taken, so the two are not
        // held together.
        UnknownIdReport& report = unknown_id_report();
        std::lock_guard guard(report.lock);
        report.reported = false;
    }
    NameReports& reports = name_reports();
    std::lock_guard guard(reports.lock);
    reports.names.clear();
}

}  // namespace hullkit
