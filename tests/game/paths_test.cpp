/*
 * Tests how the game's install folder and its replays folder are found, from running processes,
 * registry values, launcher files, environment variables and folders a user types. The fixture
 * swaps the platform for a fake and the clock for a manual one, and each test builds its game
 * folders in a temporary directory before asking. The scan of running clients is cached between
 * calls, so a test that changes the process list after a search must advance the clock or reset
 * the cache. Expected replays folders go through canonical_path, because the temporary directory
 * may itself be reached through links.
 */
#include "game/paths.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/files.hpp"
#include "platform/fake/fake_platform.hpp"
#include "settings/settings.hpp"
#include "support/env_guard.hpp"
#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using platform::fake::FakePlatform;
using testing::ManualClock;
using testing::TempDir;
using testing::TempSettings;

// A fake installation: <root>/<name> with the marker files and one build.
fs::path make_game(const TempDir& dir, const std::string& name, bool with_replays = true) {
    dir.write(name + "/game_info.xml", "<game/>");
    dir.write(name + "/WorldOfWarships.exe", "MZ");
    dir.write(name + "/bin/12345/bin64/WorldOfWarships64.exe", "MZ");
    // Without this folder a test can check that a search comes back empty, or that detection
    // creates the folder itself.
    if (with_replays) fs::create_directories(dir.path() / name / "replays");
    return dir.path() / name;
}

// Ages are taken from the file system's own clock, so folders made moments apart get a definite
// order.
void set_mtime(const fs::path& p, int seconds_ago) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

class PathsTest : public ::testing::Test {
  protected:
    // The process cache and its clock outlive a single test, so both are set here: the cache is
    // emptied first, then time comes from clock_. A scan left by an earlier test would otherwise
    // answer for this one.
    PathsTest() : use_fake_(fake_.view()) {
        reset_running_game_cache();
        set_running_game_clock(clock_.as_function());
        // Keep the Windows defaults from pointing anywhere real.
        settings_.env().set("PROGRAMDATA", (dir_.path() / "ProgramData").string());
        // These folders are not created here. A test that wants an installed game writes it under
        // PF, which is why several tests call make_game with "PF/World of Warships".
        settings_.env().set("PROGRAMFILES", (dir_.path() / "PF").string());
        settings_.env().set("PROGRAMFILES(X86)", (dir_.path() / "PF86").string());
        settings_.env().set("USERPROFILE", (dir_.path() / "home").string());
        // A Wine prefix inherited from the shell that runs the tests must not add its folders to
        // the search.
        settings_.env().unset("WINEPREFIX");
    }
    // The destructor body runs before the members are destroyed, so the steady clock is back in
    // place while clock_ still exists. The cache is emptied as well, since its times came from the
    // manual clock.
    ~PathsTest() override {
        set_running_game_clock([] { return std::chrono::steady_clock::now(); });
        reset_running_game_cache();
    }

    TempSettings settings_;
    TempDir dir_;
    FakePlatform fake_;
    // Must stay declared after fake_: members are built in declaration order and destroyed in
    // reverse, so the fake exists for as long as it is installed.
    platform::ScopedPlatform use_fake_;
    ManualClock clock_;
};

TEST_F(PathsTest, GameFolderMarkersAndRootOfBuildFolders) {
    fs::path game = make_game(dir_, "World_of_Warships");
    EXPECT_TRUE(looks_like_game_dir(game));
    EXPECT_TRUE(has_game_executable(game));
    EXPECT_FALSE(looks_like_game_dir(dir_.path()));

    // The build folder is three levels below the game. The next case shows that letter case does
    // not matter and that the folders named need not exist.
    EXPECT_EQ(game_root_of(game / "bin" / "12345" / "bin64"), game);
    EXPECT_EQ(game_root_of(game / "BIN" / "777" / "Bin32"), game);
    EXPECT_EQ(game_root_of(game / "replays" / "a" / "b"), game);
    // A build folder name must be all digits; the path itself comes back otherwise.
    fs::path odd = dir_.path() / "x" / "bin" / "12a" / "bin64";
    EXPECT_EQ(game_root_of(odd), odd);
    // Only four ancestors are looked at.
    fs::path deep = game / "a" / "b" / "c" / "d" / "e";
    // The ancestors looked at are d, c, b and a; the game folder would be the fifth, so the path
    // comes back as it was given.
    EXPECT_EQ(game_root_of(deep), deep);
}

