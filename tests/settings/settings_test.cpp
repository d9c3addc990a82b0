// The settings keys: getters and their defaults, environment overrides, setters, the start-up
// settlers, the stored sign-in, and where the built-in secrets live.
#include "settings/settings.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "platform/fake/fake_platform.hpp"
#include "settings/config.hpp"
#include "settings/settings_defaults.hpp"
#include "support/env_guard.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::read_file;
using testing::TempSettings;

// stored() parses the file itself instead of calling load_config(), so a test sees what is really
// on disk, with a protected value still in its protected form. json::parse throws on damaged text,
// so use read_file() where the file may not be valid JSON.
struct SettingsTest : testing::SettingsFolderTest {
    void write_json(const json& value) const { write_config(value.dump()); }
    json stored() const { return json::parse(read_file(config())); }
    testing::EnvGuard& env() { return settings.env(); }
};

// --- Getters ----------------------------------------------------------------------------------

TEST_F(SettingsTest, NoFileGivesEveryDefaultAndWritesNothing) {
    EXPECT_EQ(get_battle_view(), "fleet");
    EXPECT_EQ(get_battle_rating_metric(), "pr");
    EXPECT_EQ(get_battle_columns(), std::nullopt);
    EXPECT_FALSE(is_first_run_done());
    EXPECT_FALSE(minimize_to_tray_enabled());
    EXPECT_EQ(configured_replays_path(), std::nullopt);
    EXPECT_FALSE(share_battle_data_enabled());
    // An unset key stays empty in this struct; the built-in key appears only when
    // resolve_stats_api_key() is asked, as below.
    StatsSettings stats = stats_service_settings();
    EXPECT_EQ(stats.base_url, kStatsServiceBaseUrl);
    EXPECT_EQ(stats.api_key, "");
    EXPECT_EQ(stats.timeout_secs, 8);
    EXPECT_EQ(stats.cache_ttl_secs, 600);
    EXPECT_EQ(resolve_wg_application_id(), kDefaultWgApplicationId);
    EXPECT_EQ(resolve_stats_api_key(), kDefaultStatsApiKey);
    EXPECT_EQ(wg_proxy_url(), kDefaultWgProxyUrl);
    // Checked after all the getters have run, so one that saved its default would be caught here.
    EXPECT_FALSE(fs::exists(config()));
}

// Numbers and booleans are not rejected but read as their JSON text, so 42 gives "42". Null and
// blank texts count as unset.
TEST_F(SettingsTest, TextGettersTrimAndFallBackOnBlanks) {
    struct Case {
        json value;
        std::string view;
    };
    const std::vector<Case> cases = {
        {" table ", "table"}, {"   ", "fleet"}, {"", "fleet"},
        {nullptr, "fleet"},   {42, "42"},       {true, "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        write_json(json{{"battle_view", c.value}, {"battle_rating_metric", c.value}});
        EXPECT_EQ(get_battle_view(), c.view);
        // The cases name only the view. "fleet" therefore means that the getter fell back, and is
        // mapped to the rating metric's own default, "pr".
        EXPECT_EQ(get_battle_rating_metric(), c.view == "fleet" ? "pr" : c.view);
    }
}

// Nothing is converted here, unlike in the text getters: the text "true" and the number 1 both
// read as false.
TEST_F(SettingsTest, BooleanGettersTakeOnlyJsonBooleans) {
    const std::vector<std::pair<json, bool>> cases = {
        {true, true}, {false, false}, {"true", false}, {1, false}, {nullptr, false}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.dump());
        write_json(json{{"first_run_done", value}, {"minimize_to_tray", value}});
        EXPECT_EQ(is_first_run_done(), expected);
        EXPECT_EQ(minimize_to_tray_enabled(), expected);
    }
}

