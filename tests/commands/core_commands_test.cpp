/*
 * Drives the everyday commands against a fake shell, a temporary settings folder and a provider
 * that knows one account. The fixture builds an ApiState whose background jobs are only queued, so
 * a test can count them, while results are read back from the fake shell's records, the config
 * file or the caches. Commands that take text are tried with blanks, odd case and hostile
 * characters, since that text ends up in a browser address or in the settings. The last part
 * replaces the shell itself to observe the order in which paths are shown.
 */
#include "commands/core_commands.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "monitor/battle_reader.hpp"
#include "platform/platform.hpp"
#include "publisher/wg_auth.hpp"
#include "settings/config.hpp"
#include "stats/stats_provider.hpp"
#include "support/joining_starter.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Knows the service's own id of one account and counts the questions.
struct IdProvider : StatsProvider {
    // Counts lookups that find nothing as well, so it shows how often the service was bothered,
    // not how often it helped.
    int asked = 0;
    std::int64_t resolve_account_id(std::int64_t query_id, const std::string&) override {
        ++asked;
        // 0 stands for an account the service does not know. open_brinedex_player then keeps the
        // id it was given: 500 becomes 9001, but 77 stays 77.
        return query_id == 500 ? 9001 : 0;
    }
};

struct CoreCommandsTest : testing::SettingsFolderTest {
    // Shared with the battle reader, so the test can still read the counter after handing the
    // provider over. It has to be declared before state, whose initializer uses it.
    std::shared_ptr<IdProvider> provider = std::make_shared<IdProvider>();
    std::vector<BackgroundJob> queued;
    // The starter stores each job and runs none, so queued.size() tells how many jobs a command
    // asked for. The lambda writes to queued through this, which is why queued is declared first
    // and outlives state.
    std::shared_ptr<ApiState> state =
        api_state_new(new_battle_reader({}, provider), [this](BackgroundJob job) {
            queued.push_back(std::move(job));
            return std::string();
        });
    testing::TempDir dir;

    // Lays out a folder that pick_folder and set_replays_path_from_user accept. Until it is
    // called, the temporary folder holds no game, and the tests use it as the folder to be
    // refused.
    fs::path make_game() {
        dir.write("G/game_info.xml", "<game/>");
        dir.write("G/WorldOfWarships.exe", "MZ");
        fs::create_directories(dir.path() / "G" / "replays");
        return dir.path() / "G";
    }
};

TEST_F(CoreCommandsTest, StateIsTheIdleStatusUntilABattleThenTheFullOne) {
    EXPECT_EQ(get_state(*state, true), select_status_snapshot(*state->monitor, true));
    EXPECT_EQ(get_state(*state, true)["active"], false);
    update_battle(*state->monitor, [](BattleData& battle) {
        battle.active = true;
        battle.mode = "Random Battle";
    });
    const json full = get_state(*state, true);
    EXPECT_EQ(full["active"], true);
    EXPECT_TRUE(full.contains("season"));
    // The second argument selects the form of the status: with false the same running battle is
    // reported without "season".
    EXPECT_FALSE(get_state(*state, false).contains("season"));
    EXPECT_EQ(refresh(*state), json(true));
    // The battle was set by hand and no reader found it, so it does not survive a refresh.
    EXPECT_EQ(get_state(*state, true)["active"], false);
}

