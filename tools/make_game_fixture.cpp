// Writes a small synthetic game installation for manual runs of the game-data tools:
// bin/12/idx/resources.idx, res_packages/vol_01.pkg and vol_02.pkg (stored and deflated
// files, the parameter database and the entity definitions among them, the asset database
// "content/assets.bin", the test ship's hull and turret geometries and "camouflages.xml"),
// bin/12/res/texts/en/LC_MESSAGES/global.mo and an empty replays folder. The parameters hold
// a dozen more ships for the Armory's ship list.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "support/game_files.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_game_fixture <dir>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    hullkit::testing::ShipInstallSpec spec;
    spec.fleet = true;  // the Armory lists a dozen ships beside the test ship
    const hullkit::testing::SyntheticBuild build = hullkit::testing::ship_build(12, spec);
    try {
        hullkit::testing::write_build(dir, build);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_game_fixture: %s\n", e.what());
        return 1;
    }
    std::printf("wrote build %u into %s\n", build.number, dir.c_str());
    for (const auto& file : build.files)
        std::printf("  /%s (%zu bytes)\n", file.path.c_str(), file.content.size());
    std::printf("  bin/%u/res/texts/en/LC_MESSAGES/global.mo\n", build.number);
    std::printf("the test ship: %s, %s, \"%s\"\n", hullkit::testing::kArmoryShipDir,
                hullkit::testing::kTestShipIndex, hullkit::testing::kTestShipTranslation);
    return 0;
}
