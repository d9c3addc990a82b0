#include "ui/clan/cb_live_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/json_members.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "ui/clan/cb_demo.hpp"
#include "ui/clan/cb_texts.hpp"

namespace tidebell::ui {

using nlohmann::json;

namespace {

constexpr std::size_t kSwingLimit = 10;

std::string trimmed_text(const json& object, std::string_view key) {
    return std::string(trim_unicode(text_member(object, key)));
}

const json& member_or_null(const json& object, std::string_view key) {
    static const json null;
    if (!object.is_object()) return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

bool contains_query(const json& entry, std::string_view key, std::string_view query) {
    return unicode_upper(text_member(entry, key)).find(query) != std::string::npos;
}

}  // namespace

// --- Decisions --------------------------------------------------------------------------------

std::vector<json> filter_matchups(const std::vector<json>& matchups, std::string_view query) {
    std::vector<json> out;
    for (const json& game : matchups)
        if (query.empty() || contains_query(game, "clanA", query) ||
            contains_query(game, "clanB", query))
            out.push_back(game);
    return out;
}

std::vector<json> filter_ladder_rows(const std::vector<json>& rows, std::string_view query) {
    std::vector<json> out;
    for (const json& row : rows)
        if (query.empty() || contains_query(row, "tag", query) ||
            contains_query(row, "name", query))
            out.push_back(row);
    return out;
}

std::vector<std::string> other_player_names(const json& players, std::string_view own_name_lower) {
    std::vector<std::string> names;
    if (!players.is_array()) return names;
    for (const json& player : players) {
        const std::string name = text_member(player, "name");
        const std::string_view trimmed = trim_unicode(name);
        if (trimmed.empty()) continue;
        if (!own_name_lower.empty() && unicode_lower(trimmed) == own_name_lower) continue;
        names.push_back(name);
    }
    return names;
}

bool str_less_ci(std::string_view a, std::string_view b) {
    return unicode_lower(a) < unicode_lower(b);
}

std::string cb_query(std::string_view search) {
    return unicode_upper(trim_unicode(search));
}

std::string cb_own_clan_tag(const json& status, std::string_view dashboard_tag) {
    if (std::string tag = trimmed_text(status, "self_clan_tag"); !tag.empty()) return tag;
    if (std::string tag = trimmed_text(member_or_null(status, "wg_auth"), "clan_tag"); !tag.empty())
        return tag;
    return std::string(trim_unicode(dashboard_tag));
}

std::string cb_own_name(const json& status) {
    if (std::string name = trimmed_text(status, "self_name"); !name.empty()) return name;
    return trimmed_text(member_or_null(status, "wg_auth"), "nickname");
}

std::vector<json> cb_answer_list(const std::optional<json>& answer, std::string_view key) {
    if (!answer) return {};
    const json& list = member_or_null(*answer, key);
    if (!list.is_array()) return {};
    return std::vector<json>(list.begin(), list.end());
}

bool cb_answer_loading(const std::optional<json>& answer, bool demo) {
    if (demo) return false;
    if (!answer) return true;
    return bool_member(*answer, "loading");
}

CbView cb_effective_tab(std::optional<CbView> chosen, bool have_matchups) {
    if (chosen) return *chosen;
    return have_matchups ? CbView::Matches : CbView::Ladder;
}

void order_standings(std::vector<json>& rows) {
    const auto key = [](const json& row) {
        const auto rank = json_int(row, "rank");
        return rank && *rank >= 1 ? *rank : std::numeric_limits<std::int64_t>::max();
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const json& a, const json& b) { return key(a) < key(b); });
}

std::optional<CbProjection> cb_own_projection(const std::vector<json>& rows,
                                              std::string_view own_tag,
                                              const json& matchups_answer) {
    if (own_tag.empty()) return std::nullopt;
    const auto own = std::find_if(rows.begin(), rows.end(), [&](const json& row) {
        const json& tag = member_or_null(row, "tag");
        return tag.is_string() && ascii_iequal(tag.get_ref<const std::string&>(), own_tag);
    });
    if (own == rows.end()) return std::nullopt;
    const auto index = json_int(*own, "league");
    const std::string_view league = index ? league_key(*index).value_or("") : "";
    const std::int64_t division = json_truncated(*own, "division");
    const auto rating = json_number(*own, "divisionRating");
    if (!rating) return std::nullopt;
    const auto swings = clan_rating_deltas(matchups_answer, own_tag, kSwingLimit);
    return project_cb_promotion(league, static_cast<std::uint64_t>(division), round_i64(*rating),
                                swings);
}

bool cb_game_reconstructed(const json& game) {
    if (!game.is_object()) return true;
    if (text_member(game, "source") == "reconstructed") return true;
    const double survivors = json_number(game, "clanASurvivors").value_or(0.0) +
                             json_number(game, "clanBSurvivors").value_or(0.0);
    return survivors < 0.5 && text_member(game, "map").empty();
}

json cb_end_screen_roster(const json& game, bool reconstructed, bool demo,
                          const std::optional<json>& detail) {
    if (!reconstructed && demo) return demo_roster_for(game);
    if (detail) {
        const json& roster = member_or_null(*detail, "roster");
        if (roster.is_string()) {
            json parsed = json::parse(roster.get_ref<const std::string&>(), nullptr, false);
            if (!parsed.is_discarded()) return parsed;
        }
    }
    return nullptr;
}

void cb_mask_roster(json& roster, const json& game, std::string_view own_tag,
                    std::string_view own_name) {
    const std::string_view tag = trim_unicode(own_tag);
    const std::string a = trimmed_text(game, "clanA");
    const std::string b = trimmed_text(game, "clanB");
    std::string_view label_a = "Player";
    std::string_view label_b = "Player";
    if (!tag.empty() && ascii_iequal(tag, a)) {
        label_a = "Ally";
        label_b = "Enemy";
    } else if (!tag.empty() && ascii_iequal(tag, b)) {
        label_a = "Enemy";
        label_b = "Ally";
    }
    const std::string own_key = unicode_lower(trim_unicode(own_name));
    if (!roster.is_object()) return;
    for (const auto& [key, side_label] :
         {std::pair{"teamA", label_a}, std::pair{"teamB", label_b}}) {
        const auto team = roster.find(key);
        if (team == roster.end() || !team->is_array()) continue;
        std::vector<std::string> aliases = other_player_names(*team, own_key);
        std::stable_sort(
            aliases.begin(), aliases.end(),
            [](const std::string& x, const std::string& y) { return str_less_ci(x, y); });
        aliases.erase(std::unique(aliases.begin(), aliases.end()), aliases.end());
        for (json& player : *team) {
            if (!player.is_object()) continue;
            const auto name = player.find("name");
            if (name == player.end() || !name->is_string()) continue;
            const std::string_view trimmed = trim_unicode(name->get_ref<const std::string&>());
            if (trimmed.empty()) continue;
            if (!own_key.empty() && unicode_lower(trimmed) == own_key) continue;
            const auto found =
                std::find(aliases.begin(), aliases.end(), name->get_ref<const std::string&>());
            *name = found == aliases.end() ? std::string("Player")
                                           : std::string(side_label) + " " +
                                                 std::to_string(found - aliases.begin() + 1);
        }
    }
}

CbEndScreenBody cb_end_screen_body(const json& game, bool reconstructed, const json& roster,
                                   bool demo, const std::optional<json>& detail) {
    if (reconstructed) return CbEndScreenBody::Reconstructed;
    const json& team_a = member_or_null(roster, "teamA");
    if (team_a.is_array() && !team_a.empty()) return CbEndScreenBody::Teams;
    if (demo) return CbEndScreenBody::Teams;
    const auto id = json_int(game, "id");
    const bool fetching = !detail || bool_member(*detail, "loading");
    if (id && *id >= 0 && fetching) return CbEndScreenBody::Loading;
    return CbEndScreenBody::Unavailable;
}

std::string cb_end_screen_unavailable_text(const std::optional<json>& detail) {
    const std::string error = detail ? text_member(*detail, "error") : std::string();
    if (!error.empty()) return "Couldn't load the end-screen: " + error;
    return "End-screen not available for this game.";
}

std::optional<std::int64_t> cb_season(const std::optional<json>& answer) {
    if (!answer || !answer->is_object()) return std::nullopt;
    if (auto season = json_int(*answer, "season")) return season;
    const json& games = member_or_null(*answer, "matchups");
    if (games.is_array() && !games.empty()) return json_int(games.front(), "season");
    return std::nullopt;
}

}  // namespace tidebell::ui
