/*
 * Finds the texture for a ship, first among the silhouettes built into the program and then by
 * download. The ship's name is folded to a slug that selects a built-in image; without a texture
 * from there, the ship id becomes the key of a download whose job runs in the background. Both
 * paths turn the PNG into a white mask. One shared ShipIcons, created on first use or replaced as
 * a whole, serves request_ship_icon.
 */
#include "ui/roster/ship_icon.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "ui/window_requests.hpp"

// The built-in silhouettes' PNG files, assembled into the program from assets/ships by the
// build (generated/embedded_ship_silhouettes.cpp).
#define TIDEBELL_SILHOUETTE_SYMBOLS(slug)         \
    extern "C" const char tidebell_ship_##slug[]; \
    extern "C" const char tidebell_ship_##slug##_end[];
// Each use declares the start and end symbol of one embedded file; their distance is the file's
// size. A slug needs its line here as well as its entry in the table of builtin_silhouettes.
TIDEBELL_SILHOUETTE_SYMBOLS(zao)
TIDEBELL_SILHOUETTE_SYMBOLS(yamato)
TIDEBELL_SILHOUETTE_SYMBOLS(daring)
TIDEBELL_SILHOUETTE_SYMBOLS(midway)
TIDEBELL_SILHOUETTE_SYMBOLS(moskva)
TIDEBELL_SILHOUETTE_SYMBOLS(kremlin)
TIDEBELL_SILHOUETTE_SYMBOLS(gearing)
TIDEBELL_SILHOUETTE_SYMBOLS(halland)
TIDEBELL_SILHOUETTE_SYMBOLS(grosser_kurfurst)
TIDEBELL_SILHOUETTE_SYMBOLS(hakuryu)
TIDEBELL_SILHOUETTE_SYMBOLS(smaland)
TIDEBELL_SILHOUETTE_SYMBOLS(henri_iv)
TIDEBELL_SILHOUETTE_SYMBOLS(thunderer)
TIDEBELL_SILHOUETTE_SYMBOLS(shimakaze)
TIDEBELL_SILHOUETTE_SYMBOLS(conqueror)
TIDEBELL_SILHOUETTE_SYMBOLS(khabarovsk)
TIDEBELL_SILHOUETTE_SYMBOLS(petropavlovsk)
#undef TIDEBELL_SILHOUETTE_SYMBOLS

namespace tidebell::ui {

// --- Slugs ------------------------------------------------------------------------------------

namespace {

// The code point of the UTF-8 sequence at `text[i]` and its length; a byte that starts no valid
// sequence counts as one character of its own (code point none).
std::pair<std::optional<char32_t>, std::size_t> next_code_point(std::string_view text,
                                                                std::size_t i) {
    // `i` must lie inside the text, as the lead byte is read without a check. The cast to unsigned
    // keeps bytes from 0x80 up from turning negative.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        code = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        code = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        code = lead & 0x07;
    } else {
        // A continuation byte in lead position, or a byte from 0xf8 up, ends here.
        return {std::nullopt, 1};
    }
    if (i + length > text.size()) return {std::nullopt, 1};
    for (std::size_t k = 1; k < length; ++k) {
        // Only the lead byte is consumed on failure, so a valid character right after a broken one
        // is still read.
        if ((byte(i + k) & 0xc0) != 0x80) return {std::nullopt, 1};
        // Each continuation byte adds six bits: for "é" (C3 A9) the lead leaves 3, and 3 << 6 with
        // 0x29 gives 0xE9.
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    // Indexed by sequence length, with the first two entries as padding. It rejects overlong
    // forms: C0 AF would decode to 0x2F, below the 0x80 a two-byte sequence must reach. Surrogates
    // and values past 0x10ffff fail too.
    constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return {std::nullopt, 1};
    return {code, length};
}

// Maps one code point to exactly one character; whatever is not listed, most accented capitals
// included, becomes '_'.
char fold_accented(char32_t c) {
    switch (c) {
        case U'à':
        case U'á':
        case U'â':
        case U'ä':
        case U'Å':
        case U'å':
        case U'ā':
            return 'a';
        case U'è':
        case U'é':
        case U'ê':
        case U'ë':
            return 'e';
        case U'ò':
        case U'ó':
        case U'ô':
        case U'ö':
        case U'ō':
            return 'o';
        case U'ù':
        case U'ú':
        case U'û':
        case U'ü':
        case U'ū':
            return 'u';
        default:
            return '_';
    }
}

}  // namespace

// Folds a name to lower-case letters, digits and underscores: "Großer Kurfürst" becomes
// "grosser_kurfurst". The buffer is cleared first, so `ship_name` must not point into `out`; a
// caller that keeps the buffer can reuse its memory.
void ship_slug_into(std::string_view ship_name, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < ship_name.size();) {
        const auto [code, length] = next_code_point(ship_name, i);
        // The length is at least 1 even for a broken byte, so the loop always moves on.
        i += length;
        if (!code) {
            out += '_';
        } else if (*code < 0x80) {
            const char c = static_cast<char>(*code);
            if (c >= 'A' && c <= 'Z')
                out += static_cast<char>(c - 'A' + 'a');
            else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                out += c;
            else
                out += '_';
        } else if (*code == U'ß') {
            out += "ss";
        } else {
            out += fold_accented(*code);
        }
    }
}

