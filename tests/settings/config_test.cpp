// The settings file layer: the replace-by-rename writer, the file's exact form, damaged files,
// protected values and the settings lock.
#include "settings/config.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/fake/fake_platform.hpp"
#include "settings/settings.hpp"
#include "support/env_guard.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::read_file;
using testing::TempDir;
using testing::TempSettings;

// --- write_file_atomic ------------------------------------------------------------------------

struct RecordingOps {
    // Counts attempts, including those made to fail.
    int renames = 0;
    bool fail_rename = false;
    // The pauses asked for, in order. They are noted and not slept, so the retry tests take no
    // extra time.
    std::vector<int> pauses_ms;

    // Starts from the real operations and replaces rename and sleep; the others still touch the
    // disk. Both replacements hold a pointer to this object, so it has to outlive the operations
    // it returns.
    AtomicWriteOps ops() {
        AtomicWriteOps ops = default_atomic_write_ops();
        // The real rename is copied out before its slot is overwritten; otherwise the replacement
        // would end up calling itself.
        auto real_rename = ops.rename;
        ops.rename = [this, real_rename](const fs::path& from, const fs::path& to) {
            ++renames;
            // An empty string means success, other text is the error, as with the result of
            // write_file_atomic.
            return fail_rename ? std::string("file is in use") : real_rename(from, to);
        };
        ops.sleep = [this](std::chrono::milliseconds pause) {
            pauses_ms.push_back(static_cast<int>(pause.count()));
        };
        return ops;
    }
};

// The temporary files of writes to `name` left in the folder.
std::vector<fs::path> temporaries(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // rfind with position 0 tests for a prefix. The ".tmp" is part of it, so the target
        // "config.json" itself does not match, while "config.json.tmp" with whatever suffix does.
        if (entry.path().filename().string().rfind(name + ".tmp", 0) == 0)
            found.push_back(entry.path());
    }
    return found;
}

TEST(WriteFileAtomic, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    TempDir dir;
    fs::path target = dir.write("records.json", "old");
    RecordingOps rec;
    EXPECT_EQ(write_file_atomic(target, "new content", rec.ops()), "");
    EXPECT_EQ(read_file(target), "new content");
    EXPECT_TRUE(temporaries(dir.path(), "records.json").empty());
    // A rename that works at once is tried once and waits for nothing, so a pause must be the
    // consequence of a failed attempt.
    EXPECT_EQ(rec.renames, 1);
    EXPECT_TRUE(rec.pauses_ms.empty());
}

TEST(WriteFileAtomic, BlockedRenameRetriesFourTimesThenWritesDirectly) {
    TempDir dir;
    fs::path target = dir.write("config.json", "old");
    RecordingOps rec;
    rec.fail_rename = true;
    EXPECT_EQ(write_file_atomic(target, "new", rec.ops()), "");
    EXPECT_EQ(rec.renames, 4);
    // Four failed attempts and four pauses: the wait grows by 30 ms a time and also follows the
    // last attempt, before the target is written directly. Together they delay a blocked save by
    // 300 ms.
    EXPECT_EQ(rec.pauses_ms, (std::vector<int>{30, 60, 90, 120}));
    EXPECT_EQ(read_file(target), "new");
    // The direct write succeeded, so the temporary copy is no longer needed and has to be gone.
    EXPECT_TRUE(temporaries(dir.path(), "config.json").empty());
}

TEST(WriteFileAtomic, FailedDirectWriteKeepsTheTemporaryFileAsTheGoodCopy) {
    TempDir dir;
    // The target cannot be written in place (it is a folder) and every rename fails.
    fs::create_directory(dir.path() / "config.json");
    RecordingOps rec;
    rec.fail_rename = true;
    std::string error = write_file_atomic(dir.path() / "config.json", "complete bytes", rec.ops());
    EXPECT_NE(error, "");
    std::vector<fs::path> kept = temporaries(dir.path(), "config.json");
    // With the rename and the direct write both failed, the temporary file is the one place where
    // the new contents exist in full. Removing it on the error path would lose them.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(kept[0]), "complete bytes");
}

