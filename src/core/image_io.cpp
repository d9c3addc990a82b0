/*
 * Encodes RGBA pixels as PNG in memory, then writes the finished bytes to a file, so a failed
 * encode leaves an existing file untouched.
 */
#include "core/image_io.hpp"

#include <fstream>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace tidebell {

std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t>& rgba, int width, int height) {
    // Four bytes a pixel: a 2 by 3 image needs at least 24, and extra bytes are ignored. Widening
    // before multiplying avoids int overflow.
    if (width <= 0 || height <= 0 ||
        rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return {};
    }
    std::vector<std::uint8_t> out;
    // Captures nothing, so it converts to the plain function pointer stb takes; the output vector
    // arrives through `context`.
    auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        auto* begin = static_cast<std::uint8_t*>(data);
        bytes->insert(bytes->end(), begin, begin + size);
    };
    if (stbi_write_png_to_func(sink, &out, width, height, 4, rgba.data(), width * 4) == 0) {
        return {};
    }
    return out;
}

std::string write_png(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgba,
                      int width, int height) {
    auto bytes = encode_png(rgba, width, height);
    // Empty covers both rejected dimensions and an encoder failure.
    if (bytes.empty()) return "cannot encode the image";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + path.string();
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return out ? std::string() : "cannot write " + path.string();
}

}  // namespace tidebell
