/*
 * Keeps a table of textures by name and passes pixels to a replaceable uploader. Both ways of
 * making a texture check the size and the uploader first, and then share one upload step that
 * updates in place or creates anew. Ids belong to the uploader that made them, so changing it
 * releases everything first and moves the generation on. An uploader with `create` must be set
 * before a texture can be made.
 */
#include "ui/textures.hpp"

#include <map>

namespace tidebell::ui {

namespace {

// There is no destructor that frees textures, so release_textures has to run while the uploader
// still works.
struct Registry {
    TextureUploader uploader;
    std::map<std::string, Texture> textures;
    std::uint64_t generation = 0;
};

// Touched from the UI thread only.
Registry& registry() {
    static Registry table;
    return table;
}

std::uintptr_t id_value(const Texture& texture) {
    return reinterpret_cast<std::uintptr_t>(texture.id);
}

}  // namespace

void premultiply_rgba(std::span<std::uint8_t> rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
        // Adding 127 rounds to nearest: 100 at alpha 130 gives 13127 / 255 = 51, where plain
        // division would give 50. Alpha 255 leaves a channel unchanged and alpha 0 clears it.
        for (std::size_t c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * alpha + 127) / 255);
    }
}

std::optional<Texture> find_texture(const std::string& name) {
    auto& textures = registry().textures;
    auto it = textures.find(name);
    if (it == textures.end()) return std::nullopt;
    return it->second;
}

namespace {

std::optional<Texture> upload(Registry& r, const std::string& name, const std::uint8_t* rgba,
                              int width, int height) {
    auto it = r.textures.find(name);
    if (it != r.textures.end() && r.uploader.update &&
        r.uploader.update(id_value(it->second), rgba, width, height)) {
        it->second.width = width;
        it->second.height = height;
        return it->second;
    }
    // Reached for a new name, or when updating is not offered or failed. Creating before
    // destroying means a failed creation leaves the old texture registered and usable.
    const std::uintptr_t id = r.uploader.create(rgba, width, height);
    if (id == 0) return std::nullopt;
    if (it != r.textures.end() && r.uploader.destroy) r.uploader.destroy(id_value(it->second));
    Texture texture{reinterpret_cast<void*>(id), width, height};
    r.textures[name] = texture;
    return texture;
}

// The signs are checked before the casts, since a negative size would become a huge unsigned one.
// A 2 × 3 image needs exactly 24 bytes.
bool fits(std::span<const std::uint8_t> rgba, int width, int height) {
    return width > 0 && height > 0 &&
           rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

}  // namespace

std::optional<Texture> make_texture(const std::string& name, std::vector<std::uint8_t> rgba,
                                    int width, int height) {
    Registry& r = registry();
    if (!fits(rgba, width, height) || !r.uploader.create) return std::nullopt;
    // `rgba` was taken by value, so the caller's copy keeps its straight alpha.
    premultiply_rgba(rgba);
    return upload(r, name, rgba.data(), width, height);
}

std::optional<Texture> put_premultiplied_texture(const std::string& name,
                                                 std::span<const std::uint8_t> rgba, int width,
                                                 int height) {
    Registry& r = registry();
    if (!fits(rgba, width, height) || !r.uploader.create) return std::nullopt;
    return upload(r, name, rgba.data(), width, height);
}

// Unlike release_textures, this leaves the generation alone, so a kept id cannot be seen as stale
// from the count.
void release_texture(const std::string& name) {
    Registry& r = registry();
    const auto it = r.textures.find(name);
    if (it == r.textures.end()) return;
    if (r.uploader.destroy) r.uploader.destroy(id_value(it->second));
    r.textures.erase(it);
}

void release_textures() {
    Registry& r = registry();
    for (const auto& [name, texture] : r.textures) {
        if (r.uploader.destroy) r.uploader.destroy(id_value(texture));
    }
    r.textures.clear();
    ++r.generation;
}

std::uint64_t texture_generation() {
    return registry().generation;
}

void set_texture_uploader(TextureUploader uploader) {
    // The old uploader must destroy its own ids, so this has to come before the assignment.
    release_textures();
    registry().uploader = std::move(uploader);
}

}  // namespace tidebell::ui
