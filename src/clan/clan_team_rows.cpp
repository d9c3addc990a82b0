/*
 * Reads clan-battle team rows from answers of several shapes and reduces them to at most one Alpha
 * and one Bravo. Each reader first gathers rows and then passes them through
 * alpha_bravo_divisions, which keeps the first row of each team, so the order of gathering decides
 * which source within an answer wins. merge_division_rows lays newer rows over older ones, and
 * alpha_bravo_pair fills the gaps with blank rows. Input of the wrong shape gives an empty result,
 * not an error.
 */
#include "clan/clan_team_rows.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// A member that is present and not null, else nothing.
const json* present(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    // Points into the caller's JSON, so it is valid only while that object lives unchanged.
    return &*it;
}

bool is_team(const std::string& label) {
    return label == "Alpha" || label == "Bravo";
}

// Steps 2 and 3 of the team-row reading: the "alpha"/"bravo" objects, then every team list.
std::vector<DivisionRow> named_and_listed_rows(const json& value, bool with_category) {
    std::vector<DivisionRow> rows;
    // The named objects are read before the lists, so an "alpha" object beats an Alpha entry in
    // "teams".
    for (auto [lower, upper] : {std::pair{"alpha", "Alpha"}, std::pair{"bravo", "Bravo"}}) {
        const json* team = pick_value(value, {lower, upper});
        if (team != nullptr && team->is_object()) rows.push_back(division_row_named(upper, *team));
    }
    for (const char* key : {"teams", "divisions", "ratings", "cwTeams", "cw_teams"}) {
        auto it = value.find(key);
        if (it == value.end() || !it->is_array()) continue;
        for (const json& item : *it) {
            if (!item.is_object()) continue;
            // "category" names a team only for callers that ask for it; in other answers an entry
            // known by its category alone is skipped.
            const std::string name =
                with_category
                    ? pick_field(item, {"name", "category", "division", "divisionName", "team"})
                    : pick_field(item, {"name", "division", "divisionName", "team"});
            if (is_team(normalize_team_label(name))) rows.push_back(division_row_from_json(item));
        }
    }
    return rows;
}

// The index is the league number in the claninfo answer, 0 for Hurricane to 4 for Squall, so the
// order must not change.
constexpr std::array<std::string_view, 5> kLeagueNames = {"Hurricane", "Typhoon", "Storm", "Gale",
                                                          "Squall"};
// Division n stands at index n - 1.
constexpr std::array<std::string_view, 10> kDivisionNumerals = {"I",  "II",  "III",  "IV", "V",
                                                                "VI", "VII", "VIII", "IX", "X"};

}  // namespace

// " Team Alpha " gives "Alpha"; text that names neither team is only trimmed and keeps its case,
// so "Gamma " gives "Gamma".
std::string normalize_team_label(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    const std::string lower = unicode_lower(trimmed);
    if (lower == "division alpha" || lower == "team alpha" || lower == "alpha") return "Alpha";
    if (lower == "division bravo" || lower == "team bravo" || lower == "bravo") return "Bravo";
    return std::string(trimmed);
}

DivisionRow division_row_from_json(const json& item) {
    DivisionRow row;
    if (!item.is_object()) return row;
    row.name = normalize_team_label(pick_field(
        item, {"name", "category", "division", "divisionName", "division_name", "team"}));
    row.win_rate = value_as_rate(pick_value(item, {"winRate", "win_rate", "wr"}));
    row.battles = value_as_i64(pick_value(item, {"battles", "battleCount"}));
    // The label and the rank come from one reading, so that a rank written into the label is also
    // the row's season_rank.
    std::tie(row.league, row.season_rank) = league_fields_from_json(item);
    return row;
}

// The label is taken as it stands, so the caller must pass the final team name; it is set even
// when the value is no object.
DivisionRow division_row_named(std::string_view label, const json& value) {
    DivisionRow row;
    row.name = std::string(label);
    if (!value.is_object()) return row;
    row.win_rate = value_as_rate(
        pick_value(value, {"winRate", "win_rate", "wr", "ratingsWinRate", "ratings_winrate"}));
    row.battles = value_as_i64(pick_value(value, {"battles", "battleCount", "battle_count"}));
    std::tie(row.league, row.season_rank) = league_fields_from_json(value);
    return row;
}

