/*
 * Decides what to show from the decoded answers and the player's identity, and keeps nothing
 * between calls. The filters expect a query already run through cb_query, since they upper-case
 * only the text they search. For the end screen the arguments fix the order: cb_game_reconstructed
 * gives the flag that helps pick the roster, and flag and roster then help pick the body.
 * cb_mask_roster renames players in place, while cb_end_screen_roster returns a copy, so masking
 * that copy leaves the stored answer's names intact.
 */
#include "ui/clan/cb_live_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "ui/clan/cb_demo.hpp"
#include "ui/clan/cb_texts.hpp"

namespace tidebell::ui {

namespace {

// The query must already be upper-cased: "abc" would miss the tag "ABC", because only the text is
// converted here.
bool holds_query(std::string_view text, std::string_view query) {
    return unicode_upper(text).find(query) != std::string::npos;
}

}  // namespace

// --- Decisions --------------------------------------------------------------------------------

std::vector<CbGame> filter_matchups(std::span<const CbGame> matchups, std::string_view query) {
    std::vector<CbGame> out;
    for (const CbGame& game : matchups)
        if (query.empty() || holds_query(game.a.tag, query) || holds_query(game.b.tag, query))
            out.push_back(game);
    return out;
}

std::vector<CbLadderEntry> filter_ladder_rows(std::span<const CbLadderEntry> rows,
                                              std::string_view query) {
    std::vector<CbLadderEntry> out;
    for (const CbLadderEntry& row : rows)
        if (query.empty() || holds_query(row.tag, query) || holds_query(row.name, query))
            out.push_back(row);
    return out;
}

std::vector<std::string> other_player_names(std::span<const CbRosterPlayer> players,
                                            std::string_view own_name_lower) {
    std::vector<std::string> names;
    // Names are returned as spelled, with outer blanks and repeats kept, because cb_mask_roster
    // looks them up by exact text. An empty own name excludes nobody.
    for (const CbRosterPlayer& player : players) {
        const std::string_view trimmed = trim_unicode(player.name);
        if (trimmed.empty()) continue;
        if (!own_name_lower.empty() && unicode_lower(trimmed) == own_name_lower) continue;
        names.push_back(player.name);
    }
    return names;
}

bool str_less_ci(std::string_view a, std::string_view b) {
    return unicode_lower(a) < unicode_lower(b);
}

std::string cb_query(std::string_view search) {
    return unicode_upper(trim_unicode(search));
}

std::string cb_own_clan_tag(const CbSelf& self, std::string_view dashboard_tag) {
    // A tag made only of blanks counts as missing, so the next source is tried.
    for (std::string_view tag :
         {std::string_view(self.clan_tag), std::string_view(self.sign_in_clan_tag), dashboard_tag})
        if (const std::string_view trimmed = trim_unicode(tag); !trimmed.empty())
            return std::string(trimmed);
    return {};
}

std::string cb_own_name(const CbSelf& self) {
    if (const std::string_view name = trim_unicode(self.name); !name.empty())
        return std::string(name);
    return std::string(trim_unicode(self.nickname));
}

std::span<const CbGame> cb_matchup_rows(const AnswerSlot<CbMatchupsAnswer>& answer) {
    // The returned span points into the answer's record, so it must not be used after that record
    // is replaced or changed.
    if (!answer.record) return {};
    return answer.record->matchups;
}

std::span<const CbLadderEntry> cb_standing_rows(const AnswerSlot<CbLadderAnswer>& answer) {
    if (!answer.record) return {};
    return answer.record->standings;
}

CbView cb_effective_tab(std::optional<CbView> chosen, bool have_matchups) {
    if (chosen) return *chosen;
    return have_matchups ? CbView::Matches : CbView::Ladder;
}

void order_standings(std::vector<CbLadderEntry>& rows) {
    // Missing, zero and negative ranks share the largest key. Ranks 2, none, 1, 0 come out as 1,
    // 2, none, 0, the last two in answer order thanks to the stable sort.
    const auto key = [](const CbLadderEntry& row) {
        return row.rank && *row.rank >= 1 ? *row.rank : std::numeric_limits<std::int64_t>::max();
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const CbLadderEntry& a, const CbLadderEntry& b) {
        return key(a) < key(b);
    });
}

std::optional<CbProjection> cb_own_projection(std::span<const CbLadderEntry> rows,
                                              std::string_view own_tag,
                                              std::span<const CbGame> matchups) {
    if (own_tag.empty()) return std::nullopt;
    const auto own = std::find_if(rows.begin(), rows.end(), [&](const CbLadderEntry& row) {
        return ascii_iequal(row.tag, own_tag);
    });
    if (own == rows.end() || !own->division_rating) return std::nullopt;
    const std::string_view league = own->league ? league_key(*own->league).value_or("") : "";
    const auto swings = clan_rating_deltas(matchups, own_tag, kRecentSwingCount);
    // The rating goes in as a whole number, so 1234.5 counts as 1235.
    return project_cb_promotion(league, static_cast<std::uint64_t>(own->division),
                                round_i64(*own->division_rating), swings);
}

