// The self-tests' status answers as the help window and the sign-in card show them: the builds
// upload, live statistics and connection tests ({"running", "done", "ok", "message"}) and the
// game-patch check (its running value, or its finished result with "overall" and "summary").
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "players/player_stats.hpp"

namespace tidebell::ui {

// A diagnostics test's status.
struct SelftestStatus {
    bool running = false;
    bool done = false;
    bool ok = false;
    std::string message;

    friend bool operator==(const SelftestStatus&, const SelftestStatus&) = default;
};

// {"running", "done", "ok", "message"}, all four of their types; null (no test yet) is idle.
JsonRead<SelftestStatus> decode_selftest_status(const nlohmann::json& answer);
// The status as the window shows it: an answer that cannot be read is a finished, failed test
// whose message is the reader's error.
SelftestStatus selftest_status_or_error(const nlohmann::json& answer);

// The game-patch self-test's status: "overall" and "summary" in place of "ok" and "message".
struct PatchSelftestStatus {
    bool running = false;
    bool done = false;
    std::string overall;                 // "ok", "warn", "fail", or empty while none is known
    std::optional<std::string> summary;  // none until the check has one

    friend bool operator==(const PatchSelftestStatus&, const PatchSelftestStatus&) = default;
};

// {"running", "done"} while the check runs, with "overall" and "summary" (texts) once it is
// finished; null (the check never started) is idle.
JsonRead<PatchSelftestStatus> decode_patch_selftest_status(const nlohmann::json& answer);
// The same as the window shows it: an answer that cannot be read is a failed check whose summary
// is the reader's error.
PatchSelftestStatus patch_selftest_status_or_error(const nlohmann::json& answer);

}  // namespace tidebell::ui
