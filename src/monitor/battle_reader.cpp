#include "monitor/battle_reader.hpp"

#include "core/text_util.hpp"

namespace tidebell {

bool is_replay_extension(std::string_view extension) {
    return extension.size() == 10 && ascii_lower(extension) == "wowsreplay";
}

}  // namespace tidebell
