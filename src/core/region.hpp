// The publisher's three regions as the program names them.
#pragma once

#include <string>
#include <string_view>

namespace tidebell {

// The region of requests and answers that name none.
inline constexpr std::string_view kDefaultRegion = "eu";

// "asia", "na" or "eu" for any text: trimmed and lower-cased, "asia", "sea" and "sg" give
// "asia", "na" and "us" give "na", everything else (the empty text included) gives "eu".
std::string normalize_region(std::string_view text);

}  // namespace tidebell
