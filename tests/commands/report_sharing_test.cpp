/*
 * Exercises the two uploads a user can ask for, a replay sent to be rendered and a battle report
 * published as a web page, against a fake HTTP service. A test calls the start function with a
 * thread starter, lets the upload body finish, then compares what the service received with what
 * the user would see: toasts, opened pages and the pending share link. Both uploads share one
 * ApiState, whose running counters must be back at 0 once the bodies end or fail to start.
 * Settings come from environment variables and a config document, which tests change between calls
 * to reach each refusal. The last test checks the choice of the share link on its own, without
 * service or fixture.
 */
#include "commands/report_sharing.hpp"

#include <gtest/gtest.h>

#include "commands/replay_upload.hpp"
#include "core/json.hpp"
#include "fake_services/fake_http_service.hpp"
#include "monitor/battle_reader.hpp"
#include "stats/stats_provider.hpp"
#include "support/joining_starter.hpp"
#include "support/loopback.hpp"
#include "support/replay_folder.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::CannedResponse;

// Overrides nothing, so the base class answers for it; the reader needs a provider, but no test
// here looks at statistics.
struct NoStats : StatsProvider {};

// Wires a complete ApiState to a temporary configuration, a replay folder and the fake service.
// The order of the members matters: reader is declared ahead of api because the initializer of api
// uses it.
struct SharingTest : testing::SettingsFolderTest {
    testing::FakeHttpService service;
    testing::ReplayFolder replays;
    testing::JoiningStarter threads;
    std::shared_ptr<BattleReader> reader = new_battle_reader({}, std::make_shared<NoStats>());
    // The job callback drops its job, so nothing queued through it can run during a test.
    std::shared_ptr<ApiState> api =
        api_state_new(reader, [](BackgroundJob) { return std::string(); });

    SharingTest() {
        // The address gets two extra slashes on purpose. Expected links are built from the bare
        // base_url(), so the tests pass only if the slashes at the end are removed before a path
        // is added.
        settings.env().set("BRINEDEX_API_URL", service.base_url() + "//");
        configure(true);
    }
    // Writes the whole document again, so the replay path has to be repeated each time the consent
    // changes.
    void configure(bool consent) {
        write_config(
            json{{"replays_path", replays.path().string()}, {"share_battle_data", consent}}.dump());
    }
    // The texts of the toasts on screen, oldest first.
    std::vector<std::string> toasts() {
        std::vector<std::string> texts;
        for (const Toast& toast : current_toasts(api->toasts))
            texts.push_back(toast.text);
        return texts;
    }
    // Needs at least one toast on screen, because back() on an empty vector is undefined.
    ToastKind last_kind() { return current_toasts(api->toasts).back().kind; }
    // Runs one upload to its end. Joining first makes its toasts, opened pages and counter final
    // before the caller checks them, and clearing leaves the list empty for the next call.
    void render(const std::string& file) {
        start_site_render(*api, file, threads.starter());
        threads.join_all();
        threads.threads.clear();
    }
    // Same pattern as render(): when it returns, the publication has finished and its results can
    // be compared.
    void publish(json document) {
        publish_battle_report(*api, std::move(document), threads.starter());
        threads.join_all();
        threads.threads.clear();
    }
    // Takes the link out under its lock and leaves the slot empty. A second call therefore gives
    // nullopt until another publication succeeds, which keeps one table case from seeing the link
    // of the case before it.
    std::optional<std::string> link() {
        std::lock_guard lock(api->pending_share_link_lock);
        return std::exchange(api->pending_share_link, std::nullopt);
    }
};

// --- Site render ------------------------------------------------------------------------------

