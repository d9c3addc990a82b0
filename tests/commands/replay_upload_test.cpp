/*
 * Checks two ways of sending replays to a fake HTTP service. The first group drives
 * run_replay_upload, which scans a folder and posts finished replays; its state carries the time
 * of the last scan and what was already tried from one scan to the next, while the tests control
 * both clocks. The second group calls fetch_replay_chat and fetch_replay_builds, which take a file
 * name, find the folder, consent and server in the settings, and return the service's answer or an
 * error in the same shape. After each test the replay folder must be as the test left it.
 */
#include "commands/replay_upload.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "fake_services/fake_http_service.hpp"
#include "support/loopback.hpp"
#include "support/manual_clock.hpp"
#include "support/replay_folder.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using std::chrono::seconds;
using testing::CannedResponse;
namespace fs = std::filesystem;

// FNV-1a over the bytes, 64 bits, as 16 lower-case hex digits: the ingest's source key.
std::string fnv1a_hex(const std::string& bytes) {
    // The standard 64-bit FNV offset basis, and so also the result for empty input.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char byte : bytes) {
        // The exclusive or comes before the multiplication; the other order would be FNV-1 and
        // give different keys. Reading bytes as unsigned char keeps values from 0x80 up from being
        // sign-extended into the high bits.
        hash ^= byte;
        // Unsigned arithmetic wraps modulo 2^64, as the algorithm requires. The single byte "a"
        // ends as af63dc4c8601ec8c.
        hash *= 0x100000001b3ull;
    }
    // Sixteen digits and the terminating zero. The format pads with zeros on the left, so a small
    // hash still gives sixteen digits.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// --- Finished-replay upload -------------------------------------------------------------------

struct FinishedReplayTest : testing::SettingsFolderTest {
    testing::FakeHttpService service;
    testing::ReplayFolder folder;
    ReplayUploadState state;
    // Decides only whether a new scan is due; file ages are measured against wall_now.
    testing::ManualClock monotonic;
    // Fixed for the whole test, so advancing the monotonic clock does not age the files: one
    // written as 40 s old stays 40 s old.
    const fs::file_time_type wall_now = fs::file_time_type::clock::now();

    FinishedReplayTest() {
        // The added slash must not appear twice in the request path, which is expected to be
        // exactly /api/monitor/replay.
        settings.env().set("BRINEDEX_API_URL", service.base_url() + "/");
        // The blanks around the key are trimmed: the header is expected to read "Bearer secret".
        settings.env().set("BRINEDEX_API_KEY", " secret ");
        service.on("POST", "/api/monitor/replay", CannedResponse{204, "", "text/plain"});
        consent(true);
    }
    void TearDown() override { folder.expect_unchanged(); }

    // Takes effect at the next scan, which a test relies on when it switches consent between two
    // scans.
    void consent(bool on) { write_config(json{{"share_battle_data", on}}.dump()); }
    fs::file_time_type ago(std::chrono::milliseconds age) const { return wall_now - age; }
    // Takes state and folder as arguments, so a test can scan with a fresh state or another
    // folder. The clocks are passed as monotonic first, then wall time.
    void scan(ReplayUploadState& with, const fs::path& in) {
        run_replay_upload(with, in, {monotonic.as_function(), [this] { return wall_now; }});
    }
    void scan() { scan(state, folder.path()); }
    std::vector<std::string> sent_keys() const {
        std::vector<std::string> keys;
        for (const auto& request : service.requests())
            keys.push_back(request.param("sourceKey"));
        return keys;
    }
};