TEST(WriteFileAtomic, EachWriteHasATemporaryFileOfItsOwn) {
    TempDir dir;
    fs::path target = dir.write("config.json", "old");
    // What an earlier writer left under the old fixed name is neither used nor removed.
    fs::path other = dir.write("config.json.tmp", "another writer's half");
    RecordingOps rec;
    std::vector<fs::path> renamed_from;
    AtomicWriteOps ops = rec.ops();
    // This is the recording rename from above, which still counts and passes on to the real one.
    // Wrapping it once more shows the source path of each write.
    auto rename = ops.rename;
    ops.rename = [&](const fs::path& from, const fs::path& to) {
        renamed_from.push_back(from);
        return rename(from, to);
    };
    EXPECT_EQ(write_file_atomic(target, "one", ops), "");
    EXPECT_EQ(write_file_atomic(target, "two", ops), "");
    ASSERT_EQ(renamed_from.size(), 2u);
    // Separate names keep two writers from filling the same temporary file and renaming a mixture
    // into place.
    EXPECT_NE(renamed_from[0], renamed_from[1]);
    // The temporary file lies beside its target, because a rename can replace a file in one step
    // only within the same file system.
    EXPECT_EQ(renamed_from[0].parent_path(), dir.path());
    EXPECT_EQ(read_file(other), "another writer's half");
    EXPECT_EQ(read_file(target), "two");

    // A folder that cannot take a temporary file fails at once, before any rename.
    RecordingOps blocked;
    // The target is a regular file, so a path below it has no folder in which a temporary file
    // could be created.
    EXPECT_NE(write_file_atomic(target / "inside", "x", blocked.ops()), "");
    EXPECT_EQ(blocked.renames, 0);
}

TEST(WriteFileAtomic, PathWithoutFileNameWritesConfigJson) {
    TempDir dir;
    // Joining an empty name leaves a path that ends in a separator and has no file name; the
    // writer then supplies "config.json".
    EXPECT_EQ(write_file_atomic(dir.path() / "", "{}"), "");
    EXPECT_EQ(read_file(dir.path() / "config.json"), "{}");
}

// --- The settings folder ----------------------------------------------------------------------

