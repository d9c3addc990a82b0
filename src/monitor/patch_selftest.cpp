/*
 * Runs four checks (folder, newest replay, ship database, schema drift) and folds them into one
 * JSON answer with an overall state and a summary line. The replay decoded for the second check is
 * kept, because the ship check counts unknown ships in its rows. run_patch_selftest works from its
 * input and the disk; patch_selftest_job gathers that input from the program's shared state and
 * publishes the answer in the slot, taking the slot's lock only to mark the run and to store the
 * result.
 */
#include "monitor/patch_selftest.hpp"

#include <fmt/format.h>

#include <vector>

#include "core/json_members.hpp"
#include "monitor/arena_info.hpp"
#include "monitor/battle_monitor.hpp"
#include "monitor/replay_reports.hpp"
#include "settings/settings.hpp"

namespace tidebell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json check(std::string_view state, std::string detail) {
    return json{{"state", state}, {"detail", std::move(detail)}};
}

// The newest replay of the folder by modification time (ties by name).
std::optional<std::string> newest_replay(const fs::path& folder) {
    std::optional<std::string> newest;
    fs::file_time_type newest_time;
    std::error_code error;
    // The error-code overloads do not throw: a folder that can't be listed ends the loop and gives
    // no newest replay.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code entry_error;
        if (!is_plain_replay_name(name) || !it->is_regular_file(entry_error)) continue;
        const fs::file_time_type time = it->last_write_time(entry_error);
        if (entry_error) continue;
        // The name decides between equal times, so the choice does not depend on the directory's
        // listing order.
        if (!newest || time > newest_time || (time == newest_time && name < *newest)) {
            newest = name;
            newest_time = time;
        }
    }
    return newest;
}

}  // namespace

json run_patch_selftest(const PatchSelftestInput& input) {
    json answer{{"running", false}, {"done", true}};
    std::optional<GameVersion> version = input.detected_version;

    std::optional<std::string> newest;
    json report;
    if (!input.folder) {
        answer["folder"] = check("fail", "No replays folder configured");
        answer["replay"] = check("warn", "No replays yet");
    } else {
        answer["folder"] = check("ok", input.folder->string());
        newest = newest_replay(*input.folder);
        if (!newest) {
            answer["replay"] = check("warn", "No replays yet");
        } else {
            const fs::path path = *input.folder / *newest;
            // No current version is passed, so reading this file can't raise the schema-drift flag
            // that the same test reports.
            report = read_replay_battle_file(path, {input.ships, std::nullopt});
            if (report.contains("error")) {
                answer["replay"] = check("fail", text_member(report, "error"));
            } else if (!bool_member(report, "has_results")) {
                answer["replay"] = check("warn", "No post-battle results in " + *newest);
            } else {
                answer["replay"] = check("ok", "Read " + *newest);
            }
            // The detected version goes first. The replay's header is only the fallback, and it is
            // tried even when the body failed to decode.
            if (!version) {
                if (ReplayHeaderRead header = read_replay_header_file(path); header.header)
                    version = arena_game_version(header.header->arena);
            }
        }
    }

    const std::size_t known = ship_count(input.ships);
    if (known == 0) {
        answer["ship_db"] = check("fail", "The ship database is empty");
    } else {
        int unknown = 0;
        // The report is still null when there was no folder or replay, and then no ship counts as
        // unknown. A row with tier 0 counts once per player, so two players in the same unknown
        // ship add two.
        if (report.is_object() && !report.contains("error")) {
            for (const char* side : {"allies", "enemies"}) {
                for (const json& row : report.value(side, json::array())) {
                    if (row.value("tier", 0) == 0) ++unknown;
                }
            }
        }
        answer["ship_db"] =
            unknown > 0
                ? check("warn", fmt::format("{} ships of the newest replay are unknown", unknown))
                : check("ok", fmt::format("{} ships known", known));
    }
    answer["schema_drift"] =
        input.schema_drift
            ? check("warn", "Post-battle data of this game version has an unknown layout")
            : check("ok", "");

    answer["game_version"] = version ? fmt::format("{}.{}", (*version)[0], (*version)[1]) : "";
    answer["game_version_full"] = version ? game_version_text(*version) : "";

    std::string overall = "ok", summary;
    // All keys are searched for "fail" before any is searched for "warn", and a filled summary
    // blocks later hits. With replay at "warn" and ship_db at "fail", the ship_db text becomes the
    // summary.
    for (const char* state : {"fail", "warn"}) {
        for (const char* key : {"folder", "replay", "ship_db", "schema_drift"}) {
            if (answer[key]["state"] == state && summary.empty()) {
                overall = state;
                summary = answer[key]["detail"];
            }
        }
    }
    if (overall == "ok") summary = "Ready for game " + answer["game_version"].get<std::string>();
    answer["overall"] = overall;
    answer["summary"] = summary;
    answer["chip_label"] = overall == "ok"     ? "Patch OK"
                           : overall == "warn" ? "Update may be needed"
                                               : "Patch check failed";
    answer["chip_state"] = overall;
    return answer;
}

void patch_selftest_job(PatchSelftestSlot& slot) {
    {
        // The lock is dropped again before the disk work, so a reader of the slot can see
        // "running" meanwhile.
        std::lock_guard guard(slot.lock);
        slot.value["running"] = true;
    }
    ShipDb ships = ship_db_shared();
    load_ship_db(ships);
    json answer = run_patch_selftest(
        {configured_replays_path(), ships, detected_game_version(), replay_schema_drift()});
    std::lock_guard guard(slot.lock);
    // The whole value is replaced, which also sets "running" back to false.
    slot.value = std::move(answer);
}

}  // namespace tidebell
