// Loads the parameter database of a game installation's newest build through hullkit alone,
// installs the build's English catalogue, and prints the number of parameters of each type
// and, per ship, its index, name, level, group, model, hull armour and translated name.
// Failures go to stderr.
//
//   game_params <game folder>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game_data/game_data.hpp"
#include "game_params/provider.hpp"

namespace {

// Turns one build's parameter database into a text summary on stdout. Control runs straight down
// main: the builds are listed, the game folder opened, the parameters loaded, and a catalogue
// added to the loaded provider if one can be read. One pass over the parameters then counts types
// and collects the ships, and a second pass prints those ships. Most failures end the run with
// exit code 1, but a missing catalogue only costs the translated names.
int fail(const std::string& text) {
    std::fprintf(stderr, "game_params: %s\n", text.c_str());
    return 1;
}

// "material 2: layer 0 19 mm, layer 1 25 mm; material 17: …", by material id.
std::string armour_text(const hullkit::ArmorMap& armour) {
    // Copying into an ordered map fixes the output order by material id, whatever order ArmorMap
    // iterates in.
    std::map<std::uint16_t, std::map<std::uint32_t, float>> sorted(armour.begin(), armour.end());
    std::string out;
    for (const auto& [material, layers] : sorted) {
        if (!out.empty()) out += "; ";
        out += "material " + std::to_string(material) + ":";
        // Reset for each material, so the comma goes only between layers of the same material.
        bool first = true;
        for (const auto& [layer, thickness] : layers) {
            char text[64];
            // The longest result is 34 characters (a ten-digit layer and a twelve-character %g
            // value), so 64 bytes leave room. %g drops trailing zeros: 19.0 prints as "19".
            std::snprintf(text, sizeof text, "%s layer %u %g mm", first ? "" : ",", layer,
                          static_cast<double>(thickness));
            out += text;
            first = false;
        }
    }
    // An empty map reads the same as a ship without armour data, for which main also prints
    // "none".
    return out.empty() ? "none" : out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: game_params <game folder>\n");
        return 2;
    }
    const std::filesystem::path game_dir = argv[1];
    auto builds = hullkit::find_builds(game_dir);
    if (!builds) return fail(hullkit::display(builds.error()));
    // Must come before builds->back() below, which is undefined on an empty list.
    if (builds->empty()) return fail("no builds in " + game_dir.string());
    auto root = hullkit::open_game_dir(game_dir);
    if (!root) return fail(root.error().full_text());

    auto loaded = hullkit::load_game_params(*root);
    if (!loaded) {
        std::string text = hullkit::display(loaded.error());
        // Follows the chain of causes until one has no source, adding a line for each.
        for (auto cause = hullkit::source(loaded.error()); cause; cause = hullkit::source(*cause))
            text += "\n  source: " + hullkit::display(*cause);
        return fail(text);
    }
    // Refers to the object that loaded owns, so translations set through loaded further down are
    // visible here too.
    const hullkit::GameParamsProvider& provider = **loaded;

    // open_game_dir was given only the folder, so this last entry has to be the build it opened,
    // or the number and catalogue would not belong to the parameters.
    const std::uint32_t build = builds->back();
    const auto catalogue_path = hullkit::translations_path(game_dir, build);
    if (auto catalogue = hullkit::read_mo_catalogue(catalogue_path)) {
        (*loaded)->set_translations(std::move(*catalogue));
    } else {
        std::fprintf(stderr, "game_params: no translations (%s: %s)\n", catalogue_path.c_str(),
                     catalogue.error().c_str());
    }

    std::map<std::string, std::size_t> per_type;
    std::vector<std::shared_ptr<const hullkit::Param>> ships;
    for (const auto& param : provider.params) {
        const auto type = std::visit(
            [](const auto& data) -> std::string {
                using T = std::decay_t<decltype(data)>;
                // T has const and the reference stripped; without that no comparison would match
                // and everything would count as "Unit".
                if constexpr (std::is_same_v<T, hullkit::Vehicle>) return "Ship";
                if constexpr (std::is_same_v<T, hullkit::Ability>) return "Ability";
                if constexpr (std::is_same_v<T, hullkit::AchievementData>) return "Achievement";
                if constexpr (std::is_same_v<T, hullkit::AircraftData>) return "Aircraft";
                if constexpr (std::is_same_v<T, hullkit::BuildingData>) return "Building";
                if constexpr (std::is_same_v<T, hullkit::CrewData>) return "Crew";
                if constexpr (std::is_same_v<T, hullkit::DropData>) return "Drop";
                if constexpr (std::is_same_v<T, hullkit::ExteriorData>) return "Exterior";
                if constexpr (std::is_same_v<T, hullkit::ModernizationData>) return "Modernization";
                if constexpr (std::is_same_v<T, hullkit::ProjectileData>) return "Projectile";
                // Catches every alternative not named above, so a new one is counted here until it
                // gets its own line.
                return "Unit";
            },
            param->data);
        ++per_type[type];
        // Only Vehicle yields "Ship", which is why std::get<Vehicle> below cannot throw. Change
        // the label in both places together.
        if (type == "Ship") ships.push_back(param);
    }

    std::printf("build %u: %zu parameters, %zu entity definitions\n", build, provider.params.size(),
                provider.entity_specs->size());
    for (const auto& [type, count] : per_type)
        std::printf("  %-14s %zu\n", type.c_str(), count);
    std::printf("ships:\n");
    for (const auto& ship : ships) {
        const auto& vehicle = std::get<hullkit::Vehicle>(ship->data);
        // Translation takes two steps, parameter id to name id to text; a miss at either prints
        // "(no translation)".
        const auto name_id = provider.name_ids.find(ship->id);
        const auto translated = name_id == provider.name_ids.end()
                                    ? std::nullopt
                                    : provider.lookup_translation(name_id->second);
        std::printf("  %s %s\n", ship->index.c_str(), ship->name.c_str());
        std::printf("    level %u, group %s, model %s\n", vehicle.level, vehicle.group.c_str(),
                    vehicle.model ? vehicle.model->c_str() : "(none)");
        // The temporary string from armour_text lives until the printf call ends, so its c_str()
        // stays valid.
        std::printf("    hull armour: %s\n",
                    vehicle.armor ? armour_text(*vehicle.armor).c_str() : "none");
        std::printf("    translated name: %s\n",
                    translated ? translated->c_str() : "(no translation)");
    }
    return 0;
}
