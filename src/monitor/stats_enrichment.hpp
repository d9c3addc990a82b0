// Filling a battle's rows with the players' statistics: the "battle-stats" thread started for
// each new battle, the shared apply_roster_stats (replay reports use it too), the clan step, the
// builds upload that follows, and the preload that keeps asking for players the statistics
// service is still loading.
//
// Sections: roster statistics · clans · builds upload · the thread · preload.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"
#include "monitor/battle_reader.hpp"
#include "players/player_row.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

// --- Roster statistics ------------------------------------------------------------------------

// One query per row that is not a bot and has an account id above 0, allies first.
std::vector<PlayerQuery> roster_queries(const std::vector<PlayerRow>& allies,
                                        const std::vector<PlayerRow>& enemies);

// Applies one statistics record to a row: the record itself only when resolved, the flags
// always; clan tag, service nickname and region filled from it.
void apply_stats_record(PlayerRow& row, const PlayerStats& record);

// Asks the provider for the roster's statistics, reads its last error, then (when given) the
// publisher records by account id and merges them in; applies the records to the rows, then the
// badges and clan averages. Returns the provider's trimmed last error, empty when none.
std::string apply_roster_stats(StatsProvider& provider, std::vector<PlayerRow>& allies,
                               std::vector<PlayerRow>& enemies, std::string_view mode,
                               const std::function<PlayerStatsMap()>& publisher = {});

// At most this many names are looked up at once.
inline constexpr std::size_t kResolveWorkers = 8;

// Every human row's account id through the provider's `resolve_account_id` (the arena id when
// positive, else the account id, and the row's name), all rows at once on up to 8 workers; an
// answer above 0 becomes the row's account id. Returns the map from the id each row was asked
// by to the account id it has now.
std::map<std::int64_t, std::int64_t> resolve_roster_accounts(
    const std::shared_ptr<StatsProvider>& provider, std::vector<PlayerRow>& allies,
    std::vector<PlayerRow>& enemies, const ThreadStarter& start = spawn_named_thread);

// The most common service region of the human rows, else "eu".
std::string roster_region(const std::vector<PlayerRow>& allies,
                          const std::vector<PlayerRow>& enemies);

// --- Clans ------------------------------------------------------------------------------------

// The clan tags of both teams' human rows, upper-cased, each once, in roster order.
std::vector<std::string> roster_clan_tags(const std::vector<PlayerRow>& allies,
                                          const std::vector<PlayerRow>& enemies);

// --- Builds upload ----------------------------------------------------------------------------

// What a builds upload that sent a request came to: success, or the failure's message.
struct BuildUploadResult {
    bool ok = false;
    std::string message;
};

// Sends one battle's builds (battle key, mode text, map text, allies, enemies) and blocks until
// done; none when nothing was sent.
using BattleBuildsUploader = std::function<std::optional<BuildUploadResult>(
    const std::string& battle_key, std::string_view mode, std::string_view map,
    const std::vector<PlayerRow>& allies, const std::vector<PlayerRow>& enemies)>;

// The builds uploads of one run of the monitor: the uploader and the battles already sent.
struct BuildUploads {
    BattleBuildsUploader upload;
    // Held across an upload, so that two "battle-stats" threads of one battle (after a reset)
    // never both send it.
    std::mutex lock;
    std::set<std::string> sent_keys;
};

// With the user's consent, never for a demo battle or an empty key, and once per battle key:
// sends the battle's builds. A key is recorded once a request went out, whatever its outcome,
// and the outcome is logged ("build_upload"); when nothing was sent the next call tries again.
void upload_builds_after_battle(BattleReader& reader, const std::string& battle_key,
                                std::string_view mode, std::string_view map,
                                const std::vector<PlayerRow>& allies,
                                const std::vector<PlayerRow>& enemies, BuildUploads& uploads);

// --- The thread -------------------------------------------------------------------------------

// The body of "battle-stats" for one battle: the account ids (each name looked up once), then
// apply_roster_stats, whose statistics request goes out as soon as the ids are known and the
// publisher records after it; then store the rows when the battle is still the same and active;
// then the clan step and, when `uploads` is given, the builds upload. Never throws past its guard.
void enrich_battle(BattleReader& reader, const std::string& battle_key,
                   BuildUploads* uploads = nullptr);

// Starts "battle-stats" for the battle with its own reference to the reader (and the uploads).
void start_battle_stats(const std::shared_ptr<BattleReader>& reader, const std::string& battle_key,
                        const ThreadStarter& spawn,
                        std::shared_ptr<BuildUploads> uploads = nullptr);

// --- Preload ----------------------------------------------------------------------------------

struct PreloadState {
    std::string battle_key;  // the battle the last start belongs to
    std::optional<std::chrono::steady_clock::time_point> last_start;
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
};

// The base gap between two preloads; the per-run jitter is added.
inline constexpr double kPreloadGapSecs = 20.0;

// While a human row of the current battle is preloading and the gap has passed since the last
// start, queues one job (never two) asking `monitor_players` for those rows; its answers merge
// into the rows while the battle key is unchanged. Returns whether a job was queued.
bool keep_preload_going(const std::shared_ptr<BattleReader>& reader, PreloadState& state,
                        std::chrono::steady_clock::time_point now, double jitter_secs,
                        const std::function<void(std::function<void()>)>& run_in_background);

}  // namespace tidebell