TEST_F(PathsTest, RunningClientsAreCachedFor20Seconds) {
    fs::path game = make_game(dir_, "WoWS");
    fs::path exe = game / "bin" / "12345" / "bin64" / "WorldOfWarships64.exe";
    // Four processes must give one folder. The first two run the same executable, the third has a
    // name that merely begins like the client's, and the last has no known path to derive a folder
    // from.
    fake_.processes.processes = {
        {10, "worldofwarships64.EXE", exe, {}},
        {11, "WorldOfWarships64.exe", exe, {}},
        {12, "WorldOfWarships64.exe.bak", exe, {}},
        {13, "WorldOfWarships.exe", "", {}},
    };
    EXPECT_EQ(running_game_dir(), std::vector<fs::path>{game});
    EXPECT_EQ(fake_.processes.snapshots_taken, 1);

    // The client is gone from the process list, but at 5 seconds the cached answer still stands
    // and no second snapshot is taken.
    fake_.processes.processes.clear();
    clock_.advance(std::chrono::seconds(5));
    EXPECT_EQ(running_game_dir(), std::vector<fs::path>{game});
    EXPECT_EQ(fake_.processes.snapshots_taken, 1);

    // 5 + 15 makes exactly 20 seconds, and at that age the cached scan already counts as expired.
    clock_.advance(std::chrono::seconds(15));
    EXPECT_TRUE(running_game_dir().empty());
    EXPECT_EQ(fake_.processes.snapshots_taken, 2);
}

TEST_F(PathsTest, CopiedExecutableStartedAloneListsItsFolder) {
    // There is no game_info.xml and no bin folder here, so the executable's own folder is the
    // answer.
    dir_.write("lone/WorldOfWarships.exe", "MZ");
    fake_.processes.processes = {
        {1, "WorldOfWarships.exe", dir_.path() / "lone" / "WorldOfWarships.exe", {}}};
    EXPECT_EQ(running_game_dir(), std::vector<fs::path>{dir_.path() / "lone"});
}

TEST_F(PathsTest, InstallCandidatesInOrder) {
    using platform::Hive;
    fake_.registry
        .values[{Hive::CurrentUser, "Software\\Wargaming.net\\WorldOfWarships", "InstallPath"}] =
        "D:\\WG";
    // The spaces and the newline around the path must be trimmed. The entry under apps/other is
    // expected to be left out.
    dir_.write("ProgramData/Wargaming.net/GameCenter/apps/WOWS.EU/path", "  C:\\Games\\WoWS_EU \n");
    dir_.write("ProgramData/Wargaming.net/GameCenter/apps/other/path", "C:\\Other");
    dir_.write("ProgramData/Wargaming.net/GameCenter/preferences.xml",
               "<a><working_dir> E:\\WoWS </working_dir><working_dir></working_dir></a>");
    fs::create_directories(dir_.path() / "PF86/Steam/steamapps/common/World of Warships");
    fs::create_directories(dir_.path() / "PF86/Steam/steamapps/common/Half-Life");

    auto candidates = find_game_install();
    // A missing path gives -1. The EXPECT_GT checks below form a chain starting from reg, which
    // must be 2, so a missing candidate fails them too.
    auto index = [&](const fs::path& p) {
        auto it = std::find(candidates.begin(), candidates.end(), p);
        return it == candidates.end() ? -1 : static_cast<int>(it - candidates.begin());
    };
    int gc_app = index("C:\\Games\\WoWS_EU");
    int gc_prefs = index("E:\\WoWS");
    int reg = index("D:\\WG");
    int reg_games = index("D:\\WG\\games\\World_of_Warships");
    // This folder is never created in the test: the list holds places to look, not confirmed
    // installs.
    int pf = index(dir_.path() / "PF" / "World of Warships");
    int steam = index(dir_.path() / "PF86/Steam/steamapps/common/World of Warships");
    EXPECT_EQ(gc_app, 0);
    EXPECT_EQ(gc_prefs, 1);
    EXPECT_EQ(reg, 2);
    EXPECT_GT(reg_games, reg);
    EXPECT_GT(pf, reg_games);
    EXPECT_GT(steam, pf);
    EXPECT_EQ(index("C:\\Other"), -1);
    EXPECT_EQ(index(dir_.path() / "PF86/Steam/steamapps/common/Half-Life"), -1);
}

TEST_F(PathsTest, ProgramFilesDefaultsAreWindowsTexts) {
    // With the variable missing, the usual Windows folder is used as literal text, whatever system
    // the test runs on.
    settings_.env().unset("PROGRAMFILES");
    auto candidates = find_game_install();
    EXPECT_NE(std::find(candidates.begin(), candidates.end(),
                        fs::path("C:\\Program Files\\World of Warships")),
              candidates.end());
}