TEST_F(SharingTest, RenderSendsTheReplayAsOneMultipartFilePart) {
    // The length is given because a plain C string would end at the NUL after 6 characters: 6 + 1
    // + 5 + 2 + 3 = 17. The line break followed by two dashes resembles a multipart delimiter, so
    // the upload must carry such bytes unchanged.
    const std::string bytes("replay\0bytes\r\n--x", 17);
    replays.write("20250307_210409_PASD021.wowsreplay", bytes);
    service.on("POST", "/api/minimap/render", CannedResponse{200, R"({"jobId": "42"})"});
    render("20250307_210409_PASD021.wowsreplay");

    const auto requests = service.requests();
    // An assertion that ends the test, since the lines below index requests[0].
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/minimap/render");
    // The render upload carries no key, unlike the report publication, which sends a bearer
    // header.
    EXPECT_EQ(requests[0].header("Authorization"), "");
    const std::string type = requests[0].header("Content-Type");
    // rfind with position 0 is a prefix test; the boundary itself is left open because the sender
    // chooses it.
    ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
    ASSERT_EQ(requests[0].files.size(), 1u);
    EXPECT_EQ(requests[0].files[0].name, "replay");
    EXPECT_EQ(requests[0].files[0].filename, "20250307_210409_PASD021.wowsreplay");
    EXPECT_EQ(requests[0].files[0].content_type, "application/octet-stream");
    EXPECT_EQ(requests[0].files[0].content, bytes);
    EXPECT_EQ(fake.shell.opened_urls,
              std::vector<std::string>{service.base_url() + "/minimap-render?job=42"});
    EXPECT_EQ(toasts(),
              (std::vector<std::string>{"Uploading replay to the website renderer…",
                                        "Render started — progress page opened in your browser."}));
    EXPECT_EQ(last_kind(), ToastKind::Success);
    EXPECT_EQ(api->site_renders_running.load(), 0u);
}

// Covers how the service's answer is read: the status is judged before the body, and the job value
// must be a JSON string inside an object. Where page is nullopt, no page may open and the toast
// must name the error.
TEST_F(SharingTest, RenderAnswers) {
    replays.write("a.wowsreplay", "bytes");
    struct Case {
        CannedResponse answer;
        std::optional<std::string> page;  // the job value opened, or none
        std::string error;
    };
    // 201 is accepted like 200. In the query a space becomes a plus and the ampersand %26, so "a
    // b&c" turns into "a+b%26c". A number, a missing key and an array all count as no job value,
    // while status 500 fails even though its body holds a usable one.
    const Case cases[] = {
        {{200, R"({"jobId": ""})"}, "", ""},
        {{201, R"({"jobId": "a b&c"})"}, "a+b%26c", ""},
        {{200, R"({"jobId": 42})"}, std::nullopt, "no jobId in response"},
        {{200, R"({"job": "1"})"}, std::nullopt, "no jobId in response"},
        {{200, R"(["42"])"}, std::nullopt, "no jobId in response"},
        {{500, R"({"jobId": "1"})"}, std::nullopt, "server error (HTTP 500)"},
    };
    for (const Case& c : cases) {
        service.on("POST", "/api/minimap/render", c.answer);
        // Forgets the page of the previous case, so that the comparison below sees this case
        // alone.
        fake.shell.opened_urls.clear();
        render("a.wowsreplay");
        if (c.page) {
            EXPECT_EQ(
                fake.shell.opened_urls,
                std::vector<std::string>{service.base_url() + "/minimap-render?job=" + *c.page})
                << c.answer.body;
        } else {
            EXPECT_TRUE(fake.shell.opened_urls.empty()) << c.answer.body;
            // Earlier cases may have left toasts, so the newest one is compared.
            EXPECT_EQ(toasts().back(), "Render failed: " + c.error) << c.answer.body;
            EXPECT_EQ(last_kind(), ToastKind::Failure);
        }
        EXPECT_EQ(api->site_renders_running.load(), 0u);
    }
    // A body that does not parse must be told apart from valid JSON without a job value. The
    // parser's wording is left open; the prefix is checked, and that the text is not the other
    // message.
    service.on("POST", "/api/minimap/render", CannedResponse{200, "not json"});
    render("a.wowsreplay");
    EXPECT_EQ(toasts().back().rfind("Render failed: ", 0), 0u);
    EXPECT_NE(toasts().back(), "Render failed: no jobId in response");
}

