#include "armory/armor_service.hpp"

#include <system_error>

#include "core/files.hpp"

namespace tidebell {

std::filesystem::path armor_cache_dir() {
    std::filesystem::path dir = config_dir() / "armor_cache";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

}  // namespace tidebell
