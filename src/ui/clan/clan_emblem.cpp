#include "ui/clan/clan_emblem.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

#include "commands/stats_endpoint.hpp"
#include "core/text_util.hpp"

// Only the two formats emblems come in are compiled, and the decoder stays private to this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The built-in emblem, assembled into the program from assets/emblems (embedded_emblem.cpp.in).
extern "C" const unsigned char tidebell_demo_emblem[];
extern "C" const unsigned char tidebell_demo_emblem_end[];

namespace tidebell::ui {

namespace {

constexpr std::string_view kDemoKey = "demo";

// The UI thread's finished emblems by address (and "demo").
std::map<std::string, Texture, std::less<>>& emblem_textures() {
    static std::map<std::string, Texture, std::less<>> textures;
    return textures;
}

std::optional<Texture> cached_emblem(std::string_view key) {
    const auto& textures = emblem_textures();
    const auto it = textures.find(key);
    if (it == textures.end()) return std::nullopt;
    return it->second;
}

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool has_image_signature(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr std::uint8_t kJpeg[] = {0xff, 0xd8, 0xff};
    return starts_with(bytes, kPng) || starts_with(bytes, kJpeg);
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
    return std::string(base) + "/" + std::string(trimmed.substr(1));
}

std::optional<std::string> resolve_emblem_url(std::string_view text) {
    return resolve_emblem_url(text, stats_base_url().base_url);
}

std::optional<Texture> request_clan_emblem(std::string_view text, WindowRequests&) {
    const std::optional<std::string> address = resolve_emblem_url(text);
    if (!address) return std::nullopt;
    return cached_emblem(*address);
}

bool emblem_fetch_failed(std::string_view) {
    return false;
}

std::optional<Texture> demo_emblem_texture() {
    if (auto cached = cached_emblem(kDemoKey)) return cached;
    std::optional<EmblemImage> image = decode_emblem_image(demo_emblem_png());
    if (!image) return std::nullopt;
    std::optional<Texture> texture = make_texture(
        emblem_texture_name(kDemoKey), std::move(image->rgba), image->width, image->height);
    if (texture) cache_emblem_texture(std::string(kDemoKey), *texture);
    return texture;
}

void cache_emblem_texture(const std::string& address, const Texture& texture) {
    emblem_textures()[address] = texture;
}

std::string emblem_texture_name(std::string_view address) {
    return "clan_emblem_" + std::string(address);
}

std::optional<EmblemImage> decode_emblem_image(std::span<const std::uint8_t> bytes) {
    if (!has_image_signature(bytes) ||
        bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // The header's size is checked before a single pixel is allocated.
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0 || width <= 0 ||
        height <= 0 || width > kMaxEmblemSide || height > kMaxEmblemSide)
        return std::nullopt;
    stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (pixels == nullptr) return std::nullopt;
    EmblemImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return image;
}

std::span<const std::uint8_t> demo_emblem_png() {
    return {tidebell_demo_emblem,
            static_cast<std::size_t>(tidebell_demo_emblem_end - tidebell_demo_emblem)};
}

void forget_emblem_textures() {
    emblem_textures().clear();
}

}  // namespace tidebell::ui
