// The Clan tab: the user's own clan as a dashboard — a header with emblem, name, tag, region,
// member count and clan-battle league, the "Activity" figures, the win-rate trend beside the
// clan wars table, and the recruitment figures with their candidates. The view draws the
// dashboard record decoded once when its answer changed (ui/status/clan_dashboard.hpp); the pure
// functions below decide texts and colours from it.
//
// Sections: header · activity · win-rate trend · clan wars table · recruitment · drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "players/clan_records.hpp"
#include "ui/colour.hpp"
#include "ui/icons.hpp"
#include "ui/status/answer_fields.hpp"
#include "ui/status/clan_dashboard.hpp"
#include "ui/widgets.hpp"

namespace tidebell {}

namespace tidebell::ui {

class WindowRequests;

// ---- Header ----

// The clan-battle league the header shows: the first team of `divisions` whose trimmed
// `cw_league` and `league` texts name a league, with its `season_rank` when at least 1, else 0.
struct ClanLeague {
    std::string key;  // the league's key word ("typhoon")
    std::int64_t season_rank = 0;
};
std::optional<ClanLeague> clan_league(std::span<const DivisionRow> divisions);

// What the header shows, decided from the dashboard.
struct ClanHeader {
    std::string title;                     // the name, else the tag as "[IRGL]"
    std::string sub_line;                  // "[IRGL]  ·  EU  ·  37 members", the parts present
    std::string initials;                  // the tag's first three characters
    Colour league_colour;                  // the league's colour, else the accent red
    std::optional<std::string> pill;       // the league's name in capitals
    std::optional<std::string> rank_line;  // "CLAN BATTLES · RANK 12"
};
// `member_count` is the answer's "members_total" when written as an integer (a float such as 37.0
// shows no count).
ClanHeader clan_header(const ClanStats& stats, std::optional<std::int64_t> member_count);

// The emblem drawn into a 52 × 52 box centred on `centre`: the texture scaled by
// min(52 / w, 52 / h), keeping its aspect ratio.
Rect emblem_rect(ImVec2 centre, int texture_width, int texture_height);

// ---- Activity ----

// The notice over the header: none in demo mode; the sample-data notice for sample figures.
std::optional<std::string_view> clan_notice(const ClanStats& stats, bool demo);

// The weighted mean win rate of the periods that have one, each weighing its battles when above
// 0, else 1. None without such a period.
std::optional<double> weighted_trend_win_rate(std::span<const WrTrendRow> trends);

// The figures of the "Activity" card in their order: members ("31/40", "—/40", "31" or "—" as the
// counts are known), participation, battles in 7 days and, when the trends give one, the recent
// average win rate. Captions in capitals.
std::vector<StatCard> activity_figures(const ClanActivity& activity,
                                       std::span<const WrTrendRow> trends);

// Participation colour: green from 75 %, amber from 50 %, red below, bright when missing.
Colour participation_colour(std::optional<double> percent);

// ---- Win-rate trend ----

// One column per period in stored order: the period as caption, the win rate (0 without one) in
// its win-rate scale colour.
std::vector<ChartBar> clan_trend_rows(std::span<const WrTrendRow> trends);

// ---- Clan wars table ----

// One body row of the clan wars table.
struct ClanBattleRow {
    std::string team;
    std::optional<std::string> league_key;  // a recognised league: drawn as its chip
    std::string league_text;                // otherwise this label …
    Colour league_text_colour;              // … in this colour ("—" in muted grey)
    std::string battles;                    // "12", "—"
    std::string win_rate;                   // "54.0%", "—"
    Colour win_rate_colour;
};
ClanBattleRow clan_battle_row(const DivisionRow& division);

// ---- Recruitment ----

// The three recruitment figures: "MIN PR", "AVG RECRUIT WR", "MIN WR".
std::vector<StatCard> recruitment_figures(const ClanRecruitment& recruitment);

// One body row of the candidates table.
struct RecruitRow {
    std::string name;
    std::string pr;
    Colour pr_colour;
    std::string win_rate;
    Colour win_rate_colour;
    std::string battles;
};
RecruitRow recruit_row(const RecruitCandidate& candidate);

// The player page a candidate's row links to: "https://{site}/player/{region}/{id}", the region
// as the candidate gives it unless it is blank ("eu" then); none without an id of at least 1.
std::optional<std::string> recruit_link(const RecruitCandidate& candidate,
                                        std::string_view site_host);

// Where a clicked candidate row goes: the statistics site's host and the shell's link opener.
struct RecruitLinks {
    std::string_view site_host;
    std::function<void(const std::string& url)> open_url;
};

// ---- Drawing ----

// The inside of the "Activity" card: the title's caption and rule, then the figures side by side.
void clan_stat_tiles(std::string_view title, std::span<const StatCard> figures);

// The two-card row: the "Win-rate trend" card and the "Clan wars" card in equal columns.
void clan_trend_panel(std::span<const WrTrendRow> trends, std::span<const DivisionRow> divisions,
                      WindowRequests& window);
// The inside of the "Win-rate trend" card.
void clan_trend_card(std::string_view title, std::span<const WrTrendRow> trends,
                     WindowRequests& window);
// "Not enough rated battles for a trend yet.", centred.
void trend_empty_note();

// The inside of the "Clan wars" card.
void clan_battle_table(std::string_view title, std::span<const DivisionRow> rows);

// The inside of the "Recruitment" card. Rows of candidates with an id are links: hover outline,
// pointing hand, a click opens the player's page through `links`.
void clan_recruitment_panel(std::string_view title, const ClanRecruitment& recruitment,
                            const RecruitLinks& links);

// The Clan tab's body, drawn at the cursor from the stored dashboard answer: the loading row or
// the error card (also for an answer that did not decode), else the dashboard. Before the first
// answer only an empty header shows.
void show_clan_dashboard(SignInSlots sign_in, const AnswerSlot<ClanDashboardAnswer>& dashboard,
                         bool demo, const RecruitLinks& links, WindowRequests& window);

}  // namespace tidebell::ui