std::string ship_slug(std::string_view ship_name) {
    std::string slug;
    ship_slug_into(ship_name, slug);
    return slug;
}

// --- Built-in silhouettes ---------------------------------------------------------------------

std::span<const BuiltinSilhouette> builtin_silhouettes() {
#define TIDEBELL_SILHOUETTE(slug, width)                                                      \
    BuiltinSilhouette {                                                                       \
#slug, width,                                                                         \
            std::string_view(                                                                 \
                tidebell_ship_##slug,                                                         \
                static_cast <std::size_t>(tidebell_ship_##slug##_end - tidebell_ship_##slug)) \
    }
    // The slugs must match what ship_slug_into produces, or the image is never found. The table is
    // static, so pointers and views into it stay valid while the program runs.
    static const std::array<BuiltinSilhouette, 17> kSilhouettes = {
        TIDEBELL_SILHOUETTE(zao, 163),
        TIDEBELL_SILHOUETTE(hakuryu, 181),
        TIDEBELL_SILHOUETTE(yamato, 181),
        TIDEBELL_SILHOUETTE(smaland, 144),
        TIDEBELL_SILHOUETTE(daring, 144),
        TIDEBELL_SILHOUETTE(henri_iv, 163),
        TIDEBELL_SILHOUETTE(midway, 181),
        TIDEBELL_SILHOUETTE(thunderer, 181),
        TIDEBELL_SILHOUETTE(moskva, 163),
        TIDEBELL_SILHOUETTE(shimakaze, 144),
        TIDEBELL_SILHOUETTE(kremlin, 181),
        TIDEBELL_SILHOUETTE(conqueror, 181),
        TIDEBELL_SILHOUETTE(gearing, 144),
        TIDEBELL_SILHOUETTE(khabarovsk, 144),
        TIDEBELL_SILHOUETTE(halland, 144),
        TIDEBELL_SILHOUETTE(petropavlovsk, 163),
        TIDEBELL_SILHOUETTE(grosser_kurfurst, 181),
    };
#undef TIDEBELL_SILHOUETTE
    return kSilhouettes;
}

const BuiltinSilhouette* find_builtin_silhouette(std::string_view slug) {
    for (const BuiltinSilhouette& silhouette : builtin_silhouettes())
        if (silhouette.slug == slug) return &silhouette;
    return nullptr;
}

std::optional<DecodedImage> png_to_white_mask(std::string_view bytes) {
    std::optional<DecodedImage> image = decode_icon_image(bytes);
    if (!image) return std::nullopt;
    // Only the colour channels turn white; the alpha is left as decoded and alone carries the
    // shape.
    for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4)
        image->rgba[i] = image->rgba[i + 1] = image->rgba[i + 2] = 255;
    return image;
}

// --- Downloads --------------------------------------------------------------------------------

void fetch_ship_icon_job(const ShipIconJob& job) {
    // The id as decimal text must equal the key ShipIcons::request builds, so that the download
    // lands under the key that was asked for.
    job.downloads->download(std::to_string(job.ship_id), job.url, job.attempts, png_to_white_mask,
                            job.repaint.get());
}

// `services` is copied for builtins_ and moved for downloads_, so builtins_ has to be initialised
// first. Members are initialised in the order the class declares them, not in the order of this
// list.
ShipIcons::ShipIcons(IconServices services, ShipIconAddress address)
    : builtins_(IconDownloads::create("shipc_", services)),
      downloads_(IconDownloads::create("shipc_id_", std::move(services))),
      address_(std::move(address)) {}

std::optional<Texture> ShipIcons::request(WindowRequests& window, std::string_view ship_name,
                                          std::int64_t ship_id) {
    ship_slug_into(ship_name, slug_);
    // Misses are cached too, as nullptr, so the table is searched once per distinct slug.
    auto cached = slugs_.find(slug_);
    if (cached == slugs_.end())
        cached = slugs_.emplace(slug_, find_builtin_silhouette(slug_)).first;
    // A built-in silhouette wins over the ship id, so those ships are never downloaded.
    if (const BuiltinSilhouette* builtin = cached->second) {
        // When this yields no texture, control falls through to the download by id.
        if (auto texture = builtins_->request_kept(slug_, builtin->png, png_to_white_mask))
            return texture;
    }
    if (ship_id < 1) return std::nullopt;

    // 24 characters hold any 64-bit number, which needs at most 20 with its sign, so to_chars
    // cannot run out of room. It writes no terminator; the second resize trims the key to the
    // digits.
    key_.resize(24);
    const auto written = std::to_chars(key_.data(), key_.data() + key_.size(), ship_id);
    key_.resize(static_cast<std::size_t>(written.ptr - key_.data()));
    return downloads_->request(
        window, key_, [&](std::uint32_t attempts) -> std::optional<BackgroundJob> {
            std::optional<std::string> url = address_(ship_id);
            if (!url) {
                // No address yet means no job; the later repaint gives the window a chance to ask
                // again.
                window.request_repaint_after(kShipAddressRepaintSecs);
                return std::nullopt;
            }
            // The job takes its own url, relay and downloads handle, because it runs after this
            // call has returned.
            ShipIconJob job{std::move(*url), window.repaint_relay(), ship_id, attempts, downloads_};
            return BackgroundJob([job = std::move(job)] { fetch_ship_icon_job(job); });
        });
}

namespace {

// A local static is created on the first call, so the slot is ready even for callers that run
// during program start.
std::unique_ptr<ShipIcons>& shared_ship_icons_slot() {
    static std::unique_ptr<ShipIcons> icons;
    return icons;
}

}  // namespace

ShipIcons& shared_ship_icons() {
    auto& icons = shared_ship_icons_slot();
    if (!icons) icons = std::make_unique<ShipIcons>();
    return *icons;
}

// The old object is destroyed with its slug cache, so a reference kept from shared_ship_icons
// dangles afterwards. Fetch it anew for each use, as request_ship_icon does.
void replace_shared_ship_icons(IconServices services, ShipIconAddress address) {
    shared_ship_icons_slot() = std::make_unique<ShipIcons>(std::move(services), std::move(address));
}

std::optional<Texture> request_ship_icon(WindowRequests& window, std::string_view ship_name,
                                         std::int64_t ship_id) {
    return shared_ship_icons().request(window, ship_name, ship_id);
}

}  // namespace tidebell::ui
