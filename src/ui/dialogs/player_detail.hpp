// The player detail window's body: the title row, the ship header, the statistics column (the
// "Ship" and "Account" cards, recent form, the finished battle's tiles, damage by type and
// ribbons), the build column beside it for allies, and the button to the player's page on the
// statistics site. The model functions decide every text, colour and section without the
// toolkit; the draw functions below them only lay the model out.
//
// Sections: report row · model · prepared inputs · card pieces · statistics column · window body.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_row.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/colour.hpp"
#include "ui/dialogs/build_viewer.hpp"
#include "ui/dialogs/detail_cards.hpp"
#include "ui/layout.hpp"
#include "ui/status/replay_report.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

class WindowRequests;

// --- Report row -------------------------------------------------------------------------------

// The ribbons of a finished battle, in display order.
enum class Ribbon : std::uint8_t {
    Citadels,
    Fires,
    Floods,
    Crits,
    TorpedoHits,
    SecondaryHits,
    Planes,
    Spotted
};
inline constexpr std::size_t kRibbonCount = 8;

// The per-battle results the window shows of a report row beside the player row.
struct ReportRow {
    bool has_battle_result = false;
    std::optional<double> battle_pr;
    bool battle_pr_estimated = false;
    std::optional<double> damage;
    std::optional<double> potential_damage;
    std::optional<double> spotting_damage;
    std::optional<double> received_damage;
    std::optional<double> frags;
    std::optional<double> hits;
    std::optional<double> xp;
    std::optional<double> battle_survival;  // seconds
    std::optional<double> distance;         // kilometres
    std::optional<double> dmg_main;
    std::optional<double> dmg_secondary;
    std::optional<double> dmg_torpedo;
    std::optional<double> dmg_fire;
    std::array<std::int64_t, kRibbonCount> ribbons{};
};

// The results of a row's battle values: the values as they are, the estimate flag only beside a
// battle rating, each ribbon count from a whole value within the signed 64-bit range (anything
// else counts 0).
ReportRow report_row_of(const BattleResultValues& values);

// --- Model ------------------------------------------------------------------------------------

inline constexpr Colour kMissingStatColour = rgb(0x687684);

// The win rate's colour on its scale (fourth step #15803d), the rating's on the PR scale (fourth
// step #047857); #687684 when the value is missing. NaN takes the scale's last colour.
Colour detail_wr_colour(std::optional<double> win_rate);
Colour detail_pr_colour(std::optional<double> rating);

// What a "Ship" or "Account" card shows.
struct StatCardModel {
    std::string title;
    std::string win_rate;  // "54.0%" or "—"
    Colour win_rate_colour;
    std::string rating;  // "~1550" or "—"
    Colour rating_colour;
    std::string battles;     // compact, or "—"
    std::string avg_damage;  // compact, or "—" (also below 0.5)
};
StatCardModel stat_card_model(std::string title, std::optional<double> win_rate,
                              std::optional<double> rating, bool rating_estimated,
                              std::optional<double> battles, std::optional<double> avg_damage);

// The recent-form line: shown when the form win rate is a finite 0 … 100 and the battle and day
// counts are above 0. The comparison with the career win rate is left out alone when the
// account win rate is missing or not finite.
struct RecentForm {
    std::string win_rate;  // "57.5%"
    Colour win_rate_colour;
    std::string span;                   // "last 12 battles · 3 days"
    std::optional<RichText> vs_career;  // "+3.2pp vs career", green at 0 or more, else red
};
std::optional<RecentForm> recent_form(const PlayerStats& stats);

// The "This battle" card: two rows of four tiles and the footer ("Alive 1:05  ·  12.3 km
// sailed"), none when neither part is known.
struct BattleTiles {
    std::vector<StatCard> first;
    std::vector<StatCard> second;
    std::optional<std::string> footer;
};
BattleTiles battle_tiles(const ReportRow& report);
// "Alive m:ss" of the seconds alive: clamped at 0 (NaN as 0), truncated to whole seconds.
std::string alive_text(double seconds);
// "—" when missing or below 0.5 in magnitude, else rounded half away from zero with groups.
std::string xp_text(std::optional<double> xp);