TEST_F(PathsTest, WinePrefixDrivesAndSteamLibrariesAreSearched) {
    fs::path home = dir_.path() / "linuxhome";
    settings_.env().set("HOME", home.string());
    fs::create_directories(home / ".wine" / "drive_c" / "Games" / "World_of_Warships");
    fs::create_directories(home / ".wine" / "dosdevices");
    // The link target is relative to dosdevices, so "../drive_c" leads to .wine/drive_c. The
    // candidate expected below keeps the spelling through "c:" and is not resolved.
    fs::create_directory_symlink("../drive_c", home / ".wine" / "dosdevices" / "c:");
    fs::create_directories(home / "lib" / "steamapps" / "common" / "World of Warships");
    // The library lies outside the .steam folder, so its path can be learnt from this file.
    dir_.write("linuxhome/.steam/steam/steamapps/libraryfolders.vdf",
               "\"libraryfolders\"\n{\n \"1\"\n {\n  \"path\"\t\t\"" + (home / "lib").string() +
                   "\"\n }\n}\n");
    auto candidates = find_game_install();
    auto has = [&](const fs::path& p) {
        return std::find(candidates.begin(), candidates.end(), p) != candidates.end();
    };
    EXPECT_TRUE(has(home / ".wine" / "dosdevices" / "c:" / "Games" / "World_of_Warships"));
    EXPECT_TRUE(has(home / "lib" / "steamapps" / "common" / "World of Warships"));
}