// Elements of another type are dropped one by one, so ["ship_wr", 5, "dmg"] keeps two columns.
// When no string is left the result is nullopt, the same as for an absent key or a value that is
// no array, so a caller cannot tell an empty list from an unset one.
TEST(BattleColumns, KeepsStringElementsInOrderUntrimmed) {
    using Columns = std::optional<std::vector<std::string>>;
    const std::vector<std::pair<json, Columns>> cases = {
        {json::parse(R"({"battle_columns": ["ship_wr", 5, "dmg"]})"),
         std::vector<std::string>{"ship_wr", "dmg"}},
        {json::parse(R"({"battle_columns": [" xp "]})"), std::vector<std::string>{" xp "}},
        {json::parse(R"({"battle_columns": []})"), std::nullopt},
        {json::parse(R"({"battle_columns": [1, 2]})"), std::nullopt},
        {json::parse(R"({"battle_columns": "dmg"})"), std::nullopt},
        {json::object(), std::nullopt},
    };
    for (const auto& [settings, expected] : cases) {
        EXPECT_EQ(battle_columns_from(settings), expected) << settings.dump();
    }
}

TEST(StatsSettingsFrom, NumbersAndNumericTextsWithDefaults) {
    struct Case {
        json value;
        double timeout;
        double ttl;
    };
    // "nan", "inf" and an overflowing number are not lengths of time, though a number parser
    // takes them.
    const double inf = std::numeric_limits<double>::infinity();
    // Each value is stored under both keys. An accepted one gives the same number twice, while 8
    // and 600 mean that both defaults were taken. Text must be a number to its end once trimmed: "
    // 7 " gives 7, but "12s" falls back. Negative numbers pass unchanged, so the caller may
    // receive -3.
    const std::vector<Case> cases = {
        {12.5, 12.5, 12.5}, {"12.5", 12.5, 12.5}, {" 7 ", 7, 7},     {"+3", 3, 3},
        {-3, -3, -3},       {15, 15, 15},         {"abc", 8, 600},   {"12s", 8, 600},
        {"", 8, 600},       {true, 8, 600},       {nullptr, 8, 600}, {json::array(), 8, 600},
        {"nan", 8, 600},    {"inf", 8, 600},      {"1e400", 8, 600}, {inf, 8, 600},
    };
    for (const Case& c : cases) {
        // dump() writes an infinite number as null, so in a failure message the last case looks
        // like the nullptr one.
        SCOPED_TRACE(c.value.dump());
        StatsSettings stats =
            stats_settings_from({{"stats_timeout", c.value}, {"stats_cache_ttl", c.value}});
        EXPECT_EQ(stats.timeout_secs, c.timeout);
        EXPECT_EQ(stats.cache_ttl_secs, c.ttl);
    }
    StatsSettings stats = stats_settings_from({{"stats_api_key", "  k  "}});
    EXPECT_EQ(stats.api_key, "k");
    EXPECT_EQ(stats.base_url, kStatsServiceBaseUrl);
}

// One key outside the ignored five is enough, whatever its value: streamer_mode set to false still
// counts as a choice of the user.
TEST(HasUserSettings, IgnoresTheKeysStartUpWritesByItself) {
    EXPECT_FALSE(has_user_settings(json::object()));
    // An array that contains the word is not an object with that key, so it holds no settings.
    EXPECT_FALSE(has_user_settings(json::array({"streamer_mode"})));
    EXPECT_FALSE(has_user_settings({{"replays_path", "/x"},
                                    {"stats_api_key", "k"},
                                    {"wg_application_id", "a"},
                                    {"share_battle_data", true},
                                    {"share_prompt_done", true}}));
    EXPECT_TRUE(has_user_settings({{"replays_path", "/x"}, {"streamer_mode", false}}));
}

