// PNG encoding of RGBA pixel buffers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tidebell {

// Encodes width × height RGBA pixels (rows top to bottom) as PNG bytes; empty on failure.
std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t>& rgba, int width, int height);

// Writes the PNG to `path`. Returns an empty text on success, else the error.
std::string write_png(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgba,
                      int width, int height);

}  // namespace tidebell
