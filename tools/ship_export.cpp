// Exports one ship of a game installation through hullkit alone and prints what the exporter
// found: the match, the hull and turret models, the placements with their transforms, the
// camouflages, and per armour mesh its name, triangle count, thickness range and zones.
//
//   ship_export <game folder> <query>   query: model directory, parameter index or display name
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "export/ship.hpp"
#include "game_data/game_data.hpp"
#include "game_params/mo_catalogue.hpp"

namespace {

// Returns the exit code as well as printing, so main can report and leave in one statement. Code 1
// means a failed step, while 2 is kept for wrong usage.
int fail(const std::string& text) {
    std::fprintf(stderr, "ship_export: %s\n", text.c_str());
    return 1;
}

std::string matrix_text(const hullkit::Matrix4& m) {
    std::string text = "[";
    // Values are written in storage order with a bar before elements 4, 8 and 12, which gives four
    // groups of four.
    for (std::size_t i = 0; i < 16; ++i)
        text += (i == 0 ? "" : i % 4 == 0 ? " | " : " ") + std::to_string(m[i]);
    return text + "]";
}

void print_mesh(const hullkit::ArmorMesh& mesh) {
    // These zeros are printed only for a mesh without triangles, which shows as 0.0-0.0 mm.
    float low = 0;
    float high = 0;
    std::map<std::string, std::size_t> zones;
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        const auto& info = mesh.triangles[i];
        // The first triangle sets both bounds. Thicknesses of 25, 19 and 32 give 19.0-32.0,
        // whereas comparing against the initial zero would leave the low bound at 0.
        low = i == 0 ? info.thickness : std::min(low, info.thickness);
        high = i == 0 ? info.thickness : std::max(high, info.thickness);
        // A zone seen for the first time starts at zero. The map is sorted by name, so the printed
        // zone order does not depend on the order of the triangles.
        ++zones[std::string(mesh.zone(info))];
    }
    std::string zone_text;
    for (const auto& [zone, count] : zones)
        zone_text += " " + zone + "=" + std::to_string(count);
    std::printf("  %s: %zu triangles, %.1f-%.1f mm,%s%s\n", mesh.name.c_str(),
                mesh.triangles.size(), low, high, zone_text.c_str(),
                mesh.transform ? " (on its hardpoint)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ship_export <game folder> <query>\n");
        return 2;
    }
    const std::filesystem::path game_dir = argv[1];
    auto assets = hullkit::open_ship_assets(game_dir);
    if (!assets) return fail(hullkit::chain_text(assets.error()));
    // The display names come from the newest build's English catalogue, when it has one.
    if (auto builds = hullkit::find_builds(game_dir); builds && !builds->empty()) {
        // The names must be set before export_ship, because the query may be a display name. This
        // step is optional: with no build found or no readable catalogue, the export goes on
        // without these translations.
        auto catalogue =
            hullkit::read_mo_catalogue(hullkit::translations_path(game_dir, builds->back()));
        if (catalogue) assets->game_params->set_translations(std::move(*catalogue));
    }

    // The query is passed on as typed, and the matching is left to export_ship. Everything printed
    // below comes from the scene it returns.
    auto scene = hullkit::export_ship(*assets, argv[2], {});
    if (!scene) return fail(hullkit::chain_text(scene.error()));
    const auto& ship = scene->ship;
    std::printf("match: %s (index %s, name %s)\n", ship.model_dir.c_str(),
                ship.index.empty() ? "-" : ship.index.c_str(),
                ship.display_name ? ship.display_name->c_str() : "-");
    std::printf("hull models:\n");
    for (const auto& model : scene->hull_models)
        std::printf("  %s: %zu geometry bytes%s\n", model.name.c_str(), model.geometry.size(),
                    model.splash ? ", splash" : "");
    std::printf("turret models:\n");
    for (const auto& model : scene->turret_models)
        std::printf("  %s: %zu geometry bytes\n", model.name.c_str(), model.geometry.size());
    std::printf("placements:\n");
    for (const auto& placement : scene->placements) {
        // placement.turret is an index into scene->turret_models, so several placements can share
        // one model, and the list must keep its order for the names to fit.
        std::printf("  %s -> %s, species %u%s\n", placement.name.c_str(),
                    scene->turret_models[placement.turret].name.c_str(),
                    static_cast<unsigned>(placement.species),
                    placement.barrel_pitch ? ", barrels pitched" : "");
        std::printf("    hardpoint %s\n", matrix_text(placement.hardpoint_transform).c_str());
        std::printf("    transform %s\n", matrix_text(placement.transform).c_str());
    }
    std::printf("camouflages:\n");
    for (const auto& camouflage : scene->camouflages)
        std::printf("  %s: %zu textures%s\n", camouflage.name.c_str(), camouflage.textures.size(),
                    camouflage.tiled ? ", tiled" : "");

    // The armour is built from the finished scene after the other lists are printed. If it fails,
    // those lists are already on standard output and the exit code is still 1, so a caller should
    // check the code.
    auto meshes = hullkit::build_interactive_armor(*scene);
    if (!meshes) return fail(hullkit::chain_text(meshes.error()));
    std::printf("armour meshes:\n");
    for (const auto& mesh : *meshes)
        print_mesh(mesh);
    return 0;
}