// The variable decides only if it is a known on or off word after trimming and ignoring case.
// "yes", an empty text and blanks are not, and leave the stored value in charge. With neither a
// usable variable nor a stored value, consent is on exactly when has_user_settings() would find a
// user's choice.
TEST(ShareBattleData, EnvironmentOverSettingOverUserSettings) {
    using Env = std::optional<std::string>;
    struct Case {
        json settings;
        Env env;
        bool expected;
    };
    const json share_on = {{"share_battle_data", true}};
    const json share_off = {{"share_battle_data", false}};
    const json only_path = {{"replays_path", "/r"}};
    const json user_set = {{"streamer_mode", true}};
    // The last row is false for two reasons: the text "true" is not the boolean, and replays_path
    // is no user setting. The next test separates the two by adding streamer_mode to the file.
    const std::vector<Case> cases = {
        {share_on, Env(" OFF "), false},
        {share_on, Env("0"), false},
        {share_on, Env("False"), false},
        {share_off, Env("1"), true},
        {share_off, Env("On"), true},
        {share_off, Env("TRUE"), true},
        {share_on, Env("yes"), true},
        {share_off, Env("yes"), false},
        {share_off, Env(""), false},
        {share_on, Env("  "), true},
        {only_path, Env(), false},
        {user_set, Env(), true},
        {{{"share_battle_data", "true"}, {"replays_path", "/r"}}, Env(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.dump() + " env=" + c.env.value_or("<unset>"));
        EXPECT_EQ(share_battle_data_from(c.settings, c.env), c.expected);
    }
}

// Consent is taken only from the value true; an absent key alone falls back to whether the
// user chose any setting, and start-up fills in only an absent key.
TEST_F(SettingsTest, ConsentComesOnlyFromTrueAndOnlyAnAbsentKeyTakesTheDefault) {
    struct Case {
        const char* stored;  // the value of "share_battle_data", or nullptr: absent
        bool consent;
        const char* after_start_up;  // the value after ensure_share_default
    };
    const Case cases[] = {
        {nullptr, true, "true"},
        {"true", true, "true"},
        {"false", false, "false"},
        {"\"false\"", false, "\"false\""},
        {"\"true\"", false, "\"true\""},
        {"0", false, "0"},
        {"1", false, "1"},
        {"null", false, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        // A key of the user's own: an absent consent defaults to on for this file.
        const std::string text =
            c.stored
                ? fmt::format(R"({{"share_battle_data": {}, "streamer_mode": true}})", c.stored)
                : std::string(R"({"streamer_mode": true})");
        write_config(text);
        const json before = json::parse(text);
        EXPECT_EQ(share_consent_from(before), c.consent);
        EXPECT_EQ(share_battle_data_from(before, std::nullopt), c.consent);
        EXPECT_EQ(share_battle_data_enabled(), c.consent);

        // The argument false says that the file is not new. Only the absent key is filled in; a
        // stored null counts as present and stays.
        ensure_share_default(false);
        EXPECT_EQ(stored()["share_battle_data"], json::parse(c.after_start_up));
        // The parsed comparison above would also pass if the same value had been saved again. Only
        // the raw text shows that nothing was written.
        if (c.stored) {
            EXPECT_EQ(read_file(config()), text) << "kept as written, not re-saved";
        }
        EXPECT_EQ(share_battle_data_enabled(), c.consent);

        // Until the user answers.
        ASSERT_TRUE(answer_share_prompt(true));
        // The answer replaces whatever was there, including values of the wrong type such as null
        // or the text "true".
        EXPECT_EQ(stored()["share_battle_data"], json(true));
    }
}

TEST_F(SettingsTest, ShareBattleDataReadsTheVariable) {
    // With true in the file, a false result can come only from the variable, and the later true
    // only from the variable being passed over.
    write_json(json{{"share_battle_data", true}});
    env().set("TIDEBELL_UPLOAD_BUILDS", " off ");
    EXPECT_FALSE(share_battle_data_enabled());
    env().set("TIDEBELL_UPLOAD_BUILDS", "\xFF");  // not valid text: no override
    EXPECT_TRUE(share_battle_data_enabled());
}

TEST_F(SettingsTest, ConfiguredReplaysPathNeedsAnExistingFolder) {
    fs::path real = settings.dir().parent_path() / "replays";
    fs::create_directories(real);
    // The setting names the link while the getter must return its target, which tells a resolved
    // path from one that is merely passed through.
    fs::create_directory_symlink(real, settings.dir().parent_path() / "link");
    write_json(json{{"replays_path", (settings.dir().parent_path() / "link").string()}});
    EXPECT_EQ(configured_replays_path(), fs::canonical(real));

    // The folder "gone" is never created. A path that leads nowhere reads as unset, so callers
    // need not check for it again.
    write_json(json{{"replays_path", (real / "gone").string()}});
    EXPECT_EQ(configured_replays_path(), std::nullopt);
    write_json(json{{"replays_path", "  "}});
    EXPECT_EQ(configured_replays_path(), std::nullopt);
}

// --- Resolvers --------------------------------------------------------------------------------

TEST(CanonicalRegion, NormalisesRegionWords) {
    // Trimming covers more than ASCII blanks, as the no-break space before "na" shows. Text that
    // is no word for Asia or North America ends as "eu", the empty text included, so the result
    // can go straight into an address.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" SEA ", "asia"}, {"sg", "asia"}, {"Asia", "asia"}, {"uS", "na"}, {"COM", "na"},
        {"na", "na"},      {"eu", "eu"},   {"ru", "eu"},     {"", "eu"},   {"\u00a0na\t", "na"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(canonical_region(text), expected) << text;
    }
}

TEST_F(SettingsTest, ResolversTakeEnvironmentThenSettingThenBuiltIn) {
    struct Resolver {
        const char* variable;
        const char* key;
        std::string (*resolve)();
        std::string_view built_in;
    };
    const std::vector<Resolver> resolvers = {
        {"WG_APPLICATION_ID", "wg_application_id", resolve_wg_application_id,
         kDefaultWgApplicationId},
        {"BRINEDEX_API_KEY", "stats_api_key", resolve_stats_api_key, kDefaultStatsApiKey},
        {"TIDEBELL_WG_PROXY_URL", "wg_proxy_url", wg_proxy_url, kDefaultWgProxyUrl},
    };
    // Each step changes one source and leaves the other as it was, so the result shows which one
    // wins. The file still holds " from-setting " while the variable is first blank and then set;
    // at the end the setting is blanked with the variable unset, which must lead back to the
    // built-in value. The relay address takes the same plain words, so its resolver does not
    // insist on a URL.
    for (const Resolver& r : resolvers) {
        SCOPED_TRACE(r.variable);
        write_json(json::object());
        env().unset(r.variable);
        EXPECT_EQ(r.resolve(), r.built_in);
        write_json(json{{r.key, " from-setting "}});
        EXPECT_EQ(r.resolve(), "from-setting");
        env().set(r.variable, "   ");  // blank: does not count
        EXPECT_EQ(r.resolve(), "from-setting");
        env().set(r.variable, " from-env ");
        EXPECT_EQ(r.resolve(), "from-env");
        write_json(json{{r.key, "  "}});
        env().unset(r.variable);
        EXPECT_EQ(r.resolve(), r.built_in);
    }
}

// The region is normalised before it is appended, so "sea" ends in /asia. The proxy's slashes must
// go first: "relay///" joined with "/asia" would otherwise give "relay////asia".
TEST_F(SettingsTest, ApiBaseUrlDropsEveryTrailingSlashOfTheProxy) {
    EXPECT_EQ(wg_api_base_url(" Na "), std::string(kDefaultWgProxyUrl) + "/na");
    write_json(json{{"wg_proxy_url", "http://127.0.0.1:9/relay///"}});
    EXPECT_EQ(wg_api_base_url("sea"), "http://127.0.0.1:9/relay/asia");
    env().set("TIDEBELL_WG_PROXY_URL", "http://127.0.0.1:8/");
    EXPECT_EQ(wg_api_base_url("ru"), "http://127.0.0.1:8/eu");
}

TEST_F(SettingsTest, BlankStatsKeyRemovesTheSettingSoTheKeyFallsBack) {
    set_stats_api_key("  mine  ");
    EXPECT_EQ(resolve_stats_api_key(), "mine");
    // A blank key deletes the entry, whereas set_battle_view() stores an empty text. The resolver
    // then finds no setting and takes the built-in key.
    set_stats_api_key("   ");
    EXPECT_FALSE(stored().contains("stats_api_key"));
    EXPECT_EQ(resolve_stats_api_key(), kDefaultStatsApiKey);
    env().set("BRINEDEX_API_KEY", "env-key");
    EXPECT_EQ(resolve_stats_api_key(), "env-key");
}

// --- Setters ----------------------------------------------------------------------------------

TEST_F(SettingsTest, SettersChangeOnlyTheirKeys) {
    // An unknown nested value is planted first. Every setter below saves the file again, and none
    // may lose a key it does not know.
    write_config(R"({"zz_unknown": {"kept": [1, 2]}})");
    set_battle_view("  table ");
    set_battle_rating_metric("wr");
    set_cb_view(" matches ");
    set_cb_region("na");
    set_battle_columns({" xp ", "dmg"});
    set_streamer_mode(true);
    set_first_run_done(true);
    set_minimize_to_tray(true);
    set_share_prompt_done(false);
    set_start_with_windows(true);
    set_replays_path_manual(true);
    set_demo_banner_dismissed(true);
    set_last_seen_version(" 1.8.26 ");
    set_last_seen_game_version("14.1.0");
    // The whole document is compared, so a stray extra key fails as well as a lost one. The texts
    // come back trimmed, "  table " as "table", but column names keep their spaces, matching what
    // battle_columns_from() returns.
    EXPECT_EQ(stored(), json::parse(R"({
        "battle_columns": [" xp ", "dmg"], "battle_rating_metric": "wr", "battle_view": "table",
        "cb_region": "na", "cb_view": "matches", "demo_banner_dismissed": true,
        "first_run_done": true, "last_seen_game_version": "14.1.0",
        "last_seen_version": "1.8.26", "minimize_to_tray": true, "replays_path_manual": true,
        "share_prompt_done": false, "start_with_windows": true, "streamer_mode": true,
        "zz_unknown": {"kept": [1, 2]}})"));
    EXPECT_EQ(get_battle_columns(), (std::vector<std::string>{" xp ", "dmg"}));
}

// The setter does not put the default into the file; "fleet" is supplied on reading, so a blank
// view follows the default if that changes.
TEST_F(SettingsTest, BlankViewIsStoredEmptyAndReadsAsTheDefault) {
    set_battle_view("   ");
    EXPECT_EQ(stored()["battle_view"], "");
    EXPECT_EQ(get_battle_view(), "fleet");
}

TEST_F(SettingsTest, BlankVersionLeavesTheFileUntouched) {
    const std::string text = R"({"zeta": 1, "alpha": 2})";  // a save would sort it
    write_config(text);
    // A blank version is ignored rather than stored empty, so it cannot wipe a version noted
    // earlier.
    set_last_seen_version(" \t ");
    set_last_seen_game_version("");
    EXPECT_EQ(read_file(config()), text);
}

TEST_F(SettingsTest, AnswerSharePromptSetsBothKeys) {
    answer_share_prompt(false);
    // A refusal is stored as an explicit false and also marks the prompt as done. Without the
    // stored false, consent would be an absent key, which a later user setting turns into on.
    EXPECT_EQ(stored(), json({{"share_battle_data", false}, {"share_prompt_done", true}}));
    EXPECT_FALSE(share_battle_data_enabled());
}

TEST_F(SettingsTest, ReplaysPathIsStoredCanonicalAndClearedOnlyWhenPresent) {
    // There is nothing to clear yet, and an empty file must not appear as a side effect.
    clear_replays_path();
    EXPECT_FALSE(fs::exists(config()));

    fs::path real = settings.dir().parent_path() / "replays";
    fs::create_directories(real);
    fs::create_directory_symlink(real, settings.dir().parent_path() / "link");
    // Both the link and the trailing "." must be gone from the stored text.
    set_replays_path(settings.dir().parent_path() / "link" / ".");
    EXPECT_EQ(stored()["replays_path"], fs::canonical(real).string());

    // JSON text must be UTF-8, where the byte 0xFF cannot occur, and dump() throws on it by
    // default. It is therefore stored as U+FFFD, the bytes EF BF BD. That the folder does not
    // exist is no reason to refuse the path.
    set_replays_path("/no/such/folder/\xFFx");  // kept as given, invalid bytes replaced
    EXPECT_EQ(stored()["replays_path"], "/no/such/folder/\xEF\xBF\xBDx");

    clear_replays_path();
    EXPECT_FALSE(stored().contains("replays_path"));
}

// --- Sign-in ----------------------------------------------------------------------------------

TEST(WgSessionSettings, HoldsExactlyTheSixKeys) {
    // The fields are filled by position, so a change of their order in WgSession must be followed
    // here. The empty clan tag and the negative expiry must come out as given: no key is left out
    // for an empty or odd value.
    WgSession session{"tok", 500000001, "eu", "Nick", "", -5};
    json expected = json::parse(R"({"wg_access_token": "tok", "wg_account_id": 500000001,
        "wg_region": "eu", "wg_nickname": "Nick", "wg_clan_tag": "", "wg_token_expires_at": -5})");
    EXPECT_EQ(wg_session_settings(session), expected);
    // The returned JSON carries the plain token, not the protected form that goes to disk.
    EXPECT_EQ(store_wg_session(session), expected);
}

TEST_F(SettingsTest, SavingAndClearingTheSignInKeepsOtherKeys) {
    // wg_region is present before the sign-in and must be overwritten, while streamer_mode must
    // survive both the save and the clearing.
    write_json(json{{"streamer_mode", true}, {"wg_region", "na"}});
    save_wg_session(WgSession{"token-1", 2000000001, "asia", "Nick", "TAG", 1700000000});
    json read = load_config();
    EXPECT_EQ(read["wg_access_token"], "token-1");
    EXPECT_EQ(read["wg_account_id"], 2000000001);
    EXPECT_EQ(read["wg_region"], "asia");
    EXPECT_EQ(read["wg_token_expires_at"], 1700000000);
    EXPECT_EQ(read["streamer_mode"], true);
    // load_config() gave the plain token above, yet the raw file must not contain it: it is
    // protected on saving and restored on loading.
    EXPECT_EQ(read_file(config()).find("token-1"), std::string::npos);

    clear_wg_session();
    // All six keys go, wg_region too. The "na" from before the sign-in is not brought back.
    EXPECT_EQ(stored(), json({{"streamer_mode", true}}));

    // The keys are out of alphabetical order, so any save would sort them and change the text.
    write_config(R"({"b": 1, "a": 2})");
    clear_wg_session();  // not signed in: nothing written
    EXPECT_EQ(read_file(config()), R"({"b": 1, "a": 2})");
}

// --- Start-up settlers ------------------------------------------------------------------------

TEST_F(SettingsTest, ShareDefaultFollowsWhetherTheFileExisted) {
    // The explicit false matters: once the key is present, a setting the user changes later can no
    // longer switch sharing on by default.
    ensure_share_default(true);  // fresh install
    EXPECT_EQ(stored(), json({{"share_battle_data", false}}));

    // An empty object is enough to count as an existing file. The argument alone makes the
    // difference here, since there is no user setting to go by.
    write_json(json::object());
    ensure_share_default(false);  // existing file
    EXPECT_EQ(stored()["share_battle_data"], true);

    // A user's own setting outweighs the argument: even with true, meaning a fresh install, the
    // default is on.
    write_json(json{{"streamer_mode", true}});
    ensure_share_default(true);
    EXPECT_EQ(stored()["share_battle_data"], true);

    const std::string answered = R"({"share_battle_data": false, "z": 1, "a": 2})";
    write_config(answered);
    ensure_share_default(false);  // already answered: not even re-saved
    EXPECT_EQ(read_file(config()), answered);
}

TEST_F(SettingsTest, DamagedFileNeverBecomesConsent) {
    // The object is never closed, so the file does not parse, although a user setting can be seen
    // in it. If it were treated as an ordinary existing file, the missing consent key would be
    // filled in with true.
    const std::string damaged = R"({"streamer_mode": true, "clan_tag": "ABC",)";
    write_config(damaged);
    ensure_share_default(false);
    EXPECT_FALSE(share_battle_data_enabled());
    // The damaged text survives byte for byte in config.json.bad, and a new file holding only the
    // refusal takes its place. The log entry names the step that met the damage.
    EXPECT_EQ(stored(), json({{"share_battle_data", false}}));
    EXPECT_EQ(read_file(settings.file("config.json.bad")), damaged);
    EXPECT_NE(crash_log().find("config.ensure_share_default"), std::string::npos);

    // A later change of a user setting does not turn the missing answer into consent.
    set_streamer_mode(true);
    // This depends on the false stored above. With the key absent, streamer_mode would count as a
    // user's choice and give consent.
    EXPECT_FALSE(share_battle_data_enabled());
}

TEST_F(SettingsTest, UnreadableFileIsNotTouchedAtStartUp) {
    // A folder in the file's place exists but cannot be read as a file. Unlike damaged text, this
    // must not lead to a replacement, because the settings may only be out of reach for now.
    fs::create_directories(config());
    ensure_share_default(false);
    ensure_wg_application_id();
    migrate_stats_settings();
    // The folder is still in place, so none of the three steps moved it aside or wrote over it.
    // Consent that cannot be read counts as refused.
    EXPECT_TRUE(fs::is_directory(config()));
    EXPECT_FALSE(share_battle_data_enabled());
}

TEST_F(SettingsTest, MigrateStatsSettingsSavesOnlyWhenSomethingChanged) {
    migrate_stats_settings();
    EXPECT_FALSE(fs::exists(config()));

    // The stored service address is dropped, as stats_settings_from() takes base_url from the
    // built-in constant.
    write_json(json{{"stats_api_url", "https://old"}, {"a", 1}});
    migrate_stats_settings();
    EXPECT_EQ(stored(), json({{"a", 1}}));

    env().set("BRINEDEX_API_KEY", "  env-key  ");
    // A blank stored key counts as missing and is filled from the variable, trimmed to "env-key".
    write_json(json{{"stats_api_key", "  "}});
    migrate_stats_settings();
    EXPECT_EQ(load_config()["stats_api_key"], "env-key");

    // The variable is still set at this point, so the unchanged text also shows that it does not
    // replace a key the user has stored.
    const std::string kept = R"({"stats_api_key": "mine", "b": 1, "a": 2})";
    write_config(kept);
    migrate_stats_settings();
    EXPECT_EQ(read_file(config()), kept);
}

TEST_F(SettingsTest, ApplicationIdIsSettledWhenAbsentOrBlank) {
    ensure_wg_application_id();
    EXPECT_EQ(stored()["wg_application_id"], kDefaultWgApplicationId);

    write_json(json{{"wg_application_id", "   "}});
    ensure_wg_application_id();
    EXPECT_EQ(stored()["wg_application_id"], kDefaultWgApplicationId);

    // A number is neither absent nor blank, so the file is left as written, and the resolver reads
    // it as the text "12345".
    const std::string number = R"({"wg_application_id": 12345, "a": 1})";
    write_config(number);
    ensure_wg_application_id();
    EXPECT_EQ(read_file(config()), number);
    EXPECT_EQ(resolve_wg_application_id(), "12345");
}

// --- Built-in secrets -------------------------------------------------------------------------

// The token is the relay address's only path segment.
std::string_view relay_token() {
    // Works only while the address ends in the token: a trailing slash would give an empty view,
    // and a query would be taken as part of the token.
    return kDefaultWgProxyUrl.substr(kDefaultWgProxyUrl.rfind('/') + 1);
}

// The files under src/ that hold the given text.
std::vector<std::string> files_holding(std::string_view text) {
    // TIDEBELL_TEST_FIXTURES must lie two levels below the folder that holds src, and must not end
    // in a slash, since the first parent_path() would then remove only that slash. If src is not
    // found, the iterator throws and the test fails instead of passing on an empty list.
    fs::path src = fs::path(TIDEBELL_TEST_FIXTURES).parent_path().parent_path() / "src";
    std::vector<std::string> holders;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        if (read_file(entry.path()).find(text) != std::string::npos)
            holders.push_back(entry.path().filename().string());
    }
    // A file is listed once however often it holds the text. Only the bare name is kept, so a
    // second settings_defaults.hpp in another folder would add a second entry and fail the
    // comparisons below.
    return holders;
}

