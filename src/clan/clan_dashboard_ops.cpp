/*
 * Settles which clan and region a dashboard request means, forms the cache keys and builds the
 * dashboard. build_clan_dashboard fixes the region first, since the tag look-up needs it, then the
 * tag, and then chooses between the no-clan answer, the signed-in player's own ratings and a
 * provider or sample dashboard. Clan facts and the player's overview are laid over that last one
 * as JSON. The demo and failure answers start from the same sample record, so the window gets the
 * same kind of object. Nothing is kept here between calls.
 */
#include "clan/clan_dashboard_ops.hpp"

#include "clan/clan_facts.hpp"
#include "clan/clan_lookups.hpp"
#include "clan/clan_player_overview.hpp"
#include "clan/clan_records.hpp"
#include "clan/sample_clan.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "players/battle_clans.hpp"
#include "players/stats_mapping.hpp"
#include "settings/settings.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// The first text that is not blank, as it stands; "" when all are.
std::string first_non_blank(std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts) {
        if (!trim_unicode(text).empty()) return std::string(text);
    }
    return {};
}

// The explanation travels in the error field of an otherwise default record, so the answer keeps
// the form of a dashboard.
json no_clan_dashboard(std::string region) {
    ClanStats stats = clan_stats_default();
    stats.region = std::move(region);
    stats.error = std::string(kNoClanText);
    return clan_dashboard_json(stats);
}

}  // namespace

std::string clan_request_region(std::string_view region, const std::vector<PlayerRow>& allies,
                                const std::vector<PlayerRow>& enemies,
                                std::string_view signed_in_region) {
    if (std::string text = unicode_lower(trim_unicode(region)); !text.empty()) return text;
    for (const auto* team : {&allies, &enemies}) {
        for (const PlayerRow& row : *team) {
            if (row.is_bot) continue;
            // Negative ids are raised to 0 before the look-up. An id without a known region does
            // not end the search; the next human player is tried, through both teams.
            if (auto found = region_from_account_id(std::max<std::int64_t>(row.account_id, 0)))
                return *found;
        }
    }
    // Trimmed only, so unlike the argument above it keeps its letter case.
    if (auto signed_in = trim_unicode(signed_in_region); !signed_in.empty())
        return std::string(signed_in);
    return "eu";
}

std::string command_clan_tag(std::string_view clan_tag, const std::vector<PlayerRow>& allies,
                             const std::vector<PlayerRow>& enemies,
                             const std::optional<std::string>& self_name,
                             std::string_view setting_tag, const ClanSignIn& sign_in) {
    if (auto trimmed = trim_unicode(clan_tag); !trimmed.empty()) return std::string(trimmed);
    const std::string own = resolve_own_clan_tag(allies, enemies, self_name.value_or(""),
                                                 setting_tag, sign_in.clan_tag, sign_in.account_id);
    // When the resolved tag is blank, the sign-in's tag goes before the setting, the reverse of
    // their order in the call above.
    return first_non_blank({own, sign_in.clan_tag, setting_tag});
}

// clan_dashboard_job_failure takes this key apart again, so a change of format must be made in
// both. Tag and region go in as given: callers that want one cache entry per clan must pass one
// spelling.
std::string clan_dashboard_key(std::string_view tag, std::string_view region) {
    return std::string(kClanDashboardKeyPrefix) + std::string(tag) + ":" + std::string(region);
}

std::string clan_stats_key(std::string_view tag, std::string_view region) {
    // The tag is normalised here, so " tide" and "TIDE" share "TIDE:eu"; the region is used as it
    // comes.
    return unicode_upper(trim_unicode(tag)) + ":" + std::string(region);
}

json demo_clan_dashboard(std::string_view tag, std::string_view region) {
    const std::string_view shown = trim_unicode(tag).empty() ? kDemoClanTag : tag;
    return clan_dashboard_json(clan_activity_notes(clan_ratings_view(shown, region), {}));
}

bool has_player_overview(const json& dashboard) {
    if (!dashboard.is_object()) return false;
    auto overview = dashboard.find("playerOverview");
    // The second spelling is tried only when the first key is absent. A null under
    // "playerOverview" gives false without a look at "player_overview".
    if (overview == dashboard.end()) overview = dashboard.find("player_overview");
    if (overview == dashboard.end() || !overview->is_object()) return false;
    auto id = overview->find("account_id");
    if (id == overview->end()) return false;
    // Unsigned has to be tested first: is_number_integer is true for unsigned numbers too, and one
    // beyond the int64 range would turn negative in the signed branch.
    if (id->is_number_unsigned()) return id->get<std::uint64_t>() > 0;
    return id->is_number_integer() && id->get<std::int64_t>() > 0;
}

json add_session_player_overview(const json& dashboard, const ClanSignIn& sign_in,
                                 std::string_view region) {
    // An overview already present is left alone, as it may hold statistics. The one added here has
    // none, so no provider is asked.
    if (!dashboard.is_object() || sign_in.account_id < 1 || has_player_overview(dashboard))
        return dashboard;
    return player_overview_json(dashboard, sign_in.account_id, trim_unicode(sign_in.nickname),
                                region, std::nullopt);
}

