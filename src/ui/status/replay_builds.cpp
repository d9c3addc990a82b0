#include "ui/status/replay_builds.hpp"

#include <utility>

#include "core/json_strict.hpp"
#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

using nlohmann::json;

const json* ReplayBuilds::build_of(std::string_view player) const {
    for (const json& build : builds) {
        if (!build.is_object()) continue;
        const auto name = build.find("name");
        if (name != build.end() && name->is_string() &&
            name->get_ref<const std::string&>() == player)
            return &build;
    }
    return nullptr;
}

JsonRead<ReplayBuilds> decode_replay_builds(const json& answer) {
    ReplayBuilds builds;
    if (answer.is_null()) return {std::move(builds), {}};
    FieldReader read(answer, MissingMembers::Skip);
    read.boolean("loading", builds.loading);
    read.boolean("ready", builds.ready);
    read.text("error", builds.error);
    if (const json* list = read.find("builds")) {
        if (list->is_array())
            builds.builds = list->get<std::vector<json>>();
        else
            read.fail("builds", strict_json::type_error(*list, "a sequence"));
    }
    if (!read.ok()) return JsonRead<ReplayBuilds>::failure(read.error());
    return {std::move(builds), {}};
}

}  // namespace tidebell::ui
