// Clan emblems for the Clan tab's header: emblem addresses resolved against the statistics
// service, emblem downloads on the icon download pool (the third family of downloaded pictures,
// textures "clan_emblem_" + address), and the built-in demo emblem shown in demo mode.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/icon_downloads.hpp"
#include "ui/textures.hpp"

namespace tidebell::ui {

class WindowRequests;

// The absolute address an emblem text names: the trimmed text when it starts with "https://",
// or with "http://" and is longer than 6 characters (case-sensitive); a text starting with "/"
// joined to `base_url` without its trailing "/" characters; nothing for anything else, an empty
// text, or a path without a base.
std::optional<std::string> resolve_emblem_url(std::string_view text, std::string_view base_url);

// The statistics service's base address, read on the UI thread when an emblem text is resolved.
using EmblemBaseUrl = std::function<std::string()>;

// The emblems of one UI thread. Each address is downloaded at most three times, 60 s apart, with
// a plain GET (the client's default headers, no Authorization) through the icon downloads'
// capped fetch; only PNG and JPEG images of at most 1024 × 1024 pixels are accepted.
class ClanEmblems {
  public:
    explicit ClanEmblems(IconServices services = default_icon_services(),
                         EmblemBaseUrl base_url = default_stats_base_url);

    // The address `text` names against the current base address.
    std::optional<std::string> resolve(std::string_view text) const;
    // The emblem's texture once it is ready; nothing while there is no usable address or no
    // image yet. Queues the download when none is under way and an attempt is due.
    std::optional<Texture> request(WindowRequests& window, std::string_view text);
    // Whether the address `text` names has a failed download behind it (whatever its attempts).
    bool fetch_failed(std::string_view text) const;

    // The built-in demo emblem's texture ("clan_emblem_demo"), released and made again like the
    // downloaded ones; nothing when it cannot be decoded.
    std::optional<Texture> demo();

    const IconDownloads& downloads() const { return *downloads_; }

    static std::string default_stats_base_url();

  private:
    std::shared_ptr<IconDownloads> downloads_;
    EmblemBaseUrl base_url_;
};

// The emblems the functions below serve, created on first use. UI thread only.
ClanEmblems& shared_clan_emblems();
void replace_shared_clan_emblems(IconServices services, EmblemBaseUrl base_url);

// shared_clan_emblems' resolve, request and fetch_failed.
std::optional<std::string> resolve_emblem_url(std::string_view text);
std::optional<Texture> request_clan_emblem(std::string_view text, WindowRequests& window);
bool emblem_fetch_failed(std::string_view text);

// shared_clan_emblems' demo emblem. UI thread only.
std::optional<Texture> demo_emblem_texture();

// The built-in demo emblem's PNG bytes.
std::span<const std::uint8_t> demo_emblem_png();

}  // namespace tidebell::ui
