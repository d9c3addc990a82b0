/*
 * Decodes the community builds in two manners: the envelope goes through a reader whose error
 * fails the answer, while the builds inside are picked apart by hand and unusable parts are
 * dropped. A build therefore cannot fail the decode, only come out emptier. The record is keyed by
 * the ship id's text as the answer wrote it, and look-ups turn the number into the same form.
 */
#include "ui/status/ship_builds.hpp"

#include <utility>

#include "core/json_strict.hpp"
#include "core/text_util.hpp"
#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

namespace {

using nlohmann::json;

// The service writes the games counted as an integer; anything else counts none.
std::uint64_t games_counted(const json& build) {
    const auto total = build.find("total");
    if (total == build.end()) return 0;
    // Unsigned values are tested first because `is_number_integer` accepts them too, and one above
    // the signed 64-bit maximum would not survive the signed read below.
    if (total->is_number_unsigned()) return total->get<std::uint64_t>();
    if (total->is_number_integer()) {
        const auto value = total->get<std::int64_t>();
        // A negative count such as -5 becomes 0 instead of wrapping to a huge unsigned number. A
        // float such as 12.0 never gets here and counts 0 as well.
        return value > 0 ? static_cast<std::uint64_t>(value) : 0;
    }
    return 0;
}

std::vector<BuildEntry> entries_of(const json& build, std::string_view key) {
    std::vector<BuildEntry> entries;
    const auto list = build.find(key);
    if (list == build.end() || !list->is_array()) return entries;
    for (const json& element : *list) {
        if (!element.is_object()) continue;
        const auto name = element.find("name");
        if (name == element.end() || !name->is_string()) continue;
        const auto& text = name->get_ref<const std::string&>();
        // Trimming serves the blank test alone; the entry keeps the name as sent, with its outer
        // spaces.
        if (trim_unicode(text).empty()) continue;
        const auto pct = element.find("pct");
        entries.push_back(
            {text, pct != element.end() && pct->is_number() ? pct->get<double>() : 0.0});
    }
    return entries;
}

CommunityBuild community_build_of(const json& build) {
    CommunityBuild decoded;
    if (!build.is_object()) return decoded;
    decoded.total = games_counted(build);
    decoded.skills = entries_of(build, "skills");
    decoded.upgrades = entries_of(build, "upgrades");
    return decoded;
}

}  // namespace

const CommunityBuild* ShipBuilds::build_of(std::int64_t ship_id) const {
    // The key must be plain decimal: id 42 finds "42" but not "042". The returned pointer refers
    // into the map, so it lasts only as long as that entry.
    const auto it = builds.find(std::to_string(ship_id));
    return it != builds.end() ? &it->second : nullptr;
}

JsonRead<ShipBuilds> decode_ship_builds(const json& answer) {
    ShipBuilds decoded;
    if (answer.is_null()) return {std::move(decoded), {}};
    FieldReader read(answer, MissingMembers::Skip);
    read.boolean("loading", decoded.loading);
    read.boolean("ready", decoded.ready);
    // Null and false both mean no error, so they must not reach the text reader, which would have
    // to reject them.
    if (const json* error = read.find("error");
        error != nullptr && !error->is_null() && *error != json(false))
        read.text("error", decoded.error);
    // Builds are skipped once the envelope has failed, since the record is then discarded.
    if (const json* builds = read.find("builds"); builds != nullptr && read.ok()) {
        if (!builds->is_object())
            read.fail("builds", strict_json::type_error(*builds, "a map"));
        else
            for (auto it = builds->begin(); it != builds->end(); ++it)
                decoded.builds.emplace(it.key(), community_build_of(it.value()));
    }
    if (!read.ok()) return JsonRead<ShipBuilds>::failure(read.error());
    return {std::move(decoded), {}};
}

}  // namespace tidebell::ui
