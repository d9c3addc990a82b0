/*
 * Exercises the layer that turns a failing command into a JSON answer. run_command executes a
 * command body and returns its result untouched; when the body throws, the failure text goes to
 * the crash log and to a callback, and the callback's answer is laid over the default that
 * command_fallback_result holds for that label. panic_message covers the step from a caught
 * exception to its text. roster_rows_from_json stands apart from this path and is checked for
 * reading a roster completely or not at all.
 */
#include "commands/command_runner.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/panic_recorder.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::SettingsFolderTest;

TEST(CommandFallback, EveryLabelWithAndWithoutText) {
    // Every member of the state stays present with an empty or false value. The text handed in,
    // "boom", appears nowhere in it, because the message is fixed for this label.
    const json get_state = {{"active", false},
                            {"allies", json::array()},
                            {"ally_summary", json::object()},
                            {"enemies", json::array()},
                            {"enemy_summary", json::object()},
                            {"loading", false},
                            {"match_quality", json::object()},
                            {"message", "Tidebell Agent temporarily unavailable"},
                            {"source_connected", false}};
    struct Case {
        const char* label;
        const char* text;
        json expected;
    };
    // An empty text selects the label's own standard error, such as "simulation unavailable",
    // while a given text replaces it. logout_wg has no standard error and keeps "". A label
    // without an entry of its own gets the general "ok": false form.
    const Case cases[] = {
        {"refresh", "boom", false},
        {"open_url", "", false},
        {"pick_folder", "boom", false},
        {"get_state", "boom", get_state},
        {"logout_wg", "", {{"signed_in", false}, {"error", ""}}},
        {"logout_wg", "boom", {{"signed_in", false}, {"error", "boom"}}},
        {"get_wg_auth_status",
         "",
         {{"signed_in", false}, {"regions", {"eu", "na", "asia"}}, {"error", ""}}},
        {"start_wg_login", "", {{"ok", false}, {"error", "request failed"}}},
        {"finish_wg_login", "boom", {{"ok", false}, {"error", "boom"}}},
        {"simulate_stats", "", {{"error", "simulation unavailable"}}},
        {"simulate_stats", "boom", {{"error", "boom"}}},
        {"get_clan_dashboard",
         "",
         {{"tag", ""}, {"error", "dashboard unavailable"}, {"mock", true}}},
        {"get_clan_dashboard", "boom", {{"tag", ""}, {"error", "boom"}, {"mock", true}}},
        {"get_matchmaking_analysis", "", {{"account_id", 0}, {"error", "matchmaking unavailable"}}},
        {"get_matchmaking_analysis", "boom", {{"account_id", 0}, {"error", "boom"}}},
        {"open_brinedex_player", "boom", {{"ok", false}, {"error", "boom"}}},
        {"no_such_command", "", {{"ok", false}, {"error", "request failed"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(command_fallback_result(c.label, c.text), c.expected) << c.label << " " << c.text;
}

struct RunCommandTest : SettingsFolderTest {
    // Counts the reported failures: none for a body that completes, exactly one for a body that
    // throws.
    testing::PanicRecorder panics;
};

TEST_F(RunCommandTest, AnswersTheBodyWhenItCompletes) {
    // Set only inside the failure callback, so it shows that no fallback answer is even built on
    // success.
    bool built = false;
    const json answer = run_command(
        "get_state",
        [] {
            return json{{"active", true}};
        },
        [&](const std::string&) {
            built = true;
            return json::object();
        });
    EXPECT_EQ(answer, (json{{"active", true}}));
    EXPECT_FALSE(built);
    EXPECT_TRUE(panics.facts().empty());
}

TEST_F(RunCommandTest, FailedStateMergesTheOwnAnswerAndLogsOneLine) {
    const json answer = run_command(
        "get_state", []() -> json { throw std::runtime_error("boom"); },
        [](const std::string& text) {
            return json{{"message", "State error: " + text}};
        });
    EXPECT_EQ(answer["message"], "State error: boom");
    // The callback returned nothing but "message". These members come from the get_state default,
    // so a callback needs to name only what it changes.
    EXPECT_EQ(answer["active"], false);
    EXPECT_EQ(answer["allies"], json::array());
    EXPECT_EQ(answer["match_quality"], json::object());
    EXPECT_EQ(panics.facts().size(), 1u);
    const std::string log = crash_log();
    EXPECT_NE(log.find("api | get_state: boom"), std::string::npos) << log;
}

TEST_F(RunCommandTest, ANonObjectDefaultAnswerStandsAlone) {
    const json answer = run_command(
        "open_brinedex_player", []() -> json { throw std::runtime_error("x"); },
        [](const std::string&) { return json(false); });
    // The default for this label is an object with "ok" and "error". A plain false has no members
    // to lay over it, so it replaces the default whole.
    EXPECT_EQ(answer, json(false));
}

TEST_F(RunCommandTest, AFailureWithoutTextIsAnUnknownError) {
    // A thrown int is no std::exception and carries no text, so both the callback and the log
    // receive "unknown error" in its place.
    const json answer = run_command(
        "set_replays_path_from_user", []() -> json { throw 42; },
        [](const std::string& text) {
            return json{{"ok", false}, {"error", text}};
        });
    EXPECT_EQ(answer, (json{{"ok", false}, {"error", "unknown error"}}));
    EXPECT_NE(crash_log().find("set_replays_path_from_user: unknown error"), std::string::npos);
}

TEST(PanicMessage, TextsOfCaughtFailures) {
    EXPECT_EQ(panic_message(std::make_exception_ptr(std::runtime_error("bad"))), "bad");
    // An empty what() stays empty and does not become "unknown error", which is kept for failures
    // that have no text at all.
    EXPECT_EQ(panic_message(std::make_exception_ptr(std::runtime_error(""))), "");
    EXPECT_EQ(panic_message(std::make_exception_ptr(std::string("text"))), "text");
    EXPECT_EQ(panic_message(std::make_exception_ptr(7)), "unknown error");
    EXPECT_EQ(panic_message(nullptr), "unknown error");
}

TEST(RosterRows, AllRowsOrNone) {
    const json row = {{"name", "Alpha"}, {"account_id", 5}};
    EXPECT_EQ(roster_rows_from_json(json{{"allies", {row, row}}}, "allies").size(), 2u);
    // One unreadable entry, the 5, discards the valid row before it too, so a caller never works
    // with a partial team.
    EXPECT_TRUE(roster_rows_from_json(json{{"allies", {row, 5}}}, "allies").empty());
    // A single object where a list belongs, a missing key and a top level that is no object all
    // give an empty list without throwing.
    EXPECT_TRUE(roster_rows_from_json(json{{"allies", row}}, "allies").empty());
    EXPECT_TRUE(roster_rows_from_json(json{{"allies", {row}}}, "enemies").empty());
    EXPECT_TRUE(roster_rows_from_json(json::array(), "allies").empty());
}

}  // namespace
}  // namespace tidebell
