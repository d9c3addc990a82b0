// The patch self-test: after a game update, does the program still read what the game writes?
// It checks the replays folder, reads the newest replay, looks its ships up in the ship database
// and reports the schema-drift flag, then stores one JSON answer in the slot the help window reads.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "refdata/ship_db.hpp"

namespace tidebell {

// The slot the command state holds; the job replaces its value under the lock.
struct PatchSelftestSlot {
    std::mutex lock;
    nlohmann::json value = nlohmann::json::object();
};

struct PatchSelftestInput {
    std::optional<std::filesystem::path> folder;  // the configured replays folder
    ShipDb ships;
    std::optional<std::array<std::uint32_t, 4>> detected_version;
    bool schema_drift = false;
};

// The answer: "running" false, "done" true, the checks "folder", "replay", "ship_db",
// "schema_drift" (each {"state": "ok"|"warn"|"fail", "detail"}), "game_version",
// "game_version_full", "overall" (fail over warn over ok), "summary", "chip_label", "chip_state".
nlohmann::json run_patch_selftest(const PatchSelftestInput& input);

// The "patch-selftest" body: runs the test on the configured folder with the program's ship
// database, detected version and drift flag, and stores the answer in the slot.
void patch_selftest_job(PatchSelftestSlot& slot);

}  // namespace tidebell
