/*
 * Turns emblem texts into absolute addresses and serves textures for them, leaving the downloads
 * to a pool keyed by address. A text passes through resolve first, and the resulting address is
 * the key for both the texture request and the failure check, so the two agree on what a text
 * names. The free functions forward to one shared ClanEmblems, made on first use or swapped by
 * replace_shared_clan_emblems. The demo emblem needs no network: its bytes are linked into the
 * program and go to the same pool under a fixed key.
 */
#include "ui/clan/clan_emblem.hpp"

#include <utility>

#include "commands/icon_sources.hpp"
#include "commands/stats_endpoint.hpp"
#include "core/text_util.hpp"
#include "ui/window_requests.hpp"

// The built-in emblem, assembled into the program from assets/emblems (embedded_emblem.cpp.in).
extern "C" const unsigned char tidebell_demo_emblem[];
// Marks the position just past the last byte; only its address matters, because the picture's
// length is the distance between the two symbols.
extern "C" const unsigned char tidebell_demo_emblem_end[];

namespace tidebell::ui {

namespace {

constexpr std::string_view kTexturePrefix = "clan_emblem_";

// Holds null until shared_clan_emblems or replace_shared_clan_emblems fills it, so nothing is
// built at program start.
std::unique_ptr<ClanEmblems>& shared_emblems_slot() {
    static std::unique_ptr<ClanEmblems> emblems;
    return emblems;
}

}  // namespace

std::optional<std::string> resolve_emblem_url(std::string_view text, std::string_view base_url) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) return std::nullopt;
    if ((trimmed.size() > 6 && trimmed.starts_with("http://")) || trimmed.starts_with("https://"))
        return std::string(trimmed);
    if (!trimmed.starts_with('/')) return std::nullopt;
    const std::string_view base = without_trailing_slashes(base_url);
    if (base.empty()) return std::nullopt;
    // The base has lost its trailing slashes and the path gives up its leading one: base "B//" and
    // path "/e/a.png" give "B/e/a.png".
    return std::string(base) + "/" + std::string(trimmed.substr(1));
}

ClanEmblems::ClanEmblems(IconServices services, EmblemBaseUrl base_url)
    : downloads_(IconDownloads::create(std::string(kTexturePrefix), std::move(services))),
      base_url_(std::move(base_url)) {}

std::string ClanEmblems::default_stats_base_url() {
    return stats_base_url().base_url;
}

std::optional<std::string> ClanEmblems::resolve(std::string_view text) const {
    // Only a path needs the base address; absolute addresses never read it.
    const std::string_view trimmed = trim_unicode(text);
    return resolve_emblem_url(text, trimmed.starts_with('/') ? base_url_() : std::string());
}

std::optional<Texture> ClanEmblems::request(WindowRequests& window, std::string_view text) {
    const std::optional<std::string> address = resolve(text);
    if (!address) return std::nullopt;
    return downloads_->request(window, *address, [&](std::uint32_t attempts) {
        // The job owns copies of the address and of the pool's shared pointer, so the pool stays
        // alive for a running download even if the shared emblems are replaced meanwhile.
        return std::optional<BackgroundJob>(
            BackgroundJob([downloads = downloads_, address = *address, attempts,
                           repaint = window.repaint_relay()] {
                downloads->download(address, address, attempts, decode_icon_image, repaint.get());
            }));
    });
}

bool ClanEmblems::fetch_failed(std::string_view text) const {
    const std::optional<std::string> address = resolve(text);
    if (!address) return false;
    const std::optional<IconState> state = downloads_->state(*address);
    // An address the pool has no state for counts as not failed, just like a text that names no
    // address.
    return state && std::holds_alternative<IconFailed>(*state);
}

ClanEmblems& shared_clan_emblems() {
    auto& emblems = shared_emblems_slot();
    if (!emblems) emblems = std::make_unique<ClanEmblems>();
    return *emblems;
}

// Destroys the previous object, so a reference obtained earlier from shared_clan_emblems must not
// be used after this call.
void replace_shared_clan_emblems(IconServices services, EmblemBaseUrl base_url) {
    shared_emblems_slot() = std::make_unique<ClanEmblems>(std::move(services), std::move(base_url));
}

std::optional<std::string> resolve_emblem_url(std::string_view text) {
    return shared_clan_emblems().resolve(text);
}

std::optional<Texture> request_clan_emblem(std::string_view text, WindowRequests& window) {
    return shared_clan_emblems().request(window, text);
}

bool emblem_fetch_failed(std::string_view text) {
    return shared_clan_emblems().fetch_failed(text);
}

std::optional<Texture> ClanEmblems::demo() {
    // No address resolves to "demo": every downloaded emblem's key starts with "http".
    static const std::string kKey = "demo";
    const std::span<const std::uint8_t> png = demo_emblem_png();
    return downloads_->request_kept(
        kKey, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
        decode_icon_image);
}

std::optional<Texture> demo_emblem_texture() {
    return shared_clan_emblems().demo();
}

std::span<const std::uint8_t> demo_emblem_png() {
    return {tidebell_demo_emblem,
            static_cast<std::size_t>(tidebell_demo_emblem_end - tidebell_demo_emblem)};
}

}  // namespace tidebell::ui
