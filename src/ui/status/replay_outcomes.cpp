/*
 * Turns a JSON object of file names and outcome words into a map, all or nothing: the first value
 * that is not a text ends the decode with an error naming its file.
 */
#include "ui/status/replay_outcomes.hpp"

#include <utility>

#include "core/json_strict.hpp"
#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

using nlohmann::json;

// The view points into the map's own string, so it must not outlive the record or that entry. The
// map's transparent comparator finds `file` without building a string.
std::string_view ReplayOutcomes::of(std::string_view file) const {
    const auto it = by_file.find(file);
    return it == by_file.end() ? std::string_view() : std::string_view(it->second);
}

JsonRead<ReplayOutcomes> decode_replay_outcomes(const json& answer) {
    ReplayOutcomes outcomes;
    if (answer.is_null()) return {std::move(outcomes), {}};
    if (std::string error = expect_object(answer); !error.empty())
        return JsonRead<ReplayOutcomes>::failure(std::move(error));
    for (const auto& [file, value] : answer.items()) {
        std::string outcome;
        if (std::string error = strict_json::read_text(value, outcome); !error.empty())
            return JsonRead<ReplayOutcomes>::failure(strict_json::at_field(file, error));
        outcomes.by_file.emplace(file, std::move(outcome));
    }
    return {std::move(outcomes), {}};
}

}  // namespace tidebell::ui