std::pair<std::string, std::int64_t> league_fields_from_json(const json& value) {
    std::string label;
    std::int64_t rank = 0;
    const json* record = pick_value(value, {"seasonRecord", "season_record"});
    // The season record is asked first, and the outer object then fills in the label and the rank
    // separately, so the two may come from different places.
    if (record != nullptr && record->is_object()) {
        label = pick_field(*record, {"tier", "league", "division", "name"});
        rank = value_as_i64(present(*record, "rank"));
    }
    if (label.empty())
        label =
            pick_field(value, {"tier", "league", "cwLeague", "cw_league", "tbLeague", "tb_league"});
    if (rank == 0) rank = value_as_i64(pick_value(value, {"rank", "seasonRank", "season_rank"}));
    // A tier "Gale" with rank 3 becomes "Gale", the separator and "3". A rank of 0 or less is not
    // shown.
    if (rank > 0 && !label.empty()) label += std::string(kLabelSeparator) + std::to_string(rank);
    // Reached only when no label was found above; the new key here is "lastSeasonLeague", and its
    // text is returned without a rank even if one was read.
    if (label.empty()) {
        label = pick_field(value, {"league", "cwLeague", "cw_league", "tbLeague", "tb_league",
                                   "lastSeasonLeague"});
    }
    return {label, rank};
}

std::vector<DivisionRow> alpha_bravo_divisions(const std::vector<DivisionRow>& rows) {
    std::optional<DivisionRow> alpha, bravo;
    for (const DivisionRow& row : rows) {
        const std::string label = normalize_team_label(row.name);
        // Any label but "Alpha" points at the bravo slot for a moment; the is_team test below must
        // therefore come before the store, or a foreign row would land in Bravo.
        auto& slot = label == "Alpha" ? alpha : bravo;
        if (!is_team(label) || slot) continue;
        slot = row;
        // The stored name is the normalized one, so later comparisons by exact name work for a row
        // that came in as "team alpha".
        slot->name = label;
    }
    std::vector<DivisionRow> kept;
    if (alpha) kept.push_back(std::move(*alpha));
    if (bravo) kept.push_back(std::move(*bravo));
    return kept;
}

// Rows are replaced whole, not field by field: a newer Alpha without a win rate also removes the
// older Alpha's rate. With Alpha and Bravo first and a new Bravo second, the result is the old
// Alpha and the new Bravo.
std::vector<DivisionRow> merge_division_rows(const std::vector<DivisionRow>& first,
                                             const std::vector<DivisionRow>& second) {
    std::vector<DivisionRow> merged;
    // Remembers where each name sits in merged, so a replacement keeps its place and the order of
    // first appearance holds.
    std::map<std::string, std::size_t> place;
    auto store = [&](const DivisionRow& row) {
        if (auto it = place.find(row.name); it != place.end()) {
            merged[it->second] = row;
        } else {
            place.emplace(row.name, merged.size());
            merged.push_back(row);
        }
    };
    for (const DivisionRow& row : first) {
        // Unnamed rows are dropped from the first list only; those of the second are stored under
        // the empty name.
        if (!row.name.empty()) store(row);
    }
    for (const DivisionRow& row : second)
        store(row);
    return merged;
}

// Returns two rows in fixed order whatever comes in: a lone Bravo gives a blank Alpha followed by
// that Bravo, and an empty list gives two blank rows.
std::vector<DivisionRow> alpha_bravo_pair(const std::vector<DivisionRow>& rows) {
    std::vector<DivisionRow> kept = alpha_bravo_divisions(rows);
    std::vector<DivisionRow> pair;
    for (const char* label : {"Alpha", "Bravo"}) {
        auto it = std::find_if(kept.begin(), kept.end(),
                               [&](const DivisionRow& row) { return row.name == label; });
        if (it != kept.end()) {
            pair.push_back(*it);
        } else {
            DivisionRow empty;
            empty.name = label;
            pair.push_back(std::move(empty));
        }
    }
    return pair;
}

std::vector<DivisionRow> team_rows_from_answer(const json& value) {
    if (!value.is_object()) return {};
    std::vector<DivisionRow> rows = named_and_listed_rows(value, false);
    // An answer without team rows may still carry a league or rate for the clan as a whole; that
    // becomes a single Alpha row, and one of the two values is enough.
    if (rows.empty()) {
        const std::string league = pick_field(
            value, {"league", "cwLeague", "cw_league", "lastSeasonLeague", "last_season_league"});
        const std::optional<double> rate = value_as_rate(pick_value(
            value, {"ratingsWinRate", "ratings_winrate", "ratingsWr", "currentRatingsWinRate"}));
        if (!rate && league.empty()) return {};
        DivisionRow row;
        row.name = "Alpha";
        row.win_rate = rate;
        row.league = league;
        rows.push_back(std::move(row));
    }
    return alpha_bravo_divisions(rows);
}