TEST_F(SharingTest, RenderRefusalsSendNothing) {
    replays.write("a.wowsreplay", "bytes");
    replays.write("empty.wowsreplay", "");
    // The two large files lie on either side of the limit: one byte over is refused, exactly the
    // limit is sent further down.
    replays.sparse("big.wowsreplay", kMaxReaderReplayBytes + 1);
    replays.sparse("cap.wowsreplay", kMaxReaderReplayBytes);
    // The service would accept an upload, so an empty request list proves that the refusal came
    // before anything was sent.
    service.on("POST", "/api/minimap/render", CannedResponse{200, R"({"jobId": "1"})"});

    // A name that leads out of the folder or into a subfolder gets the same message as a file of
    // the wrong size. A missing file reports the system's own text, which is computed here because
    // it differs between platforms.
    const std::pair<const char*, std::string> refused[] = {
        {"big.wowsreplay", "Replay missing, empty or too large"},
        {"empty.wowsreplay", "Replay missing, empty or too large"},
        {"../a.wowsreplay", "Replay missing, empty or too large"},
        {"sub/a.wowsreplay", "Replay missing, empty or too large"},
        {"..", "Replay missing, empty or too large"},
        {"missing.wowsreplay", std::error_code(ENOENT, std::generic_category()).message()},
    };
    for (const auto& [file, error] : refused) {
        render(file);
        EXPECT_EQ(toasts().back(), "Render failed: " + error) << file;
    }
    EXPECT_TRUE(service.requests().empty());

    // Consent is read afresh for every upload; without it nothing is read or sent.
    configure(false);
    render("a.wowsreplay");
    EXPECT_EQ(toasts().back(),
              "Render failed: battle-data sharing is off (Settings → Data sharing)");
    EXPECT_TRUE(service.requests().empty());
    // Consent has to be back on, or the checks below would stop at the consent refusal instead of
    // reaching their own.
    configure(true);

    // A file of exactly the cap is sent.
    render("cap.wowsreplay");
    EXPECT_EQ(service.requests().size(), 1u);

    // No server, no replays folder.
    settings.env().set("BRINEDEX_API_URL", "///");
    render("a.wowsreplay");
    EXPECT_EQ(toasts().back(), "Render failed: No server configured");
    // This document has no replays_path but keeps the consent. The server address is still only
    // slashes, so the expected message also shows that the folder is checked before the server.
    write_config(json{{"share_battle_data", true}}.dump());
    render("a.wowsreplay");
    EXPECT_EQ(toasts().back(), "Render failed: No replays folder configured");
    EXPECT_EQ(api->site_renders_running.load(), 0u);
}

TEST_F(SharingTest, RenderStartRules) {
    // Reports a failed start and never calls the body. The counter must then be lowered by the
    // starting side, as no body will do it.
    const auto refusing = [](std::string, std::function<void()>) {
        return ThreadStart(false, "Resource temporarily unavailable");
    };
    start_site_render(*api, "a.wowsreplay", refusing);
    EXPECT_EQ(toasts().back(),
              "Render failed: couldn't start upload thread: Resource temporarily unavailable");
    EXPECT_EQ(api->site_renders_running.load(), 0u);

    // Emptied so that the check for no toasts below covers just the next two calls.
    api->toasts.items.clear();
    // An empty name is tried while demo mode is off and a proper name while it is on, so each
    // condition is tested alone. Both start no thread and show nothing.
    start_site_render(*api, "", threads.starter());
    reader->demo.store(true);
    start_site_render(*api, "a.wowsreplay", threads.starter());
    EXPECT_TRUE(threads.threads.empty());
    EXPECT_TRUE(toasts().empty());

    // Two uploads in a row both start; the counter reads 2 until they end.
    reader->demo.store(false);
    std::vector<std::function<void()>> bodies;
    // Claims success but keeps the body, which shows that the counter rises at the start of the
    // upload and not when the body runs.
    const ThreadStarter held = [&](std::string, std::function<void()> body) {
        bodies.push_back(std::move(body));
        return ThreadStart(true);
    };
    start_site_render(*api, "a.wowsreplay", held);
    start_site_render(*api, "a.wowsreplay", held);
    EXPECT_EQ(api->site_renders_running.load(), 2u);
    // This test writes no replay and sets no answer on the service, so the counter has to return
    // to 0 without a successful upload.
    for (auto& body : bodies)
        body();
    EXPECT_EQ(api->site_renders_running.load(), 0u);
}

TEST_F(SharingTest, DemoToastRound) {
    std::vector<std::chrono::milliseconds> slept;
    // The pause is passed in as a function, so the three seconds are recorded and not waited for.
    // Two rounds must leave one toast, not two.
    demo_toast_round(*api, [&](std::chrono::milliseconds pause) { slept.push_back(pause); });
    demo_toast_round(*api, [&](std::chrono::milliseconds pause) { slept.push_back(pause); });
    EXPECT_EQ(toasts(),
              std::vector<std::string>{"Render started — progress page opened in your browser."});
    EXPECT_EQ(last_kind(), ToastKind::Success);
    EXPECT_EQ(slept, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(3),
                                                             std::chrono::seconds(3)}));
}

// --- Battle report publishing -----------------------------------------------------------------

