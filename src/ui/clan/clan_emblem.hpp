// Clan emblems for the Clan tab's header: emblem addresses resolved against the statistics
// service, emblem images decoded into textures on the UI thread and cached for the run, and the
// built-in demo emblem shown in demo mode.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/textures.hpp"

namespace tidebell::ui {

class WindowRequests;

// A decoded image: width × height straight-alpha RGBA pixels, rows top to bottom.
struct EmblemImage {
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

// The absolute address an emblem text names: the trimmed text when it starts with "https://",
// or with "http://" and is longer than 6 characters (case-sensitive); a text starting with "/"
// joined to `base_url` without its trailing "/" characters; nothing for anything else, an empty
// text, or a path without a base.
std::optional<std::string> resolve_emblem_url(std::string_view text, std::string_view base_url);
// The same against the statistics service's current base URL.
std::optional<std::string> resolve_emblem_url(std::string_view text);

// The emblem texture of the address `text` names once it is ready; nothing while there is no
// usable address or no image yet. UI thread only.
std::optional<Texture> request_clan_emblem(std::string_view text, WindowRequests& window);

// Whether the address `text` names has a failed download behind it.
bool emblem_fetch_failed(std::string_view text);

// The built-in emblem, decoded once and then served from the cache under "demo"; nothing when it
// cannot be decoded (tried again on the next call). UI thread only.
std::optional<Texture> demo_emblem_texture();

// Puts `texture` under `address` into the UI thread's emblem cache, replacing an older one.
void cache_emblem_texture(const std::string& address, const Texture& texture);

// The texture name of an emblem: "clan_emblem_" followed by the address (or "demo").
std::string emblem_texture_name(std::string_view address);

// Images the emblem code accepts: PNG or JPEG by their signatures (whatever else the bytes claim),
// at most kMaxEmblemSide pixels on each side, checked before anything is decoded.
inline constexpr int kMaxEmblemSide = 1024;
// Decodes PNG or JPEG bytes to RGBA; nothing for any other format, a broken image or one larger
// than the limit. Safe on any thread.
std::optional<EmblemImage> decode_emblem_image(std::span<const std::uint8_t> bytes);

// The built-in demo emblem's PNG bytes.
std::span<const std::uint8_t> demo_emblem_png();

// Empties the UI thread's emblem cache (the textures themselves belong to the texture store).
void forget_emblem_textures();

}  // namespace tidebell::ui