std::vector<DivisionRow> read_clan_wars_season_teams(const json& answer) {
    if (!answer.is_object()) return {};
    auto season = answer.find("clanWarsSeason");
    if (season == answer.end() || !season->is_object()) return {};
    // Rows of a season may name their team by "category", so that key is allowed here.
    return alpha_bravo_divisions(named_and_listed_rows(*season, true));
}

std::optional<DivisionRow> read_claninfo_rating(const json& entry) {
    const std::int64_t team = value_as_i64(present(entry, "team_number"));
    // A missing or unreadable team_number reads as 0 and is refused here with all other numbers.
    if (team != 1 && team != 2) return std::nullopt;
    DivisionRow row;
    row.name = team == 1 ? "Alpha" : "Bravo";
    row.battles = value_as_i64(present(entry, "battles_count"));
    const std::int64_t wins = value_as_i64(present(entry, "wins_count"));
    // Guards the division: with no battles the rate stays absent and is not 0. 7 wins in 8 battles
    // give 87.5.
    if (row.battles >= 1) {
        row.win_rate =
            one_decimal(static_cast<double>(wins) / static_cast<double>(row.battles) * 100.0);
    }
    const json* position = present(entry, "max_position");
    // A position that is no object is treated as missing. Each value below is taken from the
    // position first and from the entry itself when the position lacks it.
    if (position != nullptr && !position->is_object()) position = nullptr;
    const json* division_value = position != nullptr ? present(*position, "division") : nullptr;
    const std::int64_t division =
        value_as_i64(division_value != nullptr ? division_value : present(entry, "division"));
    const json* rating_value =
        position != nullptr ? present(*position, "division_rating") : nullptr;
    const std::int64_t rating = value_as_i64(
        rating_value != nullptr ? rating_value
                                : pick_value(entry, {"division_rating_max", "division_rating"}));
    std::string label;
    // Division 3 with rating 45 gives "III", the separator and "45". A division outside 1 to 10
    // gives no label, and the rating is then left out of the text but still kept as season_rank.
    if (division >= 1 && division <= 10)
        label = std::string(kDivisionNumerals[static_cast<std::size_t>(division - 1)]);
    if (rating >= 1 && !label.empty())
        label += std::string(kLabelSeparator) + std::to_string(rating);
    // Decided before the league is read: an absent league reads as 0, a valid league number, so it
    // cannot show that an entry holds data.
    if (row.battles < 1 && label.empty()) return std::nullopt;
    const json* league_value = position != nullptr ? present(*position, "league") : nullptr;
    if (league_value == nullptr) league_value = present(entry, "league");
    // Unreadable values (absent, null, containers, texts that are no number) read as 0, and so
    // as the first league, exactly as value_as_i64 gives them.
    const std::int64_t league = value_as_i64(league_value);
    // The range check keeps the index inside the five names; any other number leaves cw_league as
    // it was.
    if (league >= 0 && league <= 4)
        row.cw_league = std::string(kLeagueNames[static_cast<std::size_t>(league)]);
    // league holds the division and rating text, while the league's name goes to cw_league.
    row.league = std::move(label);
    row.season_rank = rating;
    return row;
}

std::vector<DivisionRow> read_claninfo_teams(const json& answer) {
    const json* view = present(answer, "clanview");
    if (view == nullptr || !view->is_object()) return {};
    const json* ladder = present(*view, "wows_ladder");
    if (ladder == nullptr || !ladder->is_object()) return {};
    const std::int64_t season = value_as_i64(present(*ladder, "season_number"));
    const json* ratings = present(*ladder, "ratings");
    // Ratings count only for a known season. An entry without a season number reads as 0 and so
    // cannot equal a season above 0.
    if (season > 0 && ratings != nullptr && ratings->is_array()) {
        std::vector<DivisionRow> rows;
        for (const json& item : *ratings) {
            if (!item.is_object() || value_as_i64(present(item, "season_number")) != season)
                continue;
            if (auto row = read_claninfo_rating(item)) rows.push_back(std::move(*row));
        }
        // If no rating of the season gives a row, the ladder object itself is read below as a
        // single entry, which yields at most one team.
        if (!rows.empty()) return alpha_bravo_divisions(rows);
    }
    std::vector<DivisionRow> rows;
    if (auto row = read_claninfo_rating(*ladder)) rows.push_back(std::move(*row));
    return alpha_bravo_divisions(rows);
}

// A win rate of 0 counts as data because it is present, while 0 battles do not. season_rank and
// cw_league are not looked at, so a row with only those counts as empty.
bool division_has_data(const DivisionRow& row) {
    return !trim_unicode(row.league).empty() || row.win_rate.has_value() || row.battles >= 1;
}

}  // namespace tidebell
