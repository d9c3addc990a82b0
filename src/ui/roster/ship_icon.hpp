// Ship silhouettes: 17 drawn by the project and built into the program, keyed by a slug of the
// ship's name; every other ship's contour picture downloaded once per run from the game's icon
// server on the icon download pool, as a white mask whose alpha is the picture's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/icon_downloads.hpp"

namespace tidebell::ui {

class WindowRequests;

// How long a ship without a known address waits before it is asked about again.
inline constexpr double kShipAddressRepaintSecs = 0.7;

// The slug of a ship name: ASCII letters lower-cased, digits kept, à á â ä Å å ā → a,
// è é ê ë → e, ò ó ô ö ō → o, ù ú û ü ū → u, ß → ss, any other character (or byte that is no
// UTF-8) → "_". Nothing is trimmed or collapsed: "Henri IV" gives "henri_iv".
std::string ship_slug(std::string_view ship_name);
// The same, written into `out` (cleared first): the frame's path, without allocating.
void ship_slug_into(std::string_view ship_name, std::string& out);

// A built-in silhouette: its slug, its width (all are 48 pixels high) and its PNG bytes.
struct BuiltinSilhouette {
    std::string_view slug;
    int width = 0;
    std::string_view png;
};
inline constexpr int kSilhouetteHeight = 48;
std::span<const BuiltinSilhouette> builtin_silhouettes();
// The built-in silhouette of a slug, if it has one.
const BuiltinSilhouette* find_builtin_silhouette(std::string_view slug);

// Decodes a PNG or JPEG (decode_icon_image's limits) and makes every pixel white, keeping its
// alpha.
std::optional<DecodedImage> png_to_white_mask(std::string_view bytes);

// The download address of a ship id, asked on the UI thread; none while it is not known.
using ShipIconAddress = std::function<std::optional<std::string>(std::int64_t ship_id)>;

// One queued silhouette download.
struct ShipIconJob {
    std::string url;
    std::shared_ptr<RepaintRelay> repaint;  // asked for a repaint when the download ends
    std::int64_t ship_id = 0;
    std::uint32_t attempts = 0;  // earlier failed attempts
    std::shared_ptr<IconDownloads> downloads;
};

// Runs on a pool thread: downloads the job's picture, stores it as a white mask (Ready) or a
// failed attempt, and asks the window for a repaint.
void fetch_ship_icon_job(const ShipIconJob& job);

// The silhouettes of one UI thread: the slug cache (the built-in silhouette of a slug, or none),
// the built-in silhouettes' textures ("shipc_" + slug) and the downloads with their textures by
// ship id ("shipc_id_" + id). Both kinds of texture are released when not drawn for a while and
// made again from their picture's bytes.
class ShipIcons {
  public:
    explicit ShipIcons(IconServices services = default_icon_services(),
                       ShipIconAddress address = ship_icon_address);

    // The ship's silhouette, or none (not built in and not downloaded yet, given up, or no id).
    std::optional<Texture> request(WindowRequests& window, std::string_view ship_name,
                                   std::int64_t ship_id);

    const IconDownloads& downloads() const { return *downloads_; }
    std::size_t slug_count() const { return slugs_.size(); }

  private:
    std::unordered_map<std::string, const BuiltinSilhouette*> slugs_;
    std::shared_ptr<IconDownloads> builtins_;
    std::shared_ptr<IconDownloads> downloads_;
    ShipIconAddress address_;
    std::string slug_;  // the frame's slug, reused
    std::string key_;   // the frame's id key, reused
};

// The silhouettes request_ship_icon serves, created on first use with the default services.
// UI thread only.
ShipIcons& shared_ship_icons();
// Replaces them (render_view serves downloads from a folder; benchmarks use substitutes).
void replace_shared_ship_icons(IconServices services, ShipIconAddress address);

// The ship's silhouette texture for the Fleet panels, the report and the clan-battle view.
std::optional<Texture> request_ship_icon(WindowRequests& window, std::string_view ship_name,
                                         std::int64_t ship_id);

}  // namespace tidebell::ui