// One bar of the "Damage by type" card.
struct BarEntry {
    std::string label;
    double value = 0.0;
    Colour colour;
};
struct DamageBreakdown {
    std::vector<BarEntry> entries;
    double scale = 1.0;  // the largest value, at least 1
};
// Main battery, secondaries, torpedoes, fire and the rest of "damage" (never below 0), those
// above 0 in that order; none without a battle result, without damage above 0, or with fewer
// than two types left.
std::optional<DamageBreakdown> damage_breakdown(const ReportRow& report);
// A bar's value text: "1.25M" from a million, "12.3K" from ten thousand, else the value rounded
// half away from zero with groups (NaN as 0).
std::string bar_value_text(double value);

// "Citadels ×2", … for every ribbon counted at least once, in display order.
std::vector<ChipItem> ribbon_chips(const ReportRow& report);

// The content width of the window: the window width, at most the viewport less 80; the
// viewport less 80 for a width that is not a number.
float detail_content_width(float window_width, float viewport_width);
// The profile button's text, and whether it shows.
std::string profile_button_text(std::string_view name);
bool profile_button_shown(const PlayerRow& row, bool hidden);

// --- Prepared inputs --------------------------------------------------------------------------

// Everything the body draws that is prepared from the records: the battle's results and the
// build column.
struct PlayerDetailModel {
    ReportRow report;
    BuildColumn builds;
};

// Keeps the model of the open window and prepares it anew only when the clicked row's results,
// the battle's builds, the community build or the matched name changed. UI thread only.
struct PlayerDetailCache {
    bool decoded = false;
    BattleResultValues result;
    std::optional<ReplayBuilds> battle_builds;
    std::optional<CommunityBuild> meta_build;
    bool meta_loading = false;
    std::string match_name;
    std::string ship_class;
    PlayerDetailModel model;
    std::uint64_t decode_count = 0;  // how often the model was prepared, for the benchmark
};
const PlayerDetailModel& cached_player_detail(PlayerDetailCache& cache,
                                              const PlayerDetailInputs& inputs,
                                              const ResultRow& clicked);

// --- Card pieces ------------------------------------------------------------------------------

// A "Ship" or "Account" card in the detail card frame.
void stat_card(const StatCardModel& model);

// --- Statistics column ------------------------------------------------------------------------

void stat_card_body(const StatCardModel& model);
void player_card(const StatCardModel& model);
void recent_form_row(const RecentForm& form);
void hidden_profile_row();
void player_damage_breakdown(std::string_view title, const BattleTiles& tiles);
void bar_list_card_body(std::string_view title, const DamageBreakdown& breakdown);
void chip_list_card_body(std::string_view title, const std::vector<ChipItem>& chips);
// The statistics column: the cards of the player's statistics (or the hidden or missing line),
// then the finished battle's cards when the report has a result.
void player_stats_popup(const std::optional<PlayerStats>& stats, bool hidden,
                        const ReportRow& report);

// --- Window body ------------------------------------------------------------------------------

// Opens the player's page: account id, name and region ("" when none).
using OpenProfile = std::function<void(std::int64_t, const std::string&, const std::string&)>;

// Everything drawn inside the "player_detail" window, each frame.
void player_detail_body(DialogFrame& frame, const PlayerDetailInputs& inputs,
                        const PlayerDetailModel& model, const OpenProfile& open_profile,
                        BuildIconSource icons, WindowRequests& window);

// The window's body as the application draws it: the prepared model kept in a cache of the UI
// thread, the profile button opening the page through the command layer, icons downloaded.
void player_detail_dialog(const Dialogs& dialogs, DialogFrame& frame,
                          const PlayerDetailInputs& inputs, const ShellCommands& shell,
                          WindowRequests& window);

}  // namespace tidebell::ui