json fixture_report() {
    // nlohmann::json turns a braced list made up of string-keyed pairs into an object. The extra
    // braces around each player therefore make "allies" and "enemies" arrays that hold one object.
    return {{"has_results", true},
            {"outcome", "Defeat"},
            {"duration", 1000},
            {"date_time", "07.03.2025 21:04:09"},
            {"map_name", "Ocean"},
            {"mode", "Random Battle"},
            {"allies", {{{"name", "Me"}, {"is_self", true}, {"damage", 1.5}}}},
            {"enemies", {{{"name", "Them"}, {"ship_is_test", true}}}}};
}

TEST_F(SharingTest, PublishPostsTheExactDocumentAndLeavesTheLink) {
    // The blanks around the key must not reach the header, which is compared exactly below.
    settings.env().set("BRINEDEX_API_KEY", "  key-1 ");
    service.on("POST", "/api/monitor/battle-report",
               CannedResponse{200, R"({"url": "  https://brinedex.app/battle/x1  "})"});
    // Builds the expected document separately from the same report; the body sent must match its
    // compact text byte for byte. The dereference requires that the fixture yields a document.
    const json document = *battle_report_document(fixture_report(), json(), json());
    share_battle_report(*api, fixture_report(), json(), threads.starter());
    // share_battle_report is called directly here, without publish(), so the thread has to be
    // joined by hand before the results are read.
    threads.join_all();
    ASSERT_EQ(api->report_publishes_running.load(), 0u);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/monitor/battle-report");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer key-1");
    EXPECT_EQ(requests[0].body, compact_json(document));
    // With no uploader known, the object stays in the document with null members instead of being
    // left out.
    EXPECT_EQ(json::parse(requests[0].body)["uploader"],
              (json{{"accountId", nullptr}, {"nickname", nullptr}}));
    // The blanks around the link are trimmed, and the same text goes to both the pending slot and
    // the browser.
    EXPECT_EQ(link(), "https://brinedex.app/battle/x1");
    EXPECT_EQ(fake.shell.opened_urls, std::vector<std::string>{"https://brinedex.app/battle/x1"});
    // Success adds no second toast, unlike a finished render.
    EXPECT_EQ(toasts(), std::vector<std::string>{"Publishing battle report…"});
}

// Covers the choice of the share link. A usable web address in "url" wins, otherwise a link is
// built from "id", and with neither the publication fails. A failing status is reported before the
// body is considered, even if that body holds a good address.
TEST_F(SharingTest, PublishAnswers) {
    struct Case {
        CannedResponse answer;
        std::optional<std::string> link;
        std::string error;
    };
    const std::string base = service.base_url();
    // The id is trimmed and then encoded as one path segment, so " a b/c " becomes "a%20b%2Fc"; a
    // space is %20 here, not the plus of the render page's query. Another scheme or an address
    // without a host is refused. Two rows use the raw string delimiter j because their text
    // contains a closing parenthesis followed by a quote, which would end a plain raw string.
    const Case cases[] = {
        {{200, R"({"url": "   ", "id": "7"})"}, base + "/battle/7", ""},
        {{200, R"({"id": " a b/c "})"}, base + "/battle/a%20b%2Fc", ""},
        {{200, R"j({"url": "javascript:alert(1)", "id": "8"})j"}, base + "/battle/8", ""},
        {{200, R"j({"url": "javascript:alert(1)"})j"}, std::nullopt, "no share link in response"},
        {{200, R"({"url": "https://"})"}, std::nullopt, "no share link in response"},
        {{200, R"({"url": 5, "id": ""})"}, std::nullopt, "no share link in response"},
        {{200, R"(["https://x.example"])"}, std::nullopt, "no share link in response"},
        {{429, "{}"}, std::nullopt, "rate limited — try again in a minute"},
        {{503, R"({"url": "https://x.example"})"}, std::nullopt, "server error (HTTP 503)"},
    };
    for (const Case& c : cases) {
        service.on("POST", "/api/monitor/battle-report", c.answer);
        fake.shell.opened_urls.clear();
        // The document's content plays no part here; it only has to be small enough to send.
        publish(json{{"schemaVersion", 1}});
        EXPECT_EQ(api->report_publishes_running.load(), 0u);
        EXPECT_EQ(link(), c.link) << c.answer.body;
        if (c.link) {
            EXPECT_EQ(fake.shell.opened_urls, std::vector<std::string>{*c.link});
        } else {
            // A refused link reaches neither the browser nor the clipboard.
            EXPECT_TRUE(fake.shell.opened_urls.empty()) << c.answer.body;
            EXPECT_EQ(toasts().back(), "Share failed: " + c.error) << c.answer.body;
            EXPECT_EQ(last_kind(), ToastKind::Failure);
        }
    }
}

TEST_F(SharingTest, PublishSizeLimitKeyAndServer) {
    service.on("POST", "/api/monitor/battle-report", CannedResponse{200, R"({"id": "1"})"});
    // {"a":"…"} is 8 bytes around the text.
    publish(json{{"a", std::string(kMaxReportBytes - 8, 'x')}});
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].body.size(), kMaxReportBytes);
    EXPECT_EQ(service.requests()[0].header("Authorization").rfind("Bearer ", 0), 0u)
        << "the built-in key is used when none is configured";
    // One letter more exceeds the limit. The request count stays at 1, so the refusal comes before
    // sending.
    publish(json{{"a", std::string(kMaxReportBytes - 7, 'x')}});
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(toasts().back(), "Share failed: report too large");

    settings.env().set("BRINEDEX_API_URL", "/");
    publish(json{{"a", 1}});
    EXPECT_EQ(toasts().back(), "Share failed: No server configured");
    // The text of a connection failure depends on the system, so just the prefix is compared. The
    // counter must come down on this path too.
    settings.env().set("BRINEDEX_API_URL", testing::closed_port_url(""));
    publish(json{{"a", 1}});
    EXPECT_EQ(toasts().back().rfind("Share failed: ", 0), 0u);
    EXPECT_EQ(api->report_publishes_running.load(), 0u);
}

TEST_F(SharingTest, OnePublicationAtATime) {
    service.on("POST", "/api/monitor/battle-report", CannedResponse{200, R"({"id": "1"})"});
    std::vector<std::function<void()>> bodies;
    // Holding the body keeps the first publication unfinished while the second is attempted.
    const ThreadStarter held = [&](std::string, std::function<void()> body) {
        bodies.push_back(std::move(body));
        return ThreadStart(true);
    };
    publish_battle_report(*api, json{{"n", 1}}, held);
    // Dropped without a toast and not queued: there is still one body, and the count stays at 1.
    publish_battle_report(*api, json{{"n", 2}}, held);
    EXPECT_EQ(bodies.size(), 1u);
    EXPECT_EQ(api->report_publishes_running.load(), 1u);
    EXPECT_EQ(toasts(), std::vector<std::string>{"Publishing battle report…"});
    // Runs the body on the test's own thread, so no join is needed before the checks.
    bodies[0]();
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(api->report_publishes_running.load(), 0u);

    // Two publications before the window takes the link leave only the second.
    service.on("POST", "/api/monitor/battle-report", CannedResponse{200, R"({"id": "2"})"});
    // The link ending in /battle/1 from the run above has not been taken yet; this run must
    // replace it.
    publish(json{{"n", 3}});
    EXPECT_EQ(link(), service.base_url() + "/battle/2");

    // Demo mode drops the document; a thread that cannot start brings the count back.
    reader->demo.store(true);
    publish(json{{"n", 4}});
    // The two requests are those of documents 1 and 3, so document 4 was not sent.
    EXPECT_EQ(service.requests().size(), 2u);
    reader->demo.store(false);
    publish_battle_report(*api, json{{"n", 5}}, [](std::string, std::function<void()>) {
        return ThreadStart(false, "no threads");
    });
    EXPECT_EQ(toasts().back(), "Share failed: couldn't start upload thread: no threads");
    EXPECT_EQ(api->report_publishes_running.load(), 0u);
}

// Calls the link choice directly. Plain http is accepted as well as https, a different scheme
// falls back to the id, and one or two slashes at the end of the base make no difference.
TEST(ShareLink, FromTheAnswer) {
    EXPECT_EQ(share_link_from_answer({{"url", "http://h.example/p"}}, "https://b/"),
              "http://h.example/p");
    EXPECT_EQ(share_link_from_answer({{"url", "ftp://h.example/p"}, {"id", "9"}}, "https://b//"),
              "https://b/battle/9");
    // The question mark, equals sign and hash are encoded, so an id cannot turn part of the path
    // into a query or fragment.
    EXPECT_EQ(share_link_from_answer({{"id", "?x=1#y"}}, "https://b"),
              "https://b/battle/%3Fx%3D1%23y");
    // A null answer gives no link instead of throwing.
    EXPECT_EQ(share_link_from_answer(json(), "https://b"), std::nullopt);
}

}  // namespace
}  // namespace tidebell