bool cb_game_reconstructed(const CbGame& game) {
    if (game.source == "reconstructed") return true;
    // Both conditions are needed: a game without survivors but with a known map is not treated as
    // reconstructed.
    return game.a.survivors + game.b.survivors <= 0 && game.map.empty();
}

std::optional<CbRoster> cb_end_screen_roster(const CbGame& game, bool reconstructed, bool demo,
                                             const AnswerSlot<CbDetailAnswer>& detail) {
    // A reconstructed demo game gets no demo teams and falls through to the detail answer.
    if (!reconstructed && demo) return demo_roster_for(game);
    if (detail.record) return detail.record->roster;
    return std::nullopt;
}

void cb_mask_roster(CbRoster& roster, const CbGame& game, std::string_view own_tag,
                    std::string_view own_name) {
    const std::string_view tag = trim_unicode(own_tag);
    const std::string_view a = trim_unicode(game.a.tag);
    const std::string_view b = trim_unicode(game.b.tag);
    std::string_view label_a = "Player";
    std::string_view label_b = "Player";
    // Side a is tested first, so it becomes the ally side if both tags match. Without a match both
    // sides keep "Player".
    if (!tag.empty() && ascii_iequal(tag, a)) {
        label_a = "Ally";
        label_b = "Enemy";
    } else if (!tag.empty() && ascii_iequal(tag, b)) {
        label_a = "Enemy";
        label_b = "Ally";
    }
    // Without an own name this key is empty, and the player's own entry is renamed like the
    // others.
    const std::string own_key = unicode_lower(trim_unicode(own_name));
    for (const auto& [team, side_label] :
         {std::pair{&roster.team_a, label_a}, std::pair{&roster.team_b, label_b}}) {
        std::vector<std::string> aliases = other_player_names(*team, own_key);
        // Each team is numbered on its own, in lower-cased name order: Zed, amy and Bo get 3, 1
        // and 2.
        std::stable_sort(
            aliases.begin(), aliases.end(),
            [](const std::string& x, const std::string& y) { return str_less_ci(x, y); });
        // Neighbouring exact repeats collapse into one entry, so players spelled alike share a
        // number.
        aliases.erase(std::unique(aliases.begin(), aliases.end()), aliases.end());
        // The list holds copies, so renaming a player does not disturb later lookups. Both skips
        // below must match those in other_player_names, or a name would be missing from the list
        // and become a bare "Player".
        for (CbRosterPlayer& player : *team) {
            const std::string_view trimmed = trim_unicode(player.name);
            if (trimmed.empty()) continue;
            if (!own_key.empty() && unicode_lower(trimmed) == own_key) continue;
            const auto found = std::find(aliases.begin(), aliases.end(), player.name);
            player.name = found == aliases.end() ? std::string("Player")
                                                 : std::string(side_label) + " " +
                                                       std::to_string(found - aliases.begin() + 1);
        }
    }
}

CbEndScreenBody cb_end_screen_body(const CbGame& game, bool reconstructed,
                                   const std::optional<CbRoster>& roster, bool demo,
                                   const AnswerSlot<CbDetailAnswer>& detail) {
    if (reconstructed) return CbEndScreenBody::Reconstructed;
    if (roster && !roster->team_a.empty()) return CbEndScreenBody::Teams;
    // Demo mode yields the teams body even without a roster, so whoever draws it must cope with
    // none.
    if (demo) return CbEndScreenBody::Teams;
    // An answer that arrived but did not decode has no record. It counts as finished and ends in
    // Unavailable, not in endless loading.
    const bool fetching = !detail.answer || (detail.record && detail.record->state.loading);
    if (game.id && *game.id >= 0 && fetching) return CbEndScreenBody::Loading;
    return CbEndScreenBody::Unavailable;
}

std::string cb_end_screen_unavailable_text(const AnswerSlot<CbDetailAnswer>& detail) {
    const std::string_view error = detail.answer ? cb_answer_error(detail) : std::string_view();
    if (!error.empty()) return "Couldn't load the end-screen: " + std::string(error);
    return "End-screen not available for this game.";
}

std::optional<std::int64_t> cb_season(const AnswerSlot<CbMatchupsAnswer>& answer) {
    if (!answer.record) return std::nullopt;
    if (answer.record->season) return answer.record->season;
    // This can still be none: later games are not consulted when the first one has no season.
    if (!answer.record->matchups.empty()) return answer.record->matchups.front().season;
    return std::nullopt;
}

}  // namespace tidebell::ui