TEST(ConfigDir, AppDataThenXdgThenHomeTakenByteForByte) {
    TempDir root;
    // Folder names need not be valid text; they are used as the system gives them.
    const std::string odd = (root.path() / "h\xFFme").string();
    struct Case {
        std::optional<std::string> appdata, xdg, home;
        fs::path expected;
    };
    // An empty variable counts like an unset one: the second row passes over APPDATA and the third
    // passes over XDG_CONFIG_HOME. Only the HOME rows add ".config", since the other two variables
    // already name a settings folder.
    const std::vector<Case> cases = {
        {root.path() / "app", root.path() / "xdg", root.path() / "home",
         root.path() / "app" / "TidebellMonitor"},
        {"", root.path() / "xdg", root.path() / "home", root.path() / "xdg" / "TidebellMonitor"},
        {std::nullopt, "", root.path() / "home",
         root.path() / "home" / ".config" / "TidebellMonitor"},
        {odd, std::nullopt, std::nullopt, fs::path(odd) / "TidebellMonitor"},
        {std::nullopt, std::nullopt, odd, fs::path(odd) / ".config" / "TidebellMonitor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.string());
        testing::EnvGuard env;
        auto put = [&env](const char* name, const std::optional<std::string>& value) {
            // A variable without a value is removed explicitly, so one set in the surrounding
            // environment cannot take part in the choice.
            value ? env.set(name, *value) : env.unset(name);
        };
        put("APPDATA", c.appdata);
        put("XDG_CONFIG_HOME", c.xdg);
        put("HOME", c.home);
        EXPECT_EQ(config_dir(), c.expected);
        // Nothing in the test creates these folders, so config_dir has to create the folder as
        // well as name it.
        EXPECT_TRUE(fs::is_directory(c.expected));
        EXPECT_EQ(config_path(), c.expected / "config.json");
    }
}

// --- The file's form --------------------------------------------------------------------------

struct SettingsFileTest : testing::SettingsFolderTest {
    void save(const json& value) const {
        // save_config runs with the settings lock held by its caller. The setters used in the
        // other tests are called without it.
        std::lock_guard lock(settings_lock());
        save_config(value);
    }
    // The fake's blob for `clear`, as the file stores it (without the prefix).
    std::string fake_hex(const std::string& clear) {
        std::string blob = *fake.protection.protect(clear);
        std::string hex;
        // Read as unsigned char, because a byte above 0x7F in a signed char would be formatted as
        // a negative number and break the two digits per byte.
        for (unsigned char c : blob)
            hex += fmt::format("{:02x}", c);
        return hex;
    }
};

TEST_F(SettingsFileTest, SavedTextIsSortedIndentedByTwoSpacesWithoutFinalLineBreak) {
    // The input is deliberately out of order. It also covers the easily changed details: 1.0 keeps
    // its decimal point, empty containers stay on one line and non-ASCII text is written
    // unescaped.
    save(json::parse(R"({"zeta": 1, "alpha": {"b": [1, 2], "a": {}}, "empty": [],
                        "name": "Grüße", "ratio": 1.0, "flag": true, "none": null})"));
    EXPECT_EQ(read_file(config()),
              "{\n"
              "  \"alpha\": {\n"
              "    \"a\": {},\n"
              "    \"b\": [\n"
              "      1,\n"
              "      2\n"
              "    ]\n"
              "  },\n"
              "  \"empty\": [],\n"
              "  \"flag\": true,\n"
              "  \"name\": \"Grüße\",\n"
              "  \"none\": null,\n"
              "  \"ratio\": 1.0,\n"
              "  \"zeta\": 1\n"
              "}");
}

TEST_F(SettingsFileTest, ByteOrderMarkIsAcceptedAndNeverWritten) {
    write_config("\xEF\xBB\xBF{\"zeta\": \"z\", \"battle_view\": \"table\"}");
    EXPECT_EQ(load_config(), json({{"battle_view", "table"}, {"zeta", "z"}}));
    // A setter reads the file, changes one key and writes the whole object back. The unknown key
    // "zeta" must survive that, while the byte order mark does not.
    set_streamer_mode(true);
    EXPECT_EQ(read_file(config()),
              "{\n  \"battle_view\": \"table\",\n  \"streamer_mode\": true,\n  \"zeta\": \"z\"\n}");
}

TEST_F(SettingsFileTest, InvalidUtf8IsReadWithReplacementCharacters) {
    // The literal is split because the "B" would otherwise be taken as part of the \xFF escape.
    write_config(
        "{\"clan_tag\": \"A\xFF"
        "B\"}");
    // One invalid byte becomes one U+FFFD, whose UTF-8 form is EF BF BD; the letters on both sides
    // stay.
    EXPECT_EQ(load_config()["clan_tag"],
              "A\xEF\xBF\xBD"
              "B");
}

TEST_F(SettingsFileTest, MissingFileReadsAsEmptyObjectAndIsNotCreated) {
    std::lock_guard lock(settings_lock());
    ConfigRead read = read_config_file_checked();
    // Missing is kept apart from Broken although both read as an empty object: there is nothing to
    // set aside when no file was there.
    EXPECT_EQ(read.state, ConfigFileState::Missing);
    EXPECT_EQ(read.settings, json::object());
    EXPECT_FALSE(fs::exists(config()));
}

// --- Damaged files ----------------------------------------------------------------------------

TEST_F(SettingsFileTest, DamagedFilesReadAsEmptyAndAreKeptAsideBeforeTheNextSave) {
    // The first three are valid JSON but no objects, and the last is a well-formed object whose 70
    // nested arrays go past the accepted depth. They count as broken just like text that does not
    // parse.
    const std::vector<std::string> damaged = {
        "[1, 2]",
        "42",
        "\"text\"",
        "{\"streamer_mode\": true,",
        "not json at all",
        "{\"a\": " + std::string(70, '[') + std::string(70, ']') + "}",  // absurdly deep
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        // Starts over with an empty folder. A copy left by the round before would push the next
        // one to a numbered name, and its log lines would satisfy the checks below.
        fs::remove_all(settings.dir());
        write_config(text);
        {
            // The lock covers this read alone and is released at the end of the block, before the
            // setter runs.
            std::lock_guard lock(settings_lock());
            ConfigRead read = read_config_file_checked();
            EXPECT_EQ(read.state, ConfigFileState::Broken);
            EXPECT_EQ(read.settings, json::object());
        }
        set_battle_view("table");
        // The change is applied to the empty object that the broken file was read as, so the new
        // file holds this one key.
        EXPECT_EQ(read_file(config()), "{\n  \"battle_view\": \"table\"\n}");
        EXPECT_EQ(read_file(settings.file("config.json.bad")), text);
        EXPECT_NE(crash_log().find("config.save_config"), std::string::npos);
        EXPECT_NE(crash_log().find("config.json.bad"), std::string::npos);
    }
}

TEST_F(SettingsFileTest, EarlierCopiesOfDamagedFilesAreNotOverwritten) {
    write_config("{first");
    set_streamer_mode(true);
    // Damages the file a second time while the first copy still exists. The second copy has to
    // take the next free name, since each may be the last trace of someone's settings.
    write_config("{second");
    set_streamer_mode(false);
    EXPECT_EQ(read_file(settings.file("config.json.bad")), "{first");
    EXPECT_EQ(read_file(settings.file("config.json.bad.1")), "{second");
}

TEST_F(SettingsFileTest, BlankFileIsReplacedWithoutACopy) {
    // A byte order mark and white space hold no settings, so there is nothing worth keeping aside.
    write_config("\xEF\xBB\xBF  \n");
    set_streamer_mode(true);
    EXPECT_EQ(read_file(config()), "{\n  \"streamer_mode\": true\n}");
    EXPECT_FALSE(fs::exists(settings.file("config.json.bad")));
}

TEST_F(SettingsFileTest, OversizedFileIsNotReadButKeptAside) {
    // The padding alone is as long as the cap, and the 11 characters around it carry the file past
    // it. The JSON is valid, so the size is the reason for the refusal.
    std::string huge = "{\"pad\": \"" + std::string(kMaxConfigBytes, 'x') + "\"}";
    write_config(huge);
    EXPECT_EQ(load_config(), json::object());
    set_streamer_mode(true);
    // The size matches that of the oversized file, so the copy was not cut at the cap.
    EXPECT_EQ(read_file(settings.file("config.json.bad")).size(), huge.size());
}

TEST_F(SettingsFileTest, UnreadableFileIsLeftAloneAndTheSaveDropped) {
    fs::create_directories(config());  // exists, but cannot be read as a file
    std::ofstream(config() / "keep.txt") << "x";
    EXPECT_EQ(load_config(), json::object());
    // Settings that cannot be read cannot be merged or set aside either, so the change is given
    // up. Saving it would put a file with a single key in place of contents nobody has seen.
    set_streamer_mode(true);
    EXPECT_TRUE(fs::is_directory(config()));
    EXPECT_EQ(read_file(config() / "keep.txt"), "x");
    EXPECT_NE(crash_log().find("config.save_config"), std::string::npos);
    EXPECT_NE(crash_log().find("cannot be read"), std::string::npos);
}

// --- Protected values -------------------------------------------------------------------------

TEST_F(SettingsFileTest, ProtectedValuesAreStoredSealedInLowerCaseHexAndReadInClear) {
    set_stats_api_key("  key-Öl-123  ");
    std::string text = read_file(config());
    // The blob equals the one for the trimmed text, so trimming happens before sealing.
    EXPECT_EQ(text, "{\n  \"stats_api_key\": \"dpapi:v1:" + fake_hex("key-Öl-123") + "\"\n}");
    // Guards against the fake's blob, or another part of the file, carrying the key in readable
    // form.
    EXPECT_EQ(text.find("key-"), std::string::npos);
    EXPECT_EQ(load_config()["stats_api_key"], "key-Öl-123");
}

TEST_F(SettingsFileTest, StoredProtectedValuesAreReadByTheirForm) {
    struct Case {
        std::string stored;  // JSON text of "stats_api_key"
        // No value means that the key is absent from the loaded settings, which is different from
        // a null or an empty text.
        std::optional<json> read;
    };
    std::string hex = fake_hex("secret");
    std::string upper = hex;
    // toupper is defined for unsigned char values, hence the cast before the call.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only text with the "dpapi:v1:" prefix goes through decoding; a blob that is empty, malformed
    // or cannot be opened takes the key away. Values without the prefix, including the number, are
    // passed on as they stand.
    const std::vector<Case> cases = {
        {"\"dpapi:v1:" + hex + "\"", json("secret")},
        {"\"dpapi:v1:" + upper + "\"", json("secret")},          // either case is accepted
        {"\"dpapi:v1:\"", std::nullopt},                         // no blob
        {"\"dpapi:v1:" + hex.substr(1) + "\"", std::nullopt},    // odd count
        {"\"dpapi:v1:zz" + hex.substr(2) + "\"", std::nullopt},  // bad pair
        {"\"dpapi:v1:" + fmt::format("{:02x}", 'x') + "\"", std::nullopt},  // unopenable
        {"\"plain-key\"", json("plain-key")},  // clear text is taken as the clear value
        {"\"\"", json("")},
        {"7", json(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Both protected keys get the same stored value, so one table checks that they follow the
        // same rules.
        write_config("{\"stats_api_key\": " + c.stored + ", \"wg_access_token\": " + c.stored +
                     "}");
        json read = load_config();
        for (const char* key : {"stats_api_key", "wg_access_token"}) {
            if (c.read) {
                EXPECT_EQ(read[key], *c.read);
            } else {
                EXPECT_FALSE(read.contains(key));
            }
        }
    }
}

TEST_F(SettingsFileTest, ClearAndOddValuesAreWrittenBackByTheirKind) {
    write_config(R"({"stats_api_key": "plain-key", "wg_access_token": 5, "clan_tag": "X"})");
    // Changes an unrelated key. The clear text is sealed by this save all the same, because
    // protection is applied to the whole object on its way to the file and not in the setter of
    // the key.
    set_streamer_mode(true);
    json stored = json::parse(read_file(config()));
    EXPECT_EQ(stored["stats_api_key"], "dpapi:v1:" + fake_hex("plain-key"));
    EXPECT_EQ(stored["wg_access_token"], 5);

    write_config(R"({"stats_api_key": ""})");
    set_streamer_mode(true);
    // An empty text holds no secret and stays an empty text; it is not turned into a sealed empty
    // value.
    EXPECT_EQ(json::parse(read_file(config()))["stats_api_key"], "");
}

TEST_F(SettingsFileTest, ValueThatCannotBeOpenedIsGoneAfterTheNextSave) {
    write_config("{\"wg_access_token\": \"dpapi:v1:" + fake_hex("tok") + "\", \"a\": 1}");
    fake.protection.fail_unprotect = true;
    // The failure affects what is loaded, not the file: loading does not write.
    EXPECT_FALSE(load_config().contains("wg_access_token"));
    EXPECT_NE(read_file(config()).find("wg_access_token"), std::string::npos);  // not yet saved
    // The save writes back what was loaded, and the token was already missing from that. The
    // unrelated "a" goes through unchanged.
    set_streamer_mode(true);
    EXPECT_EQ(read_file(config()).find("wg_access_token"), std::string::npos);
    EXPECT_EQ(load_config()["a"], 1);
}

TEST_F(SettingsFileTest, FailedProtectionLeavesTheKeyOutAndNeverWritesTheClearText) {
    fake.protection.fail_protect = true;
    set_stats_api_key("clear-secret-1");
    // Both secrets start with "clear-", so a single search of the log further down covers the two
    // of them.
    save_wg_session(WgSession{"clear-token-2", 42, "eu", "Nick", "TAG", 1700000000});
    std::string text = read_file(config());
    EXPECT_EQ(text.find("clear-secret-1"), std::string::npos);
    EXPECT_EQ(text.find("clear-token-2"), std::string::npos);
    json stored = json::parse(text);
    EXPECT_FALSE(stored.contains("stats_api_key"));
    EXPECT_FALSE(stored.contains("wg_access_token"));
    EXPECT_EQ(stored["wg_account_id"], 42);  // the rest is saved
    // The log names the key whose protection failed, which is enough to find the cause without its
    // value.
    EXPECT_NE(crash_log().find("\"wg_access_token\" could not be protected"), std::string::npos);
    EXPECT_EQ(crash_log().find("clear-"), std::string::npos);
}

TEST_F(SettingsFileTest, SecretsInADamagedFileNeverReachTheLog) {
    // The text breaks off inside the second secret. A parser message that quotes its input near
    // the error would carry that secret into the log.
    write_config(R"({"stats_api_key": "clear-secret-3", "wg_access_token": "clear-tok)");
    // This call is here for its save, which finds the damaged file and logs it.
    ensure_share_default(false);
    EXPECT_NE(crash_log().find("config.json"), std::string::npos);
    EXPECT_EQ(crash_log().find("clear-"), std::string::npos);
    EXPECT_EQ(read_file(config()).find("clear-"), std::string::npos);
}

TEST(SealedSettings, RealSealedStoreRoundTripsWithoutClearText) {
    // No fake is set up here, so sealing and opening go through the real store, with its key file
    // in the temporary folder.
    TempSettings settings;
    set_stats_api_key("real-secret-4");
    save_wg_session(WgSession{"real-token-5", 7, "na", "", "", 0});
    std::string text = read_file(settings.file("config.json"));
    EXPECT_EQ(text.find("real-secret-4"), std::string::npos);
    EXPECT_EQ(text.find("real-token-5"), std::string::npos);
    json stored = json::parse(text);
    // rfind with position 0 gives 0 exactly when the text starts with the prefix.
    EXPECT_EQ(stored["stats_api_key"].get<std::string>().rfind("dpapi:v1:", 0), 0u);
    json read = load_config();
    EXPECT_EQ(read["stats_api_key"], "real-secret-4");
    EXPECT_EQ(read["wg_access_token"], "real-token-5");
    EXPECT_EQ(read_file(settings.file("crash.log")).find("real-"), std::string::npos);

    // Sealed under another key (another user or machine): dropped, and gone at the next save.
    std::ofstream(settings.file(".secret_key"), std::ios::binary | std::ios::trunc)
        << std::string(32, 'k');
    // The blobs in the file are unchanged, but the key file now holds other bytes, so neither
    // value can be opened.
    read = load_config();
    EXPECT_FALSE(read.contains("stats_api_key"));
    EXPECT_FALSE(read.contains("wg_access_token"));
    // An unrelated save is enough to remove both sealed values, as they are no longer among the
    // loaded settings.
    set_streamer_mode(true);
    EXPECT_EQ(read_file(settings.file("config.json")).find("dpapi:v1:"), std::string::npos);
}

// --- Object helpers ---------------------------------------------------------------------------

TEST(ConfigGetStr, GivesTrimmedTextOfAnyValue) {
    json settings = json::parse(R"({"text": "  x y  ", "blank": " \t ", "empty": "", "num": 42,
        "real": 12.5, "flag": true, "none": null, "list": [1, "a"], "obj": {"k": 1}})");
    // A no-break space, an ideographic space and an em space: trimming goes by Unicode white space
    // and not by the ASCII blanks alone.
    settings["unicode_blanks"] = "\u00a0\u3000z\u2003";
    // A missing key, null and blank text have the same result, no value. Numbers, flags, lists and
    // objects come back as their compact JSON text.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"text", "x y"},         {"blank", std::nullopt},
        {"empty", std::nullopt}, {"num", "42"},
        {"real", "12.5"},        {"flag", "true"},
        {"none", std::nullopt},  {"list", "[1,\"a\"]"},
        {"obj", "{\"k\":1}"},    {"missing", std::nullopt},
        {"unicode_blanks", "z"},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(config_get_str(settings, key), expected) << key;
    }
    // An array has no members to look up, even when it contains the key as an element.
    EXPECT_EQ(config_get_str(json::array({"text"}), "text"), std::nullopt);
}

TEST(MergeSettings, CopiesPatchMembersOnlyBetweenObjects) {
    json settings = {{"a", 1}, {"b", 2}};
    // The null is copied as a value. It does not remove the key, as it would in a JSON merge
    // patch.
    merge_settings(settings, {{"b", 3}, {"c", nullptr}});
    EXPECT_EQ(settings, json({{"a", 1}, {"b", 3}, {"c", nullptr}}));
    // A patch that is no object changes nothing, and below, a target that is no object keeps its
    // value and is not turned into one.
    merge_settings(settings, json::array({1}));
    EXPECT_EQ(settings, json({{"a", 1}, {"b", 3}, {"c", nullptr}}));
    json not_object = 5;
    merge_settings(not_object, {{"a", 1}});
    EXPECT_EQ(not_object, 5);
}

// --- The settings lock ------------------------------------------------------------------------

TEST_F(SettingsFileTest, ConcurrentChangesOfDifferentKeysLoseNothing) {
    constexpr int kRounds = 40;
    // Each thread owns one key and checks, before every change, that its previous value is
    // still there: a change made from a stale read by the other thread would have undone it.
    auto run = [](const char* key, auto set, std::atomic<int>& lost) {
        for (int i = 0; i < kRounds; ++i) {
            // The first round has no earlier value to look for. A key that has vanished reads as
            // null, differs from the expected text and is counted as lost too.
            if (i > 0 && load_config()[key] != fmt::format("{}{}", key, i - 1)) ++lost;
            set(fmt::format("{}{}", key, i));
        }
    };
    // Both threads count into it, so it has to be atomic.
    std::atomic<int> lost{0};
    std::thread first([&] {
        run(
            "last_seen_version", [](const std::string& v) { set_last_seen_version(v); }, lost);
    });
    std::thread second([&] {
        run(
            "stats_api_key", [](const std::string& v) { set_stats_api_key(v); }, lost);
    });
    // Both threads refer to local variables of the test, so they must have ended before the count
    // is read and before the test returns.
    first.join();
    second.join();
    EXPECT_EQ(lost, 0);
    json read = load_config();
    // The rounds count from 0, so the last value written ends in 39.
    EXPECT_EQ(read["last_seen_version"], fmt::format("last_seen_version{}", kRounds - 1));
    EXPECT_EQ(read["stats_api_key"], fmt::format("stats_api_key{}", kRounds - 1));
}

// --- Two running copies -------------------------------------------------------------------------

TEST_F(SettingsFileTest, TwoProcessesSavingAtOnceLoseNothingAndReadersNeverSeeABrokenFile) {
    write_config(R"({"keep_me": "neither copy writes this"})");
    constexpr int kSaves = 40;
    std::vector<pid_t> children;
    for (int copy = 0; copy < 2; ++copy) {
        // After the fork each child has its own copy of the memory, so a lock between threads
        // could not keep the children apart. What is tested is the part of the settings lock that
        // works between processes.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit right after its loop. Returning instead would run the
        // rest of the test and its cleanup in the child, on the folder the other processes still
        // use.
        if (pid == 0) {
            for (int i = 0; i < kSaves; ++i) {
                // Each child writes a key of its own. A save based on a stale read would put back
                // an older value of the other child's key.
                if (copy == 0) set_battle_view(fmt::format("view {}", i));
                if (copy == 1) set_cb_view(fmt::format("cb {}", i));
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // This process reads all the while, as a third copy would.
    int reads = 0;
    int broken = 0;
    std::size_t running = children.size();
    while (running > 0) {
        {
            // The block releases the lock before the children are polled, which gives them their
            // turn to save between two reads.
            std::lock_guard lock(settings_lock());
            ConfigRead read = read_config_file_checked();
            ++reads;
            // Missing and Broken both count as broken here, as does a valid file that has lost the
            // key neither child writes.
            if (read.state != ConfigFileState::Valid || !read.settings.contains("keep_me"))
                ++broken;
        }
        for (pid_t& pid : children) {
            int status = 0;
            // WNOHANG makes waitpid return 0 while the child is still running, so this process
            // goes on reading instead of blocking.
            if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                // Marks the child as collected. The test for pid > 0 then skips it; passing -1 to
                // waitpid would ask for whichever child ends next.
                pid = -1;
                --running;
            }
        }
    }
    EXPECT_GT(reads, 0);
    EXPECT_EQ(broken, 0);
    const json final_settings = load_config();
    EXPECT_EQ(final_settings.value("keep_me", ""), "neither copy writes this");
    // Both final values must be there. Had one child's last save overwritten the other's, one of
    // the two would be older than number 39.
    EXPECT_EQ(final_settings.value("battle_view", ""), fmt::format("view {}", kSaves - 1));
    EXPECT_EQ(final_settings.value("cb_view", ""), fmt::format("cb {}", kSaves - 1));
}

TEST_F(SettingsFileTest, DamagedOrNonUtf8FilesAreToldOnceWithWhereTheOldFileIs) {
    // Notices outlive the test that caused them, and each call takes one away. Draining them first
    // keeps earlier ones out of the counts below.
    while (take_settings_notice()) {
    }
    // Two breakages: each copy keeps its own name and each is told once.
    for (const char* damaged : {R"({"streamer_mode": tr)", "\x89PNG\r\n"}) {
        // The second text is not valid UTF-8 either, but it is no JSON object whatever its
        // encoding, so it is set aside like the first. The file further down is sound except for
        // its encoding and is treated differently.
        write_config(damaged);
        set_streamer_mode(true);
    }
    std::optional<std::string> first = take_settings_notice();
    std::optional<std::string> second = take_settings_notice();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->find(settings.file("config.json.bad").string() + "."), std::string::npos)
        << *first;
    EXPECT_NE(second->find(settings.file("config.json.bad.1").string()), std::string::npos)
        << *second;
    EXPECT_EQ(read_file(settings.file("config.json.bad")), R"({"streamer_mode": tr)");
    // Two breakages gave two notices, and taking them left none behind.
    EXPECT_FALSE(take_settings_notice());

    // Text in another encoding: the file is left byte for byte, and that is told once.
    const std::string latin1 = "{\"replays_path\": \"/home/j\xF6rg/replays\"}";
    write_config(latin1);
    // Two saves in a row meet the same file. Both are dropped, since writing would replace the
    // byte that could not be read, but they lead to a single notice.
    set_streamer_mode(false);
    set_battle_view("table");
    EXPECT_EQ(read_file(config()), latin1);
    std::optional<std::string> told = take_settings_notice();
    ASSERT_TRUE(told);
    EXPECT_NE(told->find("not valid UTF-8"), std::string::npos) << *told;
    EXPECT_FALSE(take_settings_notice());
}

}  // namespace
}  // namespace tidebell
