/*
 * Asks for a build icon on the UI thread and fetches it on a pool thread. A request checks its
 * arguments, forms the cache key and gives the downloads object a callback that makes the job.
 * That job later downloads and decodes the image under the same key, and its repaint relay prompts
 * the window to draw again.
 */
#include "ui/roster/build_icons.hpp"

#include <utility>

#include "commands/icon_sources.hpp"
#include "commands/stats_endpoint.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

void fetch_build_icon_job(const BuildIconJob& job) {
    job.downloads->download(job.cache_key, build_icon_url(job.base_url(), job.kind, job.key),
                            job.attempts, decode_icon_image, job.repaint.get());
}

std::string BuildIcons::default_stats_base_url() {
    return stats_base_url().base_url;
}

BuildIcons::BuildIcons(IconServices services, StatsBaseUrl base_url)
    : downloads_(IconDownloads::create("bi_", std::move(services))),
      base_url_(std::move(base_url)) {}

std::optional<Texture> BuildIcons::request(WindowRequests& window, std::string_view kind,
                                           std::string_view file_name) {
    // Only the service's four kinds go into the address; the file name is encoded by the job.
    if (file_name.empty() || !is_build_icon_kind(kind)) return std::nullopt;
    // Assigning into the member keeps its capacity, so repeated requests seldom allocate.
    key_.assign(kind);
    key_ += '/';
    key_ += file_name;
    return downloads_->request(window, key_, [&](std::uint32_t attempts) {
        // The job owns its strings, because the views may dangle and key_ is overwritten by the
        // next request before the job runs.
        BuildIconJob job{std::string(kind), std::string(file_name), key_,
                         attempts,          window.repaint_relay(), downloads_,
                         base_url_};
        return std::optional<BackgroundJob>(
            BackgroundJob([job = std::move(job)] { fetch_build_icon_job(job); }));
    });
}

namespace {

std::unique_ptr<BuildIcons>& shared_build_icons_slot() {
    static std::unique_ptr<BuildIcons> icons;
    return icons;
}

}  // namespace

BuildIcons& shared_build_icons() {
    auto& icons = shared_build_icons_slot();
    if (!icons) icons = std::make_unique<BuildIcons>();
    return *icons;
}

// References from shared_build_icons() dangle after this, while queued jobs keep the old downloads
// alive through their shared pointer.
void replace_shared_build_icons(IconServices services, StatsBaseUrl base_url) {
    shared_build_icons_slot() =
        std::make_unique<BuildIcons>(std::move(services), std::move(base_url));
}

std::optional<Texture> request_build_icon(WindowRequests& window, std::string_view kind,
                                          std::string_view file_name) {
    return shared_build_icons().request(window, kind, file_name);
}

}  // namespace tidebell::ui
