// Named textures made from decoded RGBA images, on the UI thread. The pixels arrive with straight
// alpha (as image decoders give them) and are premultiplied on upload, as the renderer blends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tidebell::ui {

struct Texture {
    void* id = nullptr;  // the toolkit's texture id (ImTextureID)
    int width = 0;
    int height = 0;
};

// Multiplies the colour channels of straight-alpha RGBA pixels by their alpha, rounding.
void premultiply_rgba(std::span<std::uint8_t> rgba);

// The texture made under `name`, if any.
std::optional<Texture> find_texture(const std::string& name);

// Makes (or replaces) the texture `name` from width × height straight-alpha RGBA pixels. Nothing
// when the pixels do not match the size or no texture could be made.
std::optional<Texture> make_texture(const std::string& name, std::vector<std::uint8_t> rgba,
                                    int width, int height);

// Makes the texture `name` from width × height pixels already premultiplied (images the program
// renders itself), or replaces the existing texture's whole image in place, keeping its id.
// Nothing when the pixels do not match the size or no texture could be made.
std::optional<Texture> put_premultiplied_texture(const std::string& name,
                                                 std::span<const std::uint8_t> rgba, int width,
                                                 int height);

// Destroys the texture `name`, if there is one.
void release_texture(const std::string& name);

// Destroys every texture (the window does so before its context goes).
void release_textures();
// How many times release_textures ran: a texture id kept from an earlier count is gone.
std::uint64_t texture_generation();

// How textures reach the screen: the window's renderer, or a substitute where there is no GPU
// (headless tests). `create` gets premultiplied pixels and returns 0 on failure; `update`
// replaces a texture's whole image (any size) and returns false on failure. Without `update` a
// replaced texture is made anew.
struct TextureUploader {
    std::function<std::uintptr_t(const std::uint8_t* rgba, int width, int height)> create;
    std::function<void(std::uintptr_t)> destroy;
    std::function<bool(std::uintptr_t, const std::uint8_t* rgba, int width, int height)> update;
};
void set_texture_uploader(TextureUploader uploader);

}  // namespace tidebell::ui
