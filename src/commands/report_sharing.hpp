// Sharing a finished battle: the replay uploaded to the statistics service's web renderer, the
// battle report published as a page on the service's site, and the entry points the window uses
// for both and for the share card (starting one, taking its outcome, building the document).
//
// Sections: site render · battle report publishing · demonstration toasts · window entry points.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/api_state.hpp"
#include "core/failure.hpp"
#include "share/share_card.hpp"

namespace tidebell {

// --- Site render ------------------------------------------------------------------------------

inline constexpr std::chrono::seconds kSiteRenderTimeout{180};
inline constexpr std::string_view kSiteRenderStartedText =
    "Render started \u2014 progress page opened in your browser.";
inline constexpr std::string_view kSharingOffError =
    "battle-data sharing is off (Settings \u2192 Data sharing)";

// Starts the upload of the replay `file` on a thread of its own, with the toast "Uploading
// replay to the website renderer…" and `site_renders_running` raised; nothing for an empty name
// or in demo mode. The state must outlive the thread (the program's lives for the whole run).
void start_site_render(ApiState& api, const std::string& file,
                       const ThreadStarter& start = spawn_named_thread);

// The upload itself: with the user's consent, the replay as the multipart file part "replay" to
// "/api/minimap/render"; the progress page of the answer's "jobId" opened in the browser. The
// outcome is a toast; `site_renders_running` is lowered at the end whatever happened.
void run_site_render(ApiState& api, const std::string& file);

// --- Battle report publishing -----------------------------------------------------------------

inline constexpr std::size_t kMaxReportBytes = 262'144;
inline constexpr std::chrono::seconds kReportPublishTimeout{30};

// Posts the document on a thread of its own, one publication at a time (`report_publishes_running`
// goes from 0 to 1, else the document is dropped); nothing in demo mode.
void publish_battle_report(ApiState& api, nlohmann::json document,
                           const ThreadStarter& start = spawn_named_thread);

// The publishing thread's body: runs `share_report_link` and ends.
void publish_report_thread_main(ApiState& api, const nlohmann::json& document);

// Sends the document to "/api/monitor/battle-report"; on success opens the page's link in the
// browser and leaves it in `pending_share_link`, else shows "Share failed: " + why. Lowers
// `report_publishes_running` at the end.
void share_report_link(ApiState& api, const nlohmann::json& document);

// The page's link in the service's answer: "url" when it is an http(s) address with a host,
// else the base followed by "/battle/" and "id" as one path segment; none without either.
std::optional<std::string> share_link_from_answer(const nlohmann::json& answer,
                                                  std::string_view base_url);

// --- Demonstration toasts ---------------------------------------------------------------------

// For demonstrations: shows the render's success toast, sleeps, and again, for ever.
[[noreturn]] void demo_toast_loop(ApiState& api);
// One round of it: the toast, then `sleep` for 3 s.
void demo_toast_round(ApiState& api, const std::function<void(std::chrono::milliseconds)>& sleep);

// --- Window entry points ----------------------------------------------------------------------

// The statistics site's name as texts give it ("brinedex.app").
std::string_view stats_site_name();

// Whether the battle monitor shows its demo battle.
bool sharing_demo_mode(const ApiState& api);

// The battle-report document of a report object, its ratings object and the sign-in status;
// none unless the report has its results.
std::optional<nlohmann::json> battle_report_document(const nlohmann::json& report,
                                                     const nlohmann::json& ratings,
                                                     const nlohmann::json& auth_status);

// "Share battle": the sign-in status, the document, and its publication when one results.
void share_battle_report(ApiState& api, const nlohmann::json& report, const nlohmann::json& ratings,
                         const ThreadStarter& start = spawn_named_thread);

// Starts rendering a share card unless one renders already (then the card is dropped).
void start_share_card(ShareCard card);
// True while a share card renders.
bool share_card_rendering();
// The finished card's outcome, taken out of its slot (moved, never copied).
std::optional<ShareCardOutcome> take_share_card_outcome();

}  // namespace tidebell
