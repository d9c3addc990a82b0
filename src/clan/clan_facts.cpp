/*
 * Merges live clan facts into a dashboard and words the note that says where its figures come
 * from. fetch_clan_activity works on a copy and makes no request itself: it checks that both sides
 * mean the same clan, takes over the name and member count, and then lets clan_data_note choose
 * the wording from what the merged dashboard holds. Facts that cannot be used leave the dashboard
 * as it was.
 */
#include "clan/clan_facts.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// An absent tag gives "", which the caller reads as unknown and not as a different clan.
std::string upper_tag_of(const json& object) {
    auto it = object.find("tag");
    if (it == object.end()) return {};
    return unicode_upper(trim_unicode(value_text(*it)));
}

// Accepts null so that the result of pick_value can be passed straight in.
bool non_empty_array(const json* value) {
    return value != nullptr && value->is_array() && !value->empty();
}

bool has_other_data(const json& dashboard) {
    if (non_empty_array(pick_value(dashboard, {"wrTrends", "wr_trends"}))) return true;
    if (auto it = dashboard.find("divisions"); it != dashboard.end() && non_empty_array(&*it))
        return true;
    auto recruitment = dashboard.find("recruitment");
    if (recruitment == dashboard.end() || !recruitment->is_object()) return false;
    if (non_empty_array(pick_value(*recruitment, {"topCandidates", "top_candidates"}))) return true;
    // Presence is enough here; the figure itself is not looked at.
    return pick_value(*recruitment, {"suggestedMinPr", "suggested_min_pr", "avgRecruitWr",
                                     "avg_recruit_wr"}) != nullptr;
}

}  // namespace

std::string clan_data_note(std::int64_t members, bool has_activity, bool has_other_data,
                           bool sample) {
    std::string note =
        fmt::format("Live from Wargaming: {} members (clan cap {}).", members, kClanMemberCap);
    // Activity outranks the other data: with both present only an activity sentence is added. A
    // sample without activity falls through to the last two wordings.
    if (has_activity && sample) {
        note += " Demo activity \u2014 member count is live from Wargaming.";
    } else if (has_activity) {
        note += " Clan activity from brinedex.";
    } else if (has_other_data) {
        note += " Clan activity and Alpha/Bravo ratings shown below.";
    } else {
        note += " Click Load data for clan activity and Alpha/Bravo ratings.";
    }
    return note;
}

json fetch_clan_activity(const json& dashboard, const json& live) {
    if (!dashboard.is_object()) return json::object();
    json merged = dashboard;
    if (!live.is_object() || live.empty()) return merged;

    const std::string dashboard_tag = upper_tag_of(merged);
    const std::string live_tag = upper_tag_of(live);
    // Facts of another clan must not be merged. " tide" and "TIDE" count as equal, and a tag
    // missing on either side does not block the merge.
    if (!dashboard_tag.empty() && !live_tag.empty() && dashboard_tag != live_tag) return merged;

    if (auto name = live.find("name"); name != live.end()) {
        const std::string text(trim_unicode(value_text(*name)));
        if (!text.empty()) merged["name"] = text;
    }
    auto count_it = live.find("members_count");
    const std::int64_t count = count_it == live.end() ? 0 : value_as_i64(*count_it);
    // The name is already merged by now, so facts with a name but no usable count still rename the
    // clan, without a note or the real-members mark.
    if (count < 1) return merged;
    const std::int64_t members = std::min(count, kClanMemberCap);

    // Indexing a string or a number by key would throw, so any activity that is not an object is
    // replaced first.
    if (!merged.contains("activity") || !merged["activity"].is_object())
        merged["activity"] = json::object();
    // This reference stays valid while keys are added to `merged` below, because nlohmann::json
    // keeps object members in a std::map.
    json& activity = merged["activity"];
    activity["members_total"] = members;
    merged["membersReal"] = true;

    const bool sample = merged.contains("mock") && is_truthy(merged["mock"]);
    const std::int64_t week =
        value_as_i64(pick_value(activity, {"battles_last_7d", "battlesLast7d"}));
    const std::int64_t month =
        value_as_i64(pick_value(activity, {"battles_last_30d", "battlesLast30d"}));
    const bool participation =
        pick_value(activity, {"participation_pct", "participationPct"}) != nullptr;
    // Battles count from 1 upwards, participation by being there. With 0 battles and a
    // participation of 47.5 the note speaks of activity, but "activityReal" is not set.
    const bool has_activity = week >= 1 || month >= 1 || participation;
    if (!sample && (week >= 1 || month >= 1)) merged["activityReal"] = true;

    merged["dataNote"] = clan_data_note(members, has_activity, has_other_data(merged), sample);
    return merged;
}

}  // namespace tidebell
