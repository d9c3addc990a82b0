/*
 * Decodes the builds recorded in a replay and finds one by player name. The top level is strict: a
 * wrongly typed "loading", "ready", "error" or "builds" fails the answer. Inside a build the
 * reading is loose: a value of the wrong type counts as missing, so one odd build does not cost
 * the others.
 */
#include "ui/status/replay_builds.hpp"

#include <array>
#include <utility>

#include "core/json_strict.hpp"
#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

namespace {

using nlohmann::json;

// The keys checked for `has_lists`. "modules" is not decoded into items, yet a filled list of it
// still sets the flag.
constexpr std::array<const char*, 5> kRecordedBuildLists = {"skills", "upgrades", "consumables",
                                                            "signals", "modules"};

// Gives null for a value that is not an object too, so callers can pass any list element
// unchecked.
const json* build_member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it != object.end() ? &*it : nullptr;
}

std::optional<std::string> build_text(const json& object, std::string_view key) {
    const json* value = build_member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// A JSON integer that is not negative, as the skill ids and badge numbers are written.
std::optional<std::uint64_t> build_unsigned(const json* value) {
    if (value == nullptr) return std::nullopt;
    // Tested first because is_number_integer also holds for unsigned values; read as signed, one
    // above the int64 range would come out negative and be lost.
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer()) {
        const auto signed_value = value->get<std::int64_t>();
        if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
    }
    return std::nullopt;
}

std::vector<std::pair<std::uint32_t, std::uint64_t>> chosen_skills_of(const json& build) {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> chosen;
    const json* skills = build_member(build, "skills");
    if (skills == nullptr || !skills->is_array()) return chosen;
    std::uint64_t position = 0;
    for (const json& element : *skills) {
        // Counts every element, including those skipped for lack of an id, so the fallback order
        // is the 1-based place in the written list. [{"id": 7}, {}, {"id": 5}] gives (7, 1) and
        // (5, 3). The pairs stay in list order and are not sorted by `order`.
        ++position;
        const auto id = build_unsigned(build_member(element, "id"));
        if (!id) continue;
        const auto order = build_unsigned(build_member(element, "order"));
        // Only the low 32 bits name a skill.
        chosen.emplace_back(static_cast<std::uint32_t>(*id), order.value_or(position));
    }
    return chosen;
}

std::vector<BuildItem> items_of(const json& build, std::string_view key) {
    std::vector<BuildItem> items;
    const json* list = build_member(build, key);
    if (list == nullptr || !list->is_array()) return items;
    for (const json& element : *list) {
        if (!element.is_object()) continue;
        // A missing name becomes an empty text, but a missing icon or index stays absent, so it
        // can be told from an empty one.
        items.push_back({build_text(element, "name").value_or(""), build_text(element, "icon"),
                         build_text(element, "index")});
    }
    return items;
}

RecordedBuild recorded_build_of(const json& build) {
    RecordedBuild decoded;
    decoded.name = build_text(build, "name").value_or("");
    decoded.species = build_text(build, "species").value_or("");
    decoded.skills = chosen_skills_of(build);
    decoded.upgrades = items_of(build, "upgrades");
    decoded.consumables = items_of(build, "consumables");
    decoded.signals = items_of(build, "signals");
    // One list with an element is enough, whatever that element is: "upgrades": [5] sets the flag
    // although items_of keeps nothing from it.
    for (const char* key : kRecordedBuildLists)
        if (const json* list = build_member(build, key);
            list != nullptr && list->is_array() && !list->empty())
            decoded.has_lists = true;
    return decoded;
}

}  // namespace

// With duplicate names the first build wins. The pointer refers into `builds` and is valid only
// until that vector changes or is destroyed.
const RecordedBuild* ReplayBuilds::build_of(std::string_view player) const {
    for (const RecordedBuild& build : builds)
        if (build.name == player) return &build;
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
        if (list->is_array()) {
            builds.builds.reserve(list->size());
            // An element that is not an object still adds a record, with empty texts and lists.
            for (const json& build : *list)
                builds.builds.push_back(recorded_build_of(build));
        } else {
            read.fail("builds", strict_json::type_error(*list, "a sequence"));
        }
    }
    if (!read.ok()) return JsonRead<ReplayBuilds>::failure(read.error());
    return {std::move(builds), {}};
}

}  // namespace tidebell::ui