TEST(PathHelpers, XmlTagValuesAndDedupe) {
    // Blank values are dropped. The cases below show a plain text search rather than an XML
    // parser: an unclosed tag gives nothing, an opening tag with attributes does not match, and
    // tags inside a comment do.
    EXPECT_EQ(xml_tag_values("<n>x</n><n> </n><n>y</n>", "n"),
              (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(xml_tag_values("<n>x</n><n>open", "n"), (std::vector<std::string>{"x"}));
    EXPECT_TRUE(xml_tag_values("<n a=\"1\">x</n>", "n").empty());
    EXPECT_EQ(xml_tag_values("<!-- <n>c</n> -->", "n"), (std::vector<std::string>{"c"}));
    // Only exact repeats are removed and the first one keeps its place; a path that differs in
    // letter case stays.
    auto deduped = dedupe_paths({"C:\\Games\\X", "c:\\games\\x", "C:\\Games\\X"});
    EXPECT_EQ(deduped, (std::vector<fs::path>{"C:\\Games\\X", "c:\\games\\x"}));
    EXPECT_EQ(canonical_path("/no/such/folder/here"), fs::path("/no/such/folder/here"));
}

TEST_F(PathsTest, ReplaysFolderTest) {
    fs::path game = make_game(dir_, "G", false);
    fs::create_directories(game / "Replays");
    // Directly inside a game folder: qualifies even when empty, any letter case.
    EXPECT_EQ(qualifying_replays_dir(game / "Replays"), canonical_path(game / "Replays"));
    // A game folder stands for its replays subfolder.
    EXPECT_FALSE(qualifying_replays_dir(game).has_value());  // "replays" is spelt "Replays"
    fs::create_directories(dir_.path() / "G2");
    make_game(dir_, "G2");
    EXPECT_EQ(qualifying_replays_dir(dir_.path() / "G2"),
              canonical_path(dir_.path() / "G2" / "replays"));

    // Outside a game folder: only with the roster file or a replay file.
    fs::path loose = dir_.path() / "loose" / "replays";
    fs::create_directories(loose / "tempArenaInfo.json");  // a folder of that name
    // A name that is nothing but the extension is not a replay file: the standard path type sees a
    // leading dot as part of the name, with no extension. Together with the folder above, it
    // leaves nothing that qualifies.
    dir_.write("loose/replays/.wowsreplay", "");
    EXPECT_FALSE(qualifying_replays_dir(loose).has_value());
    // One file with a real stem is enough, and its extension matches in any letter case.
    dir_.write("loose/replays/x.WOWSREPLAY", "");
    EXPECT_EQ(qualifying_replays_dir(loose), canonical_path(loose));
    fs::path with_roster = dir_.path() / "other" / "replays";
    dir_.write("other/replays/tempArenaInfo.json", "{}");
    EXPECT_EQ(qualifying_replays_dir(with_roster), canonical_path(with_roster));
}

TEST_F(PathsTest, FindReplaysDirCandidates) {
    fs::path loose = dir_.path() / "elsewhere";
    fs::create_directories(loose);
    settings_.env().set("TIDEBELL_REPLAYS_PATH", loose.string());
    EXPECT_FALSE(find_replays_dir().has_value());

    // An empty variable counts as no choice, so the search goes on to the installed game under
    // PROGRAMFILES.
    settings_.env().set("TIDEBELL_REPLAYS_PATH", "");
    fs::path game = make_game(dir_, "PF/World of Warships");
    EXPECT_EQ(find_replays_dir(), canonical_path(game / "replays"));

    fs::path mine = dir_.path() / "mine" / "replays";
    dir_.write("mine/replays/tempArenaInfo.json", "{}");
    // The installed game from the step above is still there, so this shows that the variable takes
    // precedence.
    settings_.env().set("TIDEBELL_REPLAYS_PATH", mine.string());
    EXPECT_EQ(find_replays_dir(), canonical_path(mine));

    // A folder name that is not valid text is still a folder.
    fs::path odd = dir_.path() / "\xFFodd" / "replays";
    // The byte 0xFF cannot occur in UTF-8, so a conversion to text on the way would lose the
    // folder. The escape ends before "o", which is not a hex digit.
    dir_.write("\xFFodd/replays/tempArenaInfo.json", "{}");
    settings_.env().set("TIDEBELL_REPLAYS_PATH", odd.string());
    EXPECT_EQ(find_replays_dir(), canonical_path(odd));
}

TEST_F(PathsTest, InstalledGameWithoutReplaysFolderIsFoundOnlyWhileRunning) {
    fs::path game = make_game(dir_, "PF/World of Warships", false);
    // The install is there but has no replays folder, and a plain search does not create one. It
    // also caches a scan without any running client.
    EXPECT_FALSE(find_replays_dir().has_value());
    fake_.processes.processes = {{5,
                                  "WorldOfWarships64.exe",
                                  game / "bin" / "12345" / "bin64" / "WorldOfWarships64.exe",
                                  {}}};
    clock_.advance(std::chrono::seconds(20));  // past the cached scan of the search above
    EXPECT_EQ(detect_replays_dir(), canonical_path(game / "replays"));
    EXPECT_TRUE(fs::is_directory(game / "replays"));
}

TEST_F(PathsTest, DetectCreatesTheGamesFolderOnlyInsideTheGameFolder) {
    fs::path game = make_game(dir_, "G", false);
    fake_.processes.processes = {{5,
                                  "WorldOfWarships64.exe",
                                  game / "bin" / "12345" / "bin64" / "WorldOfWarships64.exe",
                                  {}}};
    dir_.write("G/bin/12345/res/engine_config.xml",
               "<replays><dirPath>../../outside</dirPath></replays>");
    // The configured path climbs out of the game folder, so it is passed over for the default one.
    EXPECT_EQ(detect_replays_dir(), canonical_path(game / "replays"));
    EXPECT_FALSE(fs::exists(dir_.path() / "outside"));

    // The clock has not moved, so the reset is what forces a new scan. The relative dirPath is
    // then taken from the game folder.
    reset_running_game_cache();
    dir_.write("G/bin/12345/res/engine_config.xml",
               "<replays><dirPath>mine/rp</dirPath></replays>");
    EXPECT_EQ(detect_replays_dir(), canonical_path(game / "mine" / "rp"));
}

TEST_F(PathsTest, GameReplaySettingsVariants) {
    fs::path game = make_game(dir_, "G");
    // Builds compare as numbers: 12345 is newer than 9999, although "9999" sorts later as text.
    // The folder 12345_old is not all digits and does not count as a build.
    fs::create_directories(game / "bin" / "9999" / "res");
    fs::create_directories(game / "bin" / "12345_old" / "res");
    dir_.write("G/bin/12345_old/res/engine_config.xml",
               "<replays><dirPath>OLD</dirPath></replays>");
    dir_.write("G/bin/9999/res/engine_config.xml", "<replays><dirPath>NINE</dirPath></replays>");

    // No engine settings in the newest build (12345): the default folder.
    auto plain = game_replays_dirs(game);
    EXPECT_EQ(plain.folder, game / "replays");
    EXPECT_FALSE(plain.replays_disabled);

    // The padded "False" must switch replays off even though the engine settings written next say
    // that they are enabled.
    dir_.write("G/preferences.xml", "<isReplayEnabled> False </isReplayEnabled>");
    dir_.write("G/bin/12345/res/engine_config.xml",
               "<root><!-- note --><replays enabled=\"1\">\n<isEnabled>true</isEnabled>"
               "<dirPath>rp</dirPath><pathBase>EXE_PATH</pathBase></replays></root>");
    auto exe_based = game_replays_dirs(game);
    EXPECT_TRUE(exe_based.replays_disabled);
    // EXE_PATH makes the folder relative to the build's bin64 instead of the game folder.
    EXPECT_EQ(exe_based.folder, game / "bin" / "12345" / "bin64" / "rp");

    fs::path absolute = dir_.path() / "abs";
    // The file in res_mods wins over the one in res, which still says "rp". An absolute dirPath
    // also makes the path base irrelevant.
    dir_.write("G/bin/12345/res_mods/engine_config.xml",
               "<replays><dirPath>" + absolute.string() +
                   "</dirPath><pathBase>exe_path</pathBase><versioned>true</versioned></replays>");
    auto abs_settings = game_replays_dirs(game);
    EXPECT_EQ(abs_settings.folder, absolute);  // versioned, but the folder does not exist

    fs::create_directories(absolute / "13.9.0");
    fs::create_directories(absolute / "13.10.0");
    // Written last, this would be the newest entry, so it must be skipped for being a plain file.
    dir_.write("abs/not-a-folder", "");
    // The ages make 13.10.0 the newer folder, while sorting by text would put 13.9.0 last.
    set_mtime(absolute / "13.9.0", 100);
    set_mtime(absolute / "13.10.0", 10);
    EXPECT_EQ(game_replays_dirs(game).folder, absolute / "13.10.0");
}

TEST_F(PathsTest, UserTypedFolders) {
    fs::path game = make_game(dir_, "G");
    dir_.write("G/replays/20241107_x.wowsreplay", "");
    std::string quoted = "  \"" + game.string() + "\"  ";
    // Spaces outside the quotes and the quotes themselves are removed first. The game folder, a
    // replay file and a build folder then all lead to the same replays folder.
    EXPECT_EQ(resolve_user_replays_dir(quoted), canonical_path(game / "replays"));
    EXPECT_EQ(resolve_user_replays_dir((game / "replays" / "20241107_x.wowsreplay").string()),
              canonical_path(game / "replays"));
    EXPECT_EQ(resolve_user_replays_dir((game / "bin" / "12345" / "bin64").string()),
              canonical_path(game / "replays"));
    // Nothing remains once the spaces and quotes are gone, and that gives no folder rather than
    // the current one.
    EXPECT_FALSE(resolve_user_replays_dir(" \"\" ").has_value());
    EXPECT_FALSE(resolve_user_replays_dir((dir_.path() / "nothing").string()).has_value());

    // A subfolder of the executable's folder: the replays folder is created.
    dir_.write("H/WorldOfWarships64.exe", "MZ");
    fs::create_directories(dir_.path() / "H" / "screenshots");
    EXPECT_EQ(resolve_user_replays_dir((dir_.path() / "H" / "screenshots").string()),
              canonical_path(dir_.path() / "H" / "replays"));
}

TEST_F(PathsTest, InitReplaysPathStoresAndDropsStaleFolders) {
    fs::path game = make_game(dir_, "PF/World of Warships");
    // The stored folder does not exist, so the first call drops it, searches and stores what it
    // found. The second call must give the same answer.
    set_replays_path(dir_.path() / "gone");
    fs::path found = canonical_path(game / "replays");
    EXPECT_EQ(init_replays_path(), found);
    EXPECT_EQ(configured_replays_path(), found);
    EXPECT_EQ(init_replays_path(), found);
}

TEST(CanonicalPath, ResolvesLinksAndDotsOfExistingFolders) {
    testing::TempDir dir;
    fs::create_directories(dir.path() / "real" / "sub");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    fs::path expected = fs::canonical(dir.path() / "real" / "sub");
    EXPECT_EQ(canonical_path(dir.path() / "link" / "sub"), expected);
    // The dots and the link are both resolved, so different spellings of one folder compare equal.
    EXPECT_EQ(canonical_path(dir.path() / "link" / "." / "sub" / ".." / "sub"), expected);
}

TEST(CanonicalPath, UnresolvablePathIsAnsweredUnchanged) {
    testing::TempDir dir;
    // A path that cannot be resolved is not tidied either: "missing/.." keeps both parts instead
    // of shrinking to its parent, and an empty path stays empty.
    for (const fs::path& path :
         {dir.path() / "missing" / "..", fs::path("relative/missing"), fs::path()}) {
        EXPECT_EQ(canonical_path(path), path) << path;
    }
}

}  // namespace
}  // namespace tidebell