TEST(BuiltInSecrets, LiveInOneHeaderOnly) {
    const std::string_view token = relay_token();
    // Must come before the searches: an empty token would be found in every file. The fixed length
    // also shows that nothing but the token was cut out.
    ASSERT_EQ(token.size(), 32u);
    const std::vector<std::string> one_header = {"settings_defaults.hpp"};
    EXPECT_EQ(files_holding(kDefaultStatsApiKey), one_header);
    EXPECT_EQ(files_holding(token), one_header);
}

TEST(BuiltInAddresses, EveryServiceHostLivesInOneHeaderOnly) {
    EXPECT_EQ(kStatsServiceHost, "api.brinedex.app");
    // Tries the helper on an address with a scheme, port, path and query, because the search below
    // is only as good as the hosts it returns.
    EXPECT_EQ(built_in_host("http://h.example:8080/p?q"), "h.example");
    std::vector<std::string_view> hosts = {kStatsServiceHost, built_in_host(kDefaultWgProxyUrl),
                                           built_in_host(kShipIconBase)};
    for (std::string_view base : kEncyclopediaBases)
        hosts.push_back(built_in_host(base));
    for (std::string_view base : kClansSiteBases)
        hosts.push_back(built_in_host(base));
    for (std::string_view host : hosts) {
        // An empty text matches every file, so the test stops here instead of reporting the whole
        // source tree.
        ASSERT_FALSE(host.empty());
        EXPECT_EQ(files_holding(host), std::vector<std::string>{"settings_defaults.hpp"}) << host;
    }
}

TEST_F(SettingsTest, BuiltInSecretsNeverReachTheFileOrTheLog) {
    // Starting from a damaged file makes the start-up steps write both a new file and a log entry,
    // the two places searched below.
    write_config("{broken");
    ensure_share_default(false);
    migrate_stats_settings();
    ensure_wg_application_id();
    // Resolving both secrets shows that they are in use during this test, so their absence from
    // the file and the log means something.
    EXPECT_FALSE(resolve_stats_api_key().empty());
    EXPECT_FALSE(wg_api_base_url("eu").empty());
    // Makes protection fail, so that set_stats_api_key() also takes its error path before the
    // texts are searched.
    fake.protection.fail_protect = true;
    set_stats_api_key("x");
    // The built-in application id is not looked for, as ensure_wg_application_id() does write it
    // to the file.
    for (const std::string& text : {read_file(config()), crash_log()}) {
        EXPECT_EQ(text.find(kDefaultStatsApiKey), std::string::npos);
        EXPECT_EQ(text.find(relay_token()), std::string::npos);
    }
}

}  // namespace
}  // namespace tidebell
