/*
 * Folds region text onto three names by exact match after trimming and lower-casing, so " SEA "
 * gives "asia".
 */
#include "core/region.hpp"

#include "core/text_util.hpp"

namespace tidebell {

std::string normalize_region(std::string_view text) {
    const std::string region = ascii_lower(trim_ascii(text));
    if (region == "asia" || region == "sea" || region == "sg") return "asia";
    if (region == "na" || region == "us") return "na";
    return "eu";
}

}  // namespace tidebell