TEST_F(CoreCommandsTest, OnlyHttpLinksWithAHostAreOpened) {
    struct Case {
        const char* text;
        bool opened;
    };
    // The scheme is compared without regard to case and blanks at both ends are dropped, but a
    // host is required and any scheme other than http and https is refused.
    const Case cases[] = {
        {"  https://example.com/a b  ", false},  // a blank inside is no URL
        {"  https://example.com/page  ", true},
        {"HTTPS://x", true},
        {"http://", false},
        {"ftp://example.com", false},
        {"mailto:someone@example.com", false},
        {"javascript:alert(1)", false},
        {"example.com", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the size below counts only what this text opened.
        fake.shell.opened_urls.clear();
        EXPECT_EQ(open_http_url(c.text), c.opened) << c.text;
        EXPECT_EQ(fake.shell.opened_urls.size(), c.opened ? 1u : 0u) << c.text;
    }
    open_http_url("  https://example.com/page  ");
    // The shell receives the trimmed address, not the text as typed.
    EXPECT_EQ(fake.shell.opened_urls.back(), "https://example.com/page");
    fake.shell.fail_with = "no browser";
    // A valid address still answers false when the shell reports an error, so the answer covers
    // the opening and not just the check.
    EXPECT_EQ(open_url("https://example.com"), json(false));
}

TEST_F(CoreCommandsTest, PickFolderCancelledRejectedAndAccepted) {
    // Nothing has been set as the picked folder yet, which the fake treats as a cancelled dialog.
    // Cancelling is no failure: the answer is true and no config file appears.
    EXPECT_EQ(pick_folder(*state), json(true));  // cancelled
    EXPECT_FALSE(fs::exists(config()));

    fake.shell.next_picked_folder = dir.path();
    // The folder exists but make_game has not run, so there is no game in it. This check has to
    // come before make_game fills the folder.
    EXPECT_EQ(pick_folder(*state), json(false));
    EXPECT_FALSE(fs::exists(config()));

    const fs::path game = make_game();
    fake.shell.next_picked_folder = game;
    EXPECT_EQ(pick_folder(*state), json(true));
    const json settings = load_config();
    // The user picked the install folder, yet its replays subfolder is what gets stored, in
    // canonical form.
    EXPECT_EQ(settings["replays_path"], canonical_path(game / "replays").string());
    EXPECT_EQ(settings["replays_path_manual"], true);

    // No picker program installed: the answer says so, nothing is stored.
    fs::remove(config());
    // The folder set next is one that was accepted above, so the missing config file shows that an
    // absent dialog decides the outcome, not the folder.
    fake.shell.folder_dialog = false;
    fake.shell.next_picked_folder = game;
    EXPECT_EQ(pick_folder(*state), json({{"no_folder_dialog", true}}));
    EXPECT_FALSE(fs::exists(config()));
}

TEST_F(CoreCommandsTest, TypedFolderIsRefusedWithTheGameInTheText) {
    EXPECT_EQ(set_replays_path_from_user(*state, dir.path().string()),
              (json{{"ok", false},
                    {"error",
                     "Could not use that folder. Select your World of Warships install folder or "
                     "its replays subfolder."}}));
    EXPECT_FALSE(fs::exists(config()));
    const json stored = set_replays_path_from_user(*state, make_game().string());
    EXPECT_EQ(stored["ok"], true);
    // The answer's "path" is the value that was stored, so the caller can show it without reading
    // the settings again.
    EXPECT_EQ(load_config()["replays_path"], stored["path"]);
}

TEST_F(CoreCommandsTest, PlayerPageAddresses) {
    // An empty region falls back to "eu", and the id in the address is the service's 9001 instead
    // of the 500 passed in.
    EXPECT_EQ(open_brinedex_player(*state, 500, "Alpha", ""), json(true));
    EXPECT_EQ(fake.shell.opened_urls.back(), "https://brinedex.app/player/eu/9001");
    open_brinedex_player(*state, 77, "Beta", "NA ");
    EXPECT_EQ(fake.shell.opened_urls.back(), "https://brinedex.app/player/na/77");
    // The region is percent-encoded as one path segment: its slashes and question mark become %2F
    // and %3F, so it can neither climb to another path nor start a query.
    open_brinedex_player(*state, 77, "Beta", "eu/../x?y");
    EXPECT_EQ(fake.shell.opened_urls.back(), "https://brinedex.app/player/eu%2F..%2Fx%3Fy/77");
    // Account 77 was asked about twice, so an unknown id is not remembered between calls.
    EXPECT_EQ(provider->asked, 3);
}

TEST_F(CoreCommandsTest, LogoutEmptiesOnlyTheSixtySecondResults) {
    // The stats key is stored beside the sign-in to show that logging out removes the token and
    // leaves unrelated settings alone.
    write_config(R"({"wg_access_token": "t", "wg_account_id": 5, "stats_api_key": "k"})");
    ttl_cache_insert(state->result_cache, "replay_pr:x", json::object());
    ttl_cache_insert(state->standings_cache, "cb_ladder:eu", json::object());
    ttl_cache_insert(state->clan_stats_cache, "clan:ABC", json::object());
    const json status = logout_wg(*state);
    EXPECT_EQ(status["signed_in"], false);
    EXPECT_FALSE(cached_result(*state, "replay_pr:x"));
    EXPECT_TRUE(ttl_cache_get(state->standings_cache, "cb_ladder:eu"));
    EXPECT_TRUE(ttl_cache_get(state->clan_stats_cache, "clan:ABC"));
    const json settings = load_config();
    EXPECT_FALSE(settings.contains("wg_access_token"));
    EXPECT_EQ(settings["stats_api_key"], "k");
}

TEST_F(CoreCommandsTest, SignInStatusQueuesAProfileRefreshOnlyWithoutAClanTag) {
    const json signed_out = get_wg_auth_status(*state);
    EXPECT_EQ(signed_out["signed_in"], false);
    EXPECT_EQ(signed_out["regions"], (json{"eu", "na", "asia"}));
    EXPECT_TRUE(signed_out.contains("application_id_configured"));
    EXPECT_TRUE(queued.empty());

    write_config(R"({"wg_access_token": "t", "wg_account_id": 5})");
    // Without this the signed-out status from the first call would still be served, and no job
    // would be queued.
    clear_cached_wg_session();  // the status is cached for 30 s
    get_wg_auth_status(*state);
    get_wg_auth_status(*state);
    // Two calls queue two jobs: the command itself does not hold back a second refresh while the
    // first one waits.
    EXPECT_EQ(queued.size(), 2u);

    write_config(R"({"wg_access_token": "t", "wg_account_id": 5, "wg_clan_tag": "ABC"})");
    clear_cached_wg_session();
    get_wg_auth_status(*state);
    EXPECT_EQ(queued.size(), 2u);
}

TEST_F(CoreCommandsTest, StatsKeyAndPatchStatus) {
    EXPECT_EQ(save_stats_api_key(" key "), (json{{"configured", true}}));
    // A key of blanks trims to nothing, which removes the stored key instead of saving an empty
    // one.
    EXPECT_EQ(save_stats_api_key("   "), (json{{"configured", false}}));
    EXPECT_FALSE(load_config().contains("stats_api_key"));
    EXPECT_EQ(shared_json_snapshot(*state).dump(), R"({"done":false,"running":false})");
}

TEST_F(CoreCommandsTest, RevealRunsOnItsOwnThread) {
    testing::JoiningStarter starter;
    spawn_reveal_path("/tmp/some/file.png", starter.starter());
    // The shell's record is written on the other thread, so it may be read only after the join.
    starter.join_all();
    ASSERT_EQ(fake.shell.revealed.size(), 1u);
    EXPECT_EQ(fake.shell.revealed[0], fs::path("/tmp/some/file.png"));
}

// A shell whose file manager can show only the paths it is given.
class ListedOnlyShell final : public platform::Shell {
  public:
    std::set<fs::path> showable;
    // Holds each path in the order of the requests, including those that failed, so a test can
    // check both the fallback and where it stops.
    std::vector<fs::path> asked;

    std::string reveal_path(const fs::path& path) override {
        asked.push_back(path);
        // An empty string means success and a text is the error. reveal_path_job decides by this
        // whether to try the folder.
        return showable.contains(path) ? std::string() : std::string("no such file");
    }
    std::string open_url(const std::string&) override { return {}; }
    std::optional<fs::path> pick_folder(const std::string&) override { return std::nullopt; }
    bool folder_dialog_available() override { return false; }
    std::string set_clipboard(const std::string&) override { return {}; }
    std::optional<std::string> clipboard() override { return std::nullopt; }
    std::optional<fs::path> desktop_folder() override { return std::nullopt; }
    std::optional<fs::path> applications_folder() override { return std::nullopt; }
    std::string write_shortcut(const fs::path&, const fs::path&, const std::string&) override {
        return {};
    }
    std::optional<std::string> read_autostart() override { return std::nullopt; }
    std::string write_autostart(const std::string&) override { return {}; }
    std::string remove_autostart() override { return {}; }
};

TEST(RevealPathJob, FallsBackToTheFolderOnlyWhenThereIsOne) {
    const fs::path card = "/home/ann/cards/card.png";
    const fs::path gone = "/home/ann/cards/deleted.png";
    const fs::path folder = "/home/ann/cards";
    const struct {
        const char* what;
        fs::path path;
        std::set<fs::path> showable;
        // The exact sequence of requests. When the folder fails as well, the job stops after
        // {gone, folder} and does not climb on to /home/ann. The parent of "/" is "/" itself and
        // the parent of "deleted.png" is empty, so neither leads to a second request.
        std::vector<fs::path> asked;
    } cases[] = {
        {"a file that exists is shown once", card, {card, folder}, {card}},
        {"a deleted file falls back to its folder", gone, {folder}, {gone, folder}},
        {"a failing folder ends the job", gone, {}, {gone, folder}},
        {"the root has no folder above it", "/", {}, {"/"}},
        {"a bare name has no folder", "deleted.png", {}, {"deleted.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListedOnlyShell shell;
        shell.showable = c.showable;
        platform::Platform services;
        services.shell = &shell;
        // reveal_path_job takes only a path and finds the shell through the current platform.
        // shell and services are declared earlier so that they outlive this scope.
        platform::ScopedPlatform use(services);
        reveal_path_job(c.path);
        EXPECT_EQ(shell.asked, c.asked);
    }
}

}  // namespace
}  // namespace tidebell