TEST_F(FinishedReplayTest, SendsTheNewestEligibleReplayOnceUnderItsContentKey) {
    folder.write("older.wowsreplay", "older bytes", ago(seconds(120)));
    // The explicit length is needed because of the zero byte: 5 + 1 + 5 = 11. Without it the
    // string would end at "newer".
    const std::string bytes("newer\0bytes", 11);
    folder.write("newer.wowsreplay", bytes, ago(seconds(60)));
    scan();

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/monitor/replay");
    EXPECT_EQ(requests[0].query, "sourceKey=" + fnv1a_hex(bytes));
    EXPECT_EQ(requests[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret");
    EXPECT_EQ(requests[0].body, bytes);
    EXPECT_NE(crash_log().find("replay_upload"), std::string::npos);
    EXPECT_NE(crash_log().find("uploaded a finished replay to the Monitor replay-ingest API"),
              std::string::npos);

    // The same bytes under another name are the same replay.
    monotonic.advance(seconds(61));
    folder.write("renamed.wowsreplay", bytes, ago(seconds(40)));
    scan();
    // older.wowsreplay is still unsent and of a valid age, so this also shows that a scan looks at
    // the newest candidate only and does not fall back to an older one.
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(FinishedReplayTest, ConsentAndTheOnceAMinuteRule) {
    folder.write("a.wowsreplay", "a", ago(seconds(100)));
    consent(false);
    scan();
    EXPECT_TRUE(service.requests().empty());
    consent(true);
    scan();  // the call without consent did not count as a scan
    EXPECT_EQ(sent_keys(), std::vector<std::string>{fnv1a_hex("a")});

    folder.write("b.wowsreplay", "b", ago(seconds(50)));
    // The scans come 10 s, 59 s and 60 s after the last one that counted. The first two do nothing
    // and do not restart the minute; at exactly 60 s the scan runs.
    monotonic.advance(seconds(10));
    scan();
    monotonic.advance(seconds(49));
    scan();
    EXPECT_EQ(service.requests().size(), 1u) << "a second scan within 60 s does nothing";
    monotonic.advance(seconds(1));
    scan();
    EXPECT_EQ(sent_keys(), (std::vector<std::string>{fnv1a_hex("a"), fnv1a_hex("b")}));

    folder.write("c.wowsreplay", "c", ago(seconds(45)));
    ReplayUploadState back_in_time;
    // Puts the last scan 120 s ahead of the clock. The state is otherwise fresh and c.wowsreplay
    // is a valid candidate, so only the negative interval stops the scan.
    back_in_time.last_scan = monotonic.now() + seconds(120);
    scan(back_in_time, folder.path());
    EXPECT_EQ(service.requests().size(), 2u) << "a clock behind the last scan does nothing";
}

TEST_F(FinishedReplayTest, AFailedUploadIsLoggedAndNeverRetried) {
    // Replaces the 204 answer set up by the fixture.
    service.on("POST", "/api/monitor/replay", CannedResponse{500, "{}"});
    folder.write("a.wowsreplay", "a", ago(seconds(100)));
    scan();
    EXPECT_NE(crash_log().find("replay upload skipped/failed (won't retry this replay): HTTP 500"),
              std::string::npos);
    monotonic.advance(seconds(61));
    scan();
    // A failed replay counts as handled: the file is still there with a valid age, yet it is not
    // sent again.
    EXPECT_EQ(service.requests().size(), 1u);

    settings.env().set("BRINEDEX_API_URL", testing::closed_port_url(""));
    // At 90 s it is newer than a.wowsreplay at 100 s, which makes it the candidate. This time the
    // connection itself fails, so the log has no HTTP status.
    folder.write("b.wowsreplay", "b", ago(seconds(90)));
    monotonic.advance(seconds(61));
    scan();
    EXPECT_NE(crash_log().find("(won't retry this replay): Request failed"), std::string::npos);
}

TEST_F(FinishedReplayTest, OnlyRegularReplaysOfTheRightSizeAndAgeAreCandidates) {
    testing::TempDir elsewhere;
    const fs::path outside = elsewhere.write("target.wowsreplay", "linked");
    // Size and age of the target would qualify, so the symbolic link case below fails only because
    // it is a link.
    fs::last_write_time(outside, ago(seconds(60)));

    struct Case {
        const char* name;
        std::function<void(testing::ReplayFolder&)> make;
        bool sent;
    };
    // The pairs mark the limits. Age: 29.9 s is refused and 30 s taken, 1800.9 s is taken and 1860
    // s refused. Size: 12 MiB, or 12,582,912 bytes, is taken, 13 MiB and an empty file are
    // refused. The extension must be lower case with a name before the dot.
    const std::vector<Case> cases = {
        {"capital extension", [&](auto& f) { f.write("a.WOWSREPLAY", "x", ago(seconds(60))); },
         false},
        {"only a leading dot", [&](auto& f) { f.write(".wowsreplay", "x", ago(seconds(60))); },
         false},
        {"other extension", [&](auto& f) { f.write("a.wowsreplay.tmp", "x", ago(seconds(60))); },
         false},
        {"empty", [&](auto& f) { f.write("a.wowsreplay", "", ago(seconds(60))); }, false},
        {"13 MiB", [&](auto& f) { f.sparse("a.wowsreplay", 13u << 20, ago(seconds(60))); }, false},
        {"symbolic link", [&](auto& f) { f.link("a.wowsreplay", outside); }, false},
        {"folder", [&](auto& f) { f.folder("a.wowsreplay"); }, false},
        {"20 s old", [&](auto& f) { f.write("a.wowsreplay", "x", ago(seconds(20))); }, false},
        {"29.9 s old",
         [&](auto& f) { f.write("a.wowsreplay", "x", ago(std::chrono::milliseconds(29'900))); },
         false},
        {"31 min old", [&](auto& f) { f.write("a.wowsreplay", "x", ago(seconds(31 * 60))); },
         false},
        {"from the future", [&](auto& f) { f.write("a.wowsreplay", "x", ago(seconds(-5))); },
         false},
        {"30 s old", [&](auto& f) { f.write("a.wowsreplay", "x", ago(seconds(30))); }, true},
        {"1800.9 s old",
         [&](auto& f) { f.write("a.wowsreplay", "x", ago(std::chrono::milliseconds(1'800'900))); },
         true},
        {"exactly 12 MiB", [&](auto& f) { f.sparse("a.wowsreplay", 12u << 20, ago(seconds(60))); },
         true},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder and state. Many files share the content "x", so a shared
        // state would hold back later ones as already sent, or as too soon after the last scan.
        testing::ReplayFolder own;
        c.make(own);
        ReplayUploadState fresh;
        service.clear_requests();
        scan(fresh, own.path());
        EXPECT_EQ(service.requests().size(), c.sent ? 1u : 0u) << c.name;
        own.expect_unchanged();
    }
    EXPECT_EQ(testing::read_file(outside), "linked");
}

TEST_F(FinishedReplayTest, AFolderThatCannotBeListedLeavesNoTrace) {
    // A missing folder is passed over silently: no request and no log entry.
    scan(state, folder.path() / "missing");
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(crash_log(), "");
}

// --- Chat and builds uploads ------------------------------------------------------------------

struct ReplayReaderTest : testing::SettingsFolderTest {
    testing::FakeHttpService service;
    testing::ReplayFolder folder;

    ReplayReaderTest() {
        // Two trailing slashes this time; the request paths must still come out with a single one.
        settings.env().set("BRINEDEX_API_URL", service.base_url() + "//");
        // Set so that the missing Authorization header below means something: chat and builds
        // requests do not carry the key even when there is one.
        settings.env().set("BRINEDEX_API_KEY", "secret");
        write_config(
            json{{"replays_path", folder.path().string()}, {"share_battle_data", true}}.dump());
        // The member "extra" is there to be dropped; only "chat" or "builds" may reach the caller.
        service.on("POST", "/api/minimap/chat",
                   CannedResponse{200, R"({"chat": [{"name": "x"}], "extra": 1})"});
        service.on("POST", "/api/minimap/builds",
                   CannedResponse{200, R"({"builds": [{"name": "x"}], "extra": 1})"});
    }
    void TearDown() override { folder.expect_unchanged(); }
};

TEST_F(ReplayReaderTest, SendsTheFileAsItIsAndKeepsOnlyTheAnswerMember) {
    // A zero byte and a byte that is not valid UTF-8 show that the body is sent as raw bytes. The
    // length is 6 + 2 + 6 = 14, and the blank after \xff ends the hex escape.
    const std::string bytes("replay\0\xff bytes", 14);
    folder.write("r.wowsreplay", bytes);
    EXPECT_EQ(fetch_replay_chat("r.wowsreplay"),
              (json{{"ready", true}, {"chat", {{{"name", "x"}}}}}));
    EXPECT_EQ(fetch_replay_builds("r.wowsreplay"),
              (json{{"ready", true}, {"builds", {{{"name", "x"}}}}}));

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/minimap/chat");
    EXPECT_EQ(requests[0].query, "");
    EXPECT_EQ(requests[1].path, "/api/minimap/builds");
    for (const auto& request : requests) {
        EXPECT_EQ(request.body, bytes);
        EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
        EXPECT_FALSE(request.headers.contains("Authorization"));
    }
}

TEST_F(ReplayReaderTest, AnswersOfTheService) {
    folder.write("r.wowsreplay", "bytes");
    struct Case {
        CannedResponse response;
        json expected;  // without "error"
        // Start of the expected error text; empty means that no error may be present.
        std::string error_start;
    };
    // A missing member, or an answer that is not an object, gives an empty list without an error.
    // A member of another type is passed on as it is. Bad JSON and HTTP errors also give an empty
    // list, with the reason added.
    const std::vector<Case> cases = {
        {{200, R"({"chat": []})"}, {{"ready", true}, {"chat", json::array()}}, ""},
        {{200, "{}"}, {{"ready", true}, {"chat", json::array()}}, ""},
        {{200, "[1, 2]"}, {{"ready", true}, {"chat", json::array()}}, ""},
        {{200, R"({"chat": {"a": 1}})"}, {{"ready", true}, {"chat", {{"a", 1}}}}, ""},
        {{200, "<html>", "text/html"},
         {{"ready", true}, {"chat", json::array()}},
         "Bad response: "},
        {{404, "not json"}, {{"ready", true}, {"chat", json::array()}}, "Server error (HTTP 404)"},
    };
    for (const Case& c : cases) {
        service.on("POST", "/api/minimap/chat", c.response);
        json answer = fetch_replay_chat("r.wowsreplay");
        const std::string error = answer.value("error", "");
        // Removed so that the rest can be compared exactly; the error text is checked on its own.
        answer.erase("error");
        EXPECT_EQ(answer, c.expected) << c.response.body;
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
        // Needed beside the prefix test, since an empty prefix matches any text and would let an
        // unexpected error pass.
        EXPECT_EQ(error.empty(), c.error_start.empty()) << error;
    }
    EXPECT_EQ(fetch_replay_chat("r.wowsreplay").value("error", ""), "Server error (HTTP 404)");
}

TEST_F(ReplayReaderTest, FilesThatAreNotSent) {
    folder.write("empty.wowsreplay", "");
    // Exactly 25 MiB (25 * 1,048,576), the largest size that is sent; one byte more is refused.
    folder.sparse("limit.wowsreplay", 26'214'400);
    folder.sparse("over.wowsreplay", 26'214'401);
    folder.folder("dir.wowsreplay");
    const std::string unusable = "Replay missing, empty or too large";
    struct Case {
        std::string file;
        std::string error;
    };
    // A name must be a plain file name: anything with a path in it, "." and ".." get the same
    // error as an unusable file, while a missing file gets the system's message. The length 19
    // keeps the zero byte and the "/x" behind it in the last name.
    const std::vector<Case> cases = {
        {"empty.wowsreplay", unusable},
        {"over.wowsreplay", unusable},
        {"missing.wowsreplay", "No such file or directory"},
        {"../r.wowsreplay", unusable},
        {".", unusable},
        {"..", unusable},
        {"/etc/hostname", unusable},
        {std::string("empty.wowsreplay\0/x", 19), unusable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fetch_replay_builds(c.file),
                  (json{{"ready", true}, {"builds", json::array()}, {"error", c.error}}))
            << c.file;
    // Only the presence of an error is checked for a folder, not its wording.
    EXPECT_TRUE(fetch_replay_builds("dir.wowsreplay").contains("error"));
    EXPECT_TRUE(service.requests().empty());

    EXPECT_EQ(fetch_replay_builds("limit.wowsreplay")["builds"], (json{{{"name", "x"}}}));
    // Stops the test here if nothing arrived, because the next line reads the first request.
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].body.size(), 26'214'400u);
}

TEST_F(ReplayReaderTest, SettingsThatStopTheUpload) {
    folder.write("r.wowsreplay", "bytes");
    // Gives the error text of a fresh fetch, or an empty string if there is none, so each change
    // of settings shows at the next call.
    const auto error = [] { return fetch_replay_chat("r.wowsreplay").value("error", ""); };

    // The replay leaves the machine only with the user's consent.
    write_config(
        json{{"replays_path", folder.path().string()}, {"share_battle_data", false}}.dump());
    EXPECT_EQ(fetch_replay_chat("r.wowsreplay"),
              (json{{"ready", true},
                    {"chat", json::array()},
                    {"error",
                     "Replay not uploaded: battle-data sharing is off (Settings \u2192 "
                     "Data sharing)."}}));
    // Sharing is on, but the rewritten config no longer names a replays folder.
    write_config(R"({"share_battle_data": true})");
    EXPECT_EQ(error(), "No replays folder configured");
    write_config(
        json{{"replays_path", folder.path().string()}, {"share_battle_data", true}}.dump());
    // Nothing is left once the trailing slashes are removed, which counts as no server at all.
    settings.env().set("BRINEDEX_API_URL", "///");
    EXPECT_EQ(error(), "No server configured");
    EXPECT_TRUE(service.requests().empty());

    // From here on the settings are complete, so the upload is tried and fails at the connection.
    settings.env().set("BRINEDEX_API_URL", testing::closed_port_url(""));
    EXPECT_EQ(error().rfind("Request failed", 0), 0u) << error();
}

}  // namespace
}  // namespace tidebell
