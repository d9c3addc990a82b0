// Build icons (commander skills, upgrades, consumables, signals) downloaded once per run from
// the statistics service on the icon download pool, for the build viewer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/icon_downloads.hpp"

namespace tidebell::ui {

class WindowRequests;

// The statistics service's base address, read on a pool thread when a download starts.
using StatsBaseUrl = std::function<std::string()>;

// One queued build-icon download.
struct BuildIconJob {
    std::string kind;       // "skill_icons", "modernization_icons", "consumables", "signal_icons"
    std::string key;        // the icon's file name
    std::string cache_key;  // kind + "/" + file name
    std::uint32_t attempts = 0;             // earlier failed attempts
    std::shared_ptr<RepaintRelay> repaint;  // asked for a repaint when the download ends
    std::shared_ptr<IconDownloads> downloads;
    StatsBaseUrl base_url;
};

// Runs on a pool thread: GETs the icon from the statistics service (its kind one of the four, its
// file name percent-encoded as one path segment), stores the decoded image (Ready) or a failed
// attempt, and asks the window for a repaint.
void fetch_build_icon_job(const BuildIconJob& job);

// The build icons of one UI thread, with their textures "bi_" + kind + "/" + file name.
class BuildIcons {
  public:
    explicit BuildIcons(IconServices services = default_icon_services(),
                        StatsBaseUrl base_url = default_stats_base_url);

    std::optional<Texture> request(WindowRequests& window, std::string_view kind,
                                   std::string_view file_name);

    const IconDownloads& downloads() const { return *downloads_; }

    // stats_base_url's address.
    static std::string default_stats_base_url();

  private:
    std::shared_ptr<IconDownloads> downloads_;
    StatsBaseUrl base_url_;
    std::string key_;  // the frame's key, reused
};

// The icons request_build_icon serves, created on first use. UI thread only.
BuildIcons& shared_build_icons();
void replace_shared_build_icons(IconServices services, StatsBaseUrl base_url);

// The texture of one build icon of `kind` and `file_name`, or nothing while it is downloaded,
// waiting for a retry or given up, or when the file name is empty. Called on the UI thread.
std::optional<Texture> request_build_icon(WindowRequests& window, std::string_view kind,
                                          std::string_view file_name);

}  // namespace tidebell::ui
