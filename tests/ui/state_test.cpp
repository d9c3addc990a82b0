/*
 * Checks how the app's first state is put together from three sources: the saved settings, the
 * environment variables and the sign-in status. Most tests build a state through one helper and
 * compare single fields, often from a table of inputs with the expected result beside each.
 * Between them the tables fix which inputs are trimmed, which ignore case and what an unknown
 * value falls back to. The last two tests cover clearing the replay caches and the slot that hands
 * over an update manifest.
 */
#include "ui/state.hpp"

#include <gtest/gtest.h>

#include <map>

#include "app/app_commands.hpp"
#include "ui/app.hpp"
#include "ui/report/history_records.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;

// An environment of the given variables only.
EnvLookup env_of(std::map<std::string, std::string> vars) {
    // The lookup owns its map, so it stays valid after the caller's is gone. A missing name gives
    // nullopt while a variable set to empty text gives "", a difference that the start switches
    // depend on.
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Only the settings are required; left alone, the other two mean no variables set and a status
// object without fields.
AppState state_from(const json& settings, std::map<std::string, std::string> env = {},
                    const json& wg_status = json::object()) {
    return initial_app_state(wg_status, start_settings_from(settings), env_of(std::move(env)));
}

// Vectors compare in order, so this also fixes the order of the default columns.
const std::vector<BattleColumn> kDefaultColumns = {BattleColumn::ShipWr, BattleColumn::AccWr,
                                                   BattleColumn::Dmg, BattleColumn::ShipBtl};

TEST(AppStateDefaults, NothingSetOpensTheBattleViewWithDefaults) {
    const AppState state = state_from(json::object());
    EXPECT_EQ(state.nav.view, AppView::Battle);
    EXPECT_FALSE(state.nav.analysis_open);
    EXPECT_EQ(state.roster.battle_view_mode, BattleViewMode::Fleet);
    EXPECT_EQ(state.roster.rating_metric, RatingMetric::Pr);
    EXPECT_EQ(state.roster.roster_sort, RosterSort::None);
    EXPECT_EQ(state.roster.battle_columns, kDefaultColumns);
    EXPECT_FALSE(state.dialogs.help_open || state.dialogs.settings_open ||
                 state.dialogs.auth_open || state.dialogs.chat_open ||
                 state.dialogs.share_prompt_open || state.dialogs.search_open);
    EXPECT_EQ(state.sign_in.region, "eu");
    EXPECT_EQ(state.clan.cb_region, "eu");
    EXPECT_FALSE(state.nav.cb_view.has_value());
    EXPECT_FALSE(state.prefs.share_battle_data);  // no user setting chosen
    EXPECT_EQ(state.ui.armor_note_values, kFirstArmorPresetValues);
    EXPECT_EQ(state.ui.armory_calibre, 460.0);
    EXPECT_DOUBLE_EQ(state.whatif.whatif_hit_rate, 0.42);
    EXPECT_DOUBLE_EQ(state.whatif.whatif_survival_rate, 0.62);
    EXPECT_DOUBLE_EQ(state.whatif.whatif_spotting_share, 0.18);
    // The slot exists from the start but holds nothing. This is an assertion that stops the test
    // because the next line dereferences the pointer.
    ASSERT_NE(state.update.update_slot, nullptr);
    EXPECT_FALSE(state.update.update_slot->copy().has_value());
    // The bare record (before construction) assumes consent.
    EXPECT_TRUE(AppState().prefs.share_battle_data);
}

// Unknown names are dropped while order and repeats are kept: xp, nope, xp gives Xp twice. Names
// are trimmed and matched without case, so " Frags " counts. When no valid name is left, or the
// stored value is not an array, the defaults apply.
TEST(AppStateSettings, BattleColumnsKeepValidNamesOrDefaults) {
    const struct {
        json stored;
        std::vector<BattleColumn> expected;
    } cases[] = {
        {json::array({"xp", "bogus", "wins"}), {BattleColumn::Xp, BattleColumn::Wins}},
        {json::array({"xp", "nope", "xp"}), {BattleColumn::Xp, BattleColumn::Xp}},
        {json::array({" Frags "}), {BattleColumn::Frags}},
        {json::array({"bogus"}), kDefaultColumns},
        {json::array(), kDefaultColumns},
        {json("xp"), kDefaultColumns},
    };
    for (const auto& c : cases)
        EXPECT_EQ(state_from({{"battle_columns", c.stored}}).roster.battle_columns, c.expected)
            << c.stored.dump();
}

TEST(AppStateSettings, MirrorsTakeOnlyStoredBooleans) {
    // Consent only from the value true: a text "true" reads as off, even beside a setting of
    // the user's own; only an absent key follows whether the user chose any setting.
    EXPECT_FALSE(state_from({{"share_battle_data", "true"}, {"streamer_mode", true}})
                     .prefs.share_battle_data);
    // The sharing key is absent here and the user has chosen another setting, so consent is on.
    EXPECT_TRUE(state_from({{"streamer_mode", true}}).prefs.share_battle_data);
    EXPECT_FALSE(state_from({{"share_battle_data", "true"}}).prefs.share_battle_data);
    EXPECT_FALSE(state_from({{"share_battle_data", false}, {"streamer_mode", true}})
                     .prefs.share_battle_data);
    const AppState state = state_from({{"streamer_mode", true},
                                       {"demo_banner_dismissed", true},
                                       {"minimize_to_tray", true},
                                       {"start_with_windows", "yes"}});
    EXPECT_TRUE(state.prefs.streamer_mode && state.prefs.demo_banner_dismissed &&
                state.prefs.minimize_to_tray);
    // The text "yes" is not a boolean and reads as off.
    EXPECT_FALSE(state.prefs.start_with_windows);
    // Settings that are not an object read as empty.
    EXPECT_FALSE(state_from(json::array()).prefs.share_battle_data);
}

// Unlike the battle layout variable, this one is neither trimmed nor matched without case, so
// "Clan" and " clan" both fall back to Battle. The word "analysis" names no view of its own: it
// stays on Battle and opens the analysis there.
TEST(AppStateEnvironment, ViewIsAnExactWord) {
    const struct {
        const char* value;
        AppView view;
        bool analysis;
    } cases[] = {
        {"battle", AppView::Battle, false},
        {"report", AppView::History, false},
        {"clan", AppView::Clan, false},
        {"cblive", AppView::CbLive, false},
        {"matchmaking", AppView::Matchmaking, false},
        {"simulator", AppView::WhatIf, false},
        {"armory", AppView::Armory, false},
        {"analysis", AppView::Battle, true},
        {"Clan", AppView::Battle, false},
        {" clan", AppView::Battle, false},
        {"", AppView::Battle, false},
    };
    for (const auto& c : cases) {
        const AppState state = state_from(json::object(), {{"TIDEBELL_VIEW", c.value}});
        EXPECT_EQ(state.nav.view, c.view) << c.value;
        EXPECT_EQ(state.nav.analysis_open, c.analysis) << c.value;
    }
}

TEST(AppStateEnvironment, SortMetricAndLayoutWithTheirFallbacks) {
    // The sort is matched with its case: "PR" is not recognised and leaves the roster unsorted,
    // while "btl" is.
    EXPECT_EQ(state_from(json::object(), {{"TIDEBELL_ROSTER_SORT", "PR"}}).roster.roster_sort,
              RosterSort::None);
    EXPECT_EQ(state_from(json::object(), {{"TIDEBELL_ROSTER_SORT", "btl"}}).roster.roster_sort,
              RosterSort::Btl);

    // The layout is trimmed and matched without case, so " TABLE " works.
    EXPECT_EQ(
        state_from(json::object(), {{"TIDEBELL_BATTLE_VIEW", " TABLE "}}).roster.battle_view_mode,
        BattleViewMode::Table);
    // An unknown word in the variable does not reset the layout; the saved setting still counts.
    // Only when that is unknown too, as with "grid" below, does Fleet apply.
    EXPECT_EQ(state_from({{"battle_view", "table"}}, {{"TIDEBELL_BATTLE_VIEW", "tables"}})
                  .roster.battle_view_mode,
              BattleViewMode::Table);
    EXPECT_EQ(state_from({{"battle_view", "grid"}}).roster.battle_view_mode, BattleViewMode::Fleet);

    // The metric follows the same chain: a valid variable beats the setting, an unknown one gives
    // way to it, and an unknown setting ends at Pr.
    EXPECT_EQ(state_from({{"battle_rating_metric", "wr"}}, {{"TIDEBELL_RATING_METRIC", "acc_dmg"}})
                  .roster.rating_metric,
              RatingMetric::AccDmg);
    EXPECT_EQ(state_from({{"battle_rating_metric", "wr"}}, {{"TIDEBELL_RATING_METRIC", "xyz"}})
                  .roster.rating_metric,
              RatingMetric::Wr);
    EXPECT_EQ(state_from({{"battle_rating_metric", "xyz"}}).roster.rating_metric, RatingMetric::Pr);

    // A valid tab in the variable wins over the saved one, here despite its capital letter; an
    // unknown one leaves the saved tab.
    EXPECT_EQ(state_from({{"cb_view", "ladder"}}, {{"TIDEBELL_CB_TAB", "Matches"}}).nav.cb_view,
              CbView::Matches);
    EXPECT_EQ(state_from({{"cb_view", "ladder"}}, {{"TIDEBELL_CB_TAB", "other"}}).nav.cb_view,
              CbView::Ladder);
}

// The sign-in status says "sea" where the state's own regions say "asia", so the value is
// translated on the way in.
TEST(AppStateEnvironment, RegionsFromTheSignInAndTheSetting) {
    const json sea = {{"signed_in", true}, {"account_id", 5012}, {"region", "sea"}};
    AppState state = state_from(json::object(), {}, sea);
    EXPECT_EQ(state.sign_in.region, "asia");
    EXPECT_EQ(state.clan.cb_region, "asia");  // no saved clan-battle region: the sign-in's

    // A region that is not text is ignored, and both regions end at "eu".
    state = state_from(json::object(), {}, json{{"signed_in", false}, {"region", 5}});
    EXPECT_EQ(state.sign_in.region, "eu");
    EXPECT_EQ(state.clan.cb_region, "eu");

    // The saved clan-battle region wins over the sign-in's and is translated as well, from "US" to
    // "na". It leaves the sign-in region alone.
    state = state_from({{"cb_region", "US"}}, {}, sea);
    EXPECT_EQ(state.sign_in.region, "asia");
    EXPECT_EQ(state.clan.cb_region, "na");
    // The status itself is stored untranslated, both the raw answer and the decoded record; only
    // the region fields derived from it change.
    EXPECT_EQ(state.sign_in.auth_status.answer, sea);
    EXPECT_EQ(state.sign_in.auth_status.status.region, "sea");
}

// A switch is off only for the exact text "0". Everything else tried here turns it on, even an
// empty value and "00".
TEST(AppStateEnvironment, StartRequests) {
    const struct {
        const char* name;
        const char* value;
        bool on;
    } switches[] = {
        {"TIDEBELL_HELP_MODAL", "0", false},  {"TIDEBELL_HELP_MODAL", "", true},
        {"TIDEBELL_HELP_MODAL", "00", true},  {"TIDEBELL_SETTINGS_MODAL", "1", true},
        {"TIDEBELL_AUTH_MODAL", "yes", true}, {"TIDEBELL_OPEN_MODAL", "", true},
        {"TIDEBELL_ARMORY_PEN", "0", false},  {"TIDEBELL_ARMORY_PEN", "1", true},
    };
    for (const auto& s : switches) {
        const AppState state = state_from(json::object(), {{s.name, s.value}});
        // Held as a std::string so that the comparisons below look at the text and not at
        // pointers. The last branch takes any name not listed before it, so a new variable in the
        // table needs a branch of its own.
        const std::string name = s.name;
        const bool flag = name == "TIDEBELL_HELP_MODAL"       ? state.dialogs.help_open
                          : name == "TIDEBELL_SETTINGS_MODAL" ? state.dialogs.settings_open
                          : name == "TIDEBELL_AUTH_MODAL"     ? state.dialogs.auth_open
                          : name == "TIDEBELL_OPEN_MODAL"     ? state.dialogs.open_detail_on_start
                                                              : state.ui.armory_pen_view;
        EXPECT_EQ(flag, s.on) << s.name << "=" << s.value;
    }

    // The whole text has to be a number that fits: "+3" gives 3, but a minus sign, a trailing
    // space or no digits give 0. The twenty nines are beyond the 64-bit maximum of about 1.8e19
    // and also give 0 instead of being clamped.
    for (const auto& [value, index] : std::vector<std::pair<std::string, std::uint64_t>>{
             {"+3", 3}, {"12", 12}, {"-1", 0}, {"3 ", 0}, {"", 0}, {"99999999999999999999", 0}})
        EXPECT_EQ(state_from(json::object(), {{"TIDEBELL_REPORT_INDEX", value}}).nav.report_index,
                  index)
            << value;

    // An empty ship reads as no ship at all, whereas the search query further down is kept exactly
    // as given, spaces included.
    EXPECT_FALSE(state_from(json::object(), {{"TIDEBELL_ARMORY_SHIP", ""}}).ui.armory_ship);
    EXPECT_EQ(state_from(json::object(), {{"TIDEBELL_ARMORY_SHIP", "PASB018"}}).ui.armory_ship,
              "PASB018");
    EXPECT_EQ(state_from(json::object(), {{"TIDEBELL_QUERY", " Bob "}}).dialogs.search_query,
              " Bob ");
}

// Every cache and key is filled first, so that the empty values checked afterwards can only come
// from the reset. It has to clear the raw answers, the records decoded from them and the keys
// stored beside them.
TEST(AppStateCaches, ReplayCachesResetTogether) {
    AppState state;
    store_report_answer(state.report, state.report.battle_intel, json{{"file", "a"}},
                        decode_replay_report);
    store_report_answer(state.report, state.report.replay_pr, json{{"ready", true}},
                        decode_replay_ratings);
    store_answer(state.live.ship_builds, json{{"ready", true}}, decode_ship_builds);
    store_report_answer(state.report, state.report.replay_chat, json{{"ready", true}},
                        decode_replay_chat);
    store_report_answer(state.report, state.report.replay_builds, json{{"ready", true}},
                        decode_replay_builds);
    state.live.builds_key = "k";
    state.report.chat_file = "a";
    state.report.builds_file = "a";
    state.report.report_file = "a";
    reset_replay_caches(state);
    EXPECT_FALSE(state.report.battle_intel.answer || state.report.battle_intel.record);
    EXPECT_FALSE(state.report.replay_pr.answer || state.report.replay_chat.answer ||
                 state.report.replay_builds.answer);
    EXPECT_FALSE(state.live.ship_builds.answer || state.live.ship_builds.record);
    EXPECT_TRUE(state.live.builds_key.empty() && state.report.chat_file.empty() &&
                state.report.builds_file.empty());
    EXPECT_EQ(state.report.report_file, "a");  // the selection itself stays
}

// Taking from an empty slot gives no value. After a put, copy reads the version and leaves the
// manifest there, which is why take can still return its notes; the last copy then finds the slot
// empty.
TEST(SharedSlot, TakeEmptiesCopyKeeps) {
    auto slot = make_slot<UpdateManifest>();
    EXPECT_FALSE(slot->take().has_value());
    slot->put(UpdateManifest{.version = "1.9.0", .notes = "notes"});
    EXPECT_EQ(slot->copy()->version, "1.9.0");
    EXPECT_EQ(slot->take()->notes, "notes");
    EXPECT_FALSE(slot->copy().has_value());
}

}  // namespace
}  // namespace tidebell::ui
