/*
 * Resolves paths through the error_code overload, so an unresolvable path raises no exception.
 */
#include "paths.hpp"

namespace tidebell {

namespace fs = std::filesystem;

fs::path canonical_path(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    return ec ? path : resolved;
}

}  // namespace tidebell
