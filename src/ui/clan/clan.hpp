// The Clan tab: the user's own clan as a dashboard — a header with emblem, name, tag, region,
// member count and clan-battle league, the "Activity" figures, the win-rate trend beside the
// clan wars table, and the recruitment figures with their candidates. Every frame the view reads
// the stored clan dashboard answer by key, decides texts and colours with the pure functions
// below and draws the cards.
//
// Sections: reading answers · header · activity · win-rate trend · clan wars table ·
// recruitment · drawing.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/colour.hpp"
#include "ui/icons.hpp"
#include "ui/widgets.hpp"

namespace tidebell {
struct ApiState;
}

namespace tidebell::ui {

struct AppState;
class WindowRequests;

// ---- Reading answers ----
//
// Answers are read strictly by key: only a JSON number is a number (digits in a text are not),
// only a JSON integer is an integer (12.0 is not), and a value of another type counts as missing.

// The elements of the array under `key`; empty when the value is not an object or the member is
// missing or not an array.
std::span<const nlohmann::json> clan_array(const nlohmann::json& answer, std::string_view key);

// ---- Header ----

// The clan-battle league the header shows: the first team of `divisions` whose trimmed
// `cw_league` and `league` texts name a league, with its `season_rank` when that is an integer of
// at least 1, else 0.
struct ClanLeague {
    std::string key;  // the league's key word ("typhoon")
    std::int64_t season_rank = 0;
};
std::optional<ClanLeague> clan_league(std::span<const nlohmann::json> divisions);

// What the header shows, decided from the answer (any JSON value).
struct ClanHeader {
    std::string title;                     // the name, else the tag as "[IRGL]"
    std::string sub_line;                  // "[IRGL]  ·  EU  ·  37 members", the parts present
    std::string initials;                  // the tag's first three characters
    Colour league_colour;                  // the league's colour, else the accent red
    std::optional<std::string> pill;       // the league's name in capitals
    std::optional<std::string> rank_line;  // "CLAN BATTLES · RANK 12"
};
ClanHeader clan_header(const nlohmann::json& answer);

// The emblem drawn into a 52 × 52 box centred on `centre`: the texture scaled by
// min(52 / w, 52 / h), keeping its aspect ratio.
Rect emblem_rect(ImVec2 centre, int texture_width, int texture_height);

// ---- Activity ----

// The notice over the header: none in demo mode or for a non-object answer; the sample-data
// notice when `mock` is true, else the estimated-baseline notice when `baselineReal` is false.
std::optional<std::string_view> clan_notice(const nlohmann::json& answer, bool demo);

// The weighted mean win rate of the `wrTrends` elements that are objects with a numeric win rate
// (`winRate`, `win_rate`, `wr`), each weighing its `battles` when above 0, else 1. None without
// such an element.
std::optional<double> weighted_trend_win_rate(std::span<const nlohmann::json> trends);

// The figures of the "Activity" card in their order: members, participation, battles in 7 days
// and, when the trends give one, the recent average win rate. Captions in capitals.
std::vector<StatCard> activity_figures(const nlohmann::json& activity,
                                       std::span<const nlohmann::json> trends);

// Participation colour: green from 75 %, amber from 50 %, red below, bright when missing.
Colour participation_colour(std::optional<double> percent);

// ---- Win-rate trend ----

// One column per `wrTrends` element in stored order: caption `period` (a non-empty text), else
// `label` (a text), else empty; the win rate (0 without one) in its win-rate scale colour.
std::vector<ChartBar> clan_trend_rows(std::span<const nlohmann::json> trends);

// ---- Clan wars table ----

// One body row of the clan wars table.
struct ClanBattleRow {
    std::string team;                       // empty when missing
    std::optional<std::string> league_key;  // a recognised league: drawn as its chip
    std::string league_text;                // otherwise this label …
    Colour league_text_colour;              // … in this colour ("—" in muted grey)
    std::string battles;                    // "12", "—"
    std::string win_rate;                   // "54.0%", "—"
    Colour win_rate_colour;
};
ClanBattleRow clan_battle_row(const nlohmann::json& division);

// ---- Recruitment ----

// The three recruitment figures: "MIN PR", "AVG RECRUIT WR", "MIN WR".
std::vector<StatCard> recruitment_figures(const nlohmann::json& recruitment);

// One body row of the candidates table.
struct RecruitRow {
    std::string name;
    std::string pr;
    Colour pr_colour;
    std::string win_rate;
    Colour win_rate_colour;
    std::string battles;
    std::optional<std::int64_t> account_id;  // only a JSON integer of at least 1: the row links
    std::string region;                      // as stored, untrimmed
};
RecruitRow recruit_row(const nlohmann::json& candidate);

// The player's page on the statistics site: "/player/", the region trimmed and lower-cased as
// one encoded path segment ("eu" when it is blank), "/" and the account id.
std::string recruit_player_url(std::string_view region, std::int64_t account_id);

// ---- Drawing ----

// The inside of the "Activity" card: the title's caption and rule, then the figures side by side.
void clan_stat_tiles(std::string_view title, std::span<const StatCard> figures);

// The two-card row: the "Win-rate trend" card and the "Clan wars" card in equal columns.
void clan_trend_panel(std::span<const nlohmann::json> trends,
                      std::span<const nlohmann::json> divisions, WindowRequests& window);
// The inside of the "Win-rate trend" card.
void clan_trend_card(std::string_view title, std::span<const nlohmann::json> trends,
                     WindowRequests& window);
// "Not enough rated battles for a trend yet.", centred.
void trend_empty_note();

// The inside of the "Clan wars" card.
void clan_battle_table(std::string_view title, std::span<const nlohmann::json> rows);

// The inside of the "Recruitment" card. A click on a candidate that carries an account id opens
// the player's page through `open_url`.
void clan_recruitment_panel(std::string_view title, const nlohmann::json& recruitment);

// The Clan tab's body, drawn at the cursor; `answer` is a copy of the stored clan dashboard
// answer (null while none is stored).
void show_clan_dashboard(AppState& state, ApiState& api, const nlohmann::json& answer, bool demo,
                         WindowRequests& window);

}  // namespace tidebell::ui