std::optional<json> clan_dashboard_job_failure(std::string_view key, std::string_view failure,
                                               const ClanSignIn& sign_in) {
    std::string_view rest = key;
    if (rest.substr(0, kClanDashboardKeyPrefix.size()) == kClanDashboardKeyPrefix)
        rest.remove_prefix(kClanDashboardKeyPrefix.size());
    const std::size_t colon = rest.find(':');
    // "clan_dashboard:TIDE:eu" leaves "TIDE:eu", which splits at index 4 into "TIDE" and "eu".
    // Without a second colon the whole rest is the tag and the region falls back to "eu";
    // "clan_dashboard::eu" has no tag and gives none.
    const std::string_view tag = rest.substr(0, colon);
    std::string region = colon == std::string_view::npos ? "" : std::string(rest.substr(colon + 1));
    if (region.empty()) region = "eu";
    if (tag.empty()) return std::nullopt;
    json dashboard = clan_dashboard_json(clan_ratings_view(tag, region));
    dashboard["error"] = std::string(failure);
    return add_session_player_overview(dashboard, sign_in, region);
}

json clan_dashboard_command_failure(std::string_view clan_tag, std::string_view setting_tag,
                                    std::string_view region) {
    std::string tag(trim_unicode(clan_tag));
    if (tag.empty()) tag = std::string(trim_unicode(setting_tag));
    // There are no rosters or sign-in to consult at this point, so the region comes from the
    // argument alone.
    const std::string place = clan_lookup_region(region);
    if (!tag.empty()) return clan_dashboard_json(clan_ratings_view(tag, place));
    return no_clan_dashboard(place);
}

json fetch_clan_stats_value(std::string_view tag, std::string_view region) {
    json value =
        fetch_wg_clans_list(tag, region, resolve_wg_application_id(), kClanLookupTimeoutSecs);
    // A non-object and an empty object both become {}, which fetch_clan_activity also takes as
    // nothing to merge.
    return value.is_object() && !value.empty() ? value : json::object();
}

std::optional<PlayerStats> signed_in_player_stats(const ClanDashboardInputs& inputs) {
    // The test for an empty callback must come before the call, because calling an empty
    // std::function throws. During a battle the provider is not asked at all.
    if (inputs.sign_in.account_id < 1 || inputs.battle_active || !inputs.player_stats)
        return std::nullopt;
    return inputs.player_stats(inputs.sign_in.account_id,
                               std::string(trim_unicode(inputs.sign_in.nickname)));
}

json build_clan_dashboard(std::string_view clan_tag, std::string_view region,
                          const ClanDashboardInputs& inputs) {
    const ClanSignIn& sign_in = inputs.sign_in;
    const std::string place =
        clan_request_region(region, inputs.allies, inputs.enemies, sign_in.region);
    const bool signed_in = sign_in.account_id >= 1;
    const std::string nickname(trim_unicode(sign_in.nickname));

    // The command resolved the tag and keyed its cache by it; only a blank one is looked up.
    std::string tag(trim_unicode(clan_tag));
    if (tag.empty()) {
        // This look-up may block on the network, and it can still come back empty.
        tag = own_clan_tag_with_lookup(inputs.allies, inputs.enemies, inputs.self_name.value_or(""),
                                       inputs.setting_tag, sign_in.clan_tag, sign_in.account_id,
                                       place, inputs.provider_clan, inputs.service_clan);
    }

    if (tag.empty() && !signed_in) return no_clan_dashboard(place);
    // Signed in but without a clan: the record shows the player's own ratings, and the error field
    // carries an invitation, not a failure. With account id 123 and a blank nickname it begins
    // "Signed in as #123".
    if (tag.empty()) {
        ClanStats record = player_team_ratings(sign_in.account_id, nickname, place,
                                               signed_in_player_stats(inputs));
        record.error = "Signed in as " +
                       (nickname.empty() ? "#" + std::to_string(sign_in.account_id) : nickname) +
                       " \u2014 join a clan to unlock clan analytics";
        return clan_dashboard_json(record);
    }

    std::optional<json> statistics;
    // An unset callback counts as no answer.
    if (inputs.clan_stats) statistics = inputs.clan_stats(tag, place);
    std::optional<ClanStats> record;
    if (inputs.provider_dashboard) record = inputs.provider_dashboard(tag, place);
    // A failed provider (time-out, server error, a refusing answer) is no dashboard: the sample
    // stands in and the failure text is not shown.
    if (record && !record->error.empty()) record.reset();
    const json dashboard = clan_dashboard_json(record ? *record : clan_ratings_view(tag, place));
    // Missing statistics go in as a JSON null, which the merge treats as nothing to add, so the
    // dashboard comes back unchanged.
    json merged = fetch_clan_activity(dashboard, statistics.value_or(json()));
    if (!signed_in) return merged;
    // Unlike add_session_player_overview, this does not check for an existing overview, and it
    // passes the provider's figures when there are any.
    return player_overview_json(merged, sign_in.account_id, nickname, place,
                                signed_in_player_stats(inputs));
}

}  // namespace tidebell
