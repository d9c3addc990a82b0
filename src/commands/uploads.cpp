/*
 * Answers the program's upload calls without sending anything: three bodies are empty and
 * upload_battle_builds returns an empty optional, so a thread started on one ends at once.
 */
#include "commands/uploads.hpp"

namespace tidebell {

void upload_finished_replay(const std::filesystem::path&) {}

std::optional<BuildUploadResult> upload_battle_builds(const std::string&, std::string_view,
                                                      std::string_view,
                                                      const std::vector<PlayerRow>&,
                                                      const std::vector<PlayerRow>&) {
    return std::nullopt;
}

void upload_match_samples() {}

void upload_cb_matchups(const std::string& /*region*/) {}

}  // namespace tidebell
