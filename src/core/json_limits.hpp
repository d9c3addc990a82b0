// Limits on JSON that comes from outside the program (files, services): how deep it may nest.
#pragma once

#include <string_view>

namespace tidebell {

// Copying, printing or destroying a JSON value recurses once per level, so text nested deeper
// than this is refused before it becomes a value. The program's own documents nest a few
// levels deep.
inline constexpr int kMaxJsonDepth = 512;

// True when the text opens arrays and objects deeper than `max_depth` (brackets inside
// strings do not count). A cheap scan; it does not validate the JSON.
bool json_nesting_exceeds(std::string_view text, int max_depth = kMaxJsonDepth);

}  // namespace tidebell
