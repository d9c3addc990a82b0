// Clan emblems: the addresses emblem texts name, and their downloads as the third family of
// downloaded pictures against a fake service on 127.0.0.1 with a manual clock — one request per
// address, three attempts 60 s apart, untrusted answers refused, no Authorization header — and
// the built-in demo emblem.
#include "ui/clan/clan_emblem.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/image_io.hpp"
#include "fake_services/fake_http_service.hpp"
#include "support/env_guard.hpp"
#include "support/manual_clock.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"

namespace tidebell::ui {
namespace {

using namespace std::chrono_literals;
using testing::CannedResponse;
using testing::FakeHttpService;
using testing::ManualClock;
using testing::RecordingWindow;

// Builds a one-colour opaque PNG of the given size, returned as a string because that is what a
// canned response body takes. The width is widened to size_t first, so the product is not computed
// in int.
std::string png_of(int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 200;
        rgba[i + 3] = 255;
    }
    const auto png = encode_png(rgba, width, height);
    return std::string(png.begin(), png.end());
}

TEST(ResolveEmblemUrl, AbsoluteAddressesAndServicePaths) {
    struct Case {
        const char* text;
        const char* base;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"  https://cdn.example/e/1.png \t", "", "https://cdn.example/e/1.png"},
        {"http://a", "", "http://a"},
        // Any text of more than 6 characters starting with "http://" counts, the bare scheme too;
        // the scheme is compared case-sensitively.
        {"http://", "", "http://"},
        {"HTTPS://cdn.example/e.png", "", std::nullopt},
        {"ftp://cdn.example/e.png", "", std::nullopt},
        {"/emblems/42.png", "http://127.0.0.1:8080/", "http://127.0.0.1:8080/emblems/42.png"},
        {"/emblems/42.png", "http://127.0.0.1:8080///", "http://127.0.0.1:8080/emblems/42.png"},
        {"//emblems/42.png", "http://h", "http://h//emblems/42.png"},
        {"/emblems/42.png", "", std::nullopt},
        {"/emblems/42.png", "///", std::nullopt},
        {"emblems/42.png", "http://h", std::nullopt},
        {"   ", "http://h", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " on " + c.base);
        EXPECT_EQ(resolve_emblem_url(c.text, c.base), c.address);
    }
}

// The emblem family with the test in charge: jobs wait in a list until run, textures are
// stand-ins, the clock moves when the test moves it.
struct EmblemRig : ::testing::Test {
    FakeHttpService service;
    ManualClock clock;
    RecordingWindow window;
    std::vector<BackgroundJob> jobs;
    std::vector<std::string> made;
    // While not empty, submit turns every job away with this text as the reason.
    std::string refuse;
    // Declared last, so it is destroyed first, while the service, clock and lists its callbacks
    // refer to still exist.
    std::unique_ptr<ClanEmblems> emblems;

    void SetUp() override {
        IconServices s;
        s.now = clock.as_function();
        s.fetch = fetch_icon_bytes;
        s.make_texture = [this](const std::string& name, DecodedImage image) {
            // The name is added before the size is read, so ids start at 1 and a texture never has
            // a null id.
            made.push_back(name);
            return std::optional<Texture>(
                Texture{reinterpret_cast<void*>(made.size()), image.width, image.height});
        };
        s.submit = [this](BackgroundJob job) {
            // An empty string means the job was accepted, any other text is the reason it was not.
            if (!refuse.empty()) return refuse;
            jobs.push_back(std::move(job));
            return std::string();
        };
        // The base gets a trailing slash on purpose of the join: the resolved address must still
        // hold a single slash before "emblems".
        emblems = std::make_unique<ClanEmblems>(s, [this] { return service.base_url() + "/"; });
    }
    std::size_t run_jobs() {
        // The list is moved out before any job runs, so a job that hands over another one adds to
        // a fresh list instead of changing the one being looped over. The count returned covers
        // only the jobs taken here.
        auto taken = std::move(jobs);
        jobs.clear();
        for (BackgroundJob& job : taken)
            job();
        return taken.size();
    }
    // The blanks around the path must make no difference: other calls in these tests use the bare
    // path and have to reach the same entry.
    std::optional<Texture> request() { return emblems->request(window, " /emblems/reefs.png "); }
    std::size_t gets() const { return service.count("GET", "/emblems/reefs.png"); }
};

TEST_F(EmblemRig, TwoFramesQueueOneDownloadWhichBecomesOneTexture) {
    service.on("GET", "/emblems/reefs.png", CannedResponse{200, png_of(160, 120), "image/png"});
    EXPECT_FALSE(request());
    // The second frame finds the address already pending and must not queue it again, which the
    // single job below confirms.
    EXPECT_FALSE(request());
    EXPECT_EQ(run_jobs(), 1u);
    EXPECT_EQ(gets(), 1u);
    // Two requests and one finished download leave a single repaint, which brings the frame that
    // can show the picture.
    EXPECT_EQ(window.requests(), std::vector<std::string>{"repaint"});

    const auto texture = request();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width, 160);
    EXPECT_EQ(texture->height, 120);
    EXPECT_EQ(request()->id, texture->id);
    ASSERT_EQ(made.size(), 1u);
    // The name is built from the resolved address, not from the text passed in with its blanks.
    EXPECT_EQ(made[0], "clan_emblem_" + service.base_url() + "/emblems/reefs.png");
    EXPECT_FALSE(emblems->fetch_failed("/emblems/reefs.png"));

    // A plain GET: the statistics key never travels with an emblem.
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.count("Authorization"), 0u);
}

TEST_F(EmblemRig, ADownloadEndingAfterItsWindowIsGoneStoresThePictureAndAsksNoWindow) {
    service.on("GET", "/emblems/reefs.png", CannedResponse{200, png_of(16, 16), "image/png"});
    {
        // The window of a frame that has since closed; under the address sanitizer a repaint
        // asked of it would fail here.
        RecordingWindow closed;
        EXPECT_FALSE(emblems->request(closed, "/emblems/reefs.png"));
    }
    // The job runs after the window that asked for it was destroyed; the picture must still be
    // kept, so that the next request from another window gets it without a new download.
    EXPECT_EQ(run_jobs(), 1u);
    EXPECT_TRUE(request());
    EXPECT_TRUE(window.requests().empty());
}

// The first failure happens at once, then each round moves the clock 59 s and 1 s. At 59 s the
// request only asks for a repaint in 60 - 59 = 1 s; at 60 s it queues the next attempt. After the
// third failure even an hour's wait brings neither a download nor a timed repaint.
TEST_F(EmblemRig, ThreeFailuresSixtySecondsApartThenNoMore) {
    service.on("GET", "/emblems/reefs.png", CannedResponse{404, "missing", "text/plain"});
    EXPECT_FALSE(request());
    run_jobs();
    EXPECT_TRUE(emblems->fetch_failed("/emblems/reefs.png"));
    for (int attempt = 2; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // Drops the repaints of earlier rounds, so the count of one below belongs to this wait
        // alone.
        window.clear();
        clock.advance(59s);
        EXPECT_FALSE(request());
        EXPECT_EQ(run_jobs(), 0u);  // waiting: a timed repaint instead of a download
        ASSERT_EQ(window.repaint_delays().size(), 1u);
        EXPECT_NEAR(window.repaint_delays()[0], 1.0, 1e-6);
        clock.advance(1s);
        EXPECT_FALSE(request());
        EXPECT_EQ(run_jobs(), 1u);
    }
    EXPECT_EQ(gets(), 3u);
    clock.advance(1h);
    window.clear();
    EXPECT_FALSE(request());
    EXPECT_EQ(run_jobs(), 0u);
    EXPECT_TRUE(window.repaint_delays().empty());
    EXPECT_EQ(gets(), 3u);
    EXPECT_TRUE(emblems->fetch_failed("/emblems/reefs.png"));
}

TEST_F(EmblemRig, UntrustedBodiesAreFailedAttempts) {
    std::string huge = png_of(1, 1);
    // The header claims 60000 × 60000 pixels: refused before a pixel is decoded.
    const char dimensions[] = {0x00, 0x00, static_cast<char>(0xea), 0x60};
    // In a PNG the width starts at byte 16 and the height at byte 20, after the 8-byte signature
    // and the length and type of the first chunk. The length 4 is passed explicitly because the
    // bytes contain zeros, which would end a C string.
    huge.replace(16, 4, dimensions, 4);
    huge.replace(20, 4, dimensions, 4);
    const std::pair<const char*, CannedResponse> cases[] = {
        {"oversized", {200, std::string(3u << 20, 'x'), "image/png"}},
        {"not an image", {200, "<html>hello</html>", "image/png"}},
        {"gif", {200, "GIF89a\x01\x00\x01\x00", "image/gif"}},
        {"huge dimensions", {200, huge, "image/png"}},
        {"too wide", {200, png_of(1025, 1), "image/png"}},
    };
    int index = 0;
    for (const auto& [name, response] : cases) {
        SCOPED_TRACE(name);
        // Each case has an address of its own: a failed address waits 60 s before its next
        // attempt, so a shared one would block the cases after the first.
        const std::string path = "/emblems/case" + std::to_string(index++) + ".png";
        service.on("GET", path, response);
        EXPECT_FALSE(emblems->request(window, path));
        run_jobs();
        EXPECT_EQ(service.count("GET", path), 1u);
        EXPECT_TRUE(emblems->fetch_failed(path));
        EXPECT_FALSE(emblems->request(window, path));
    }
    // Not one of the refused answers may get as far as a texture.
    EXPECT_TRUE(made.empty());
}

TEST_F(EmblemRig, UnusableAddressesAskForNothing) {
    for (const char* text : {"", "  ", "ftp://h/e.png", "HTTPS://h/e.png", "emblems/e.png"}) {
        EXPECT_FALSE(emblems->request(window, text)) << text;
        // An address that cannot be used was never tried, so it does not count as a failed
        // download either.
        EXPECT_FALSE(emblems->fetch_failed(text)) << text;
    }
    // With an empty base a service path resolves to nothing, so the request has to end before it
    // needs any of the services.
    ClanEmblems without_base(IconServices{}, [] { return std::string(); });
    EXPECT_FALSE(without_base.request(window, "/emblems/reefs.png"));
    EXPECT_TRUE(jobs.empty());
}

TEST_F(EmblemRig, RefusedHandOverStaysPendingWithItsLogLine) {
    // Created before the request, so that the log line lands in the temporary settings folder read
    // below.
    testing::TempSettings settings;
    refuse = "channel closed";
    EXPECT_FALSE(request());
    EXPECT_NE(testing::read_file(settings.file("crash.log"))
                  .find("background_worker | submit failed: channel closed"),
              std::string::npos);
    // Submitting works again from here and an hour passes, yet the address is not handed over a
    // second time: it stays pending, neither downloaded nor failed.
    refuse.clear();
    clock.advance(1h);
    EXPECT_FALSE(request());
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(gets(), 0u);
    EXPECT_FALSE(emblems->fetch_failed("/emblems/reefs.png"));
}

TEST(DemoEmblem, IsA195PixelSquareDecodedOnce) {
    const auto png = demo_emblem_png();
    const auto image =
        decode_icon_image(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 195);
    EXPECT_EQ(image->height, 195);

    // Textures need a live ImGui backend, so the harness starts only now; the decoding above works
    // without one.
    testing::HeadlessImGui gui;
    const auto first = demo_emblem_texture();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 195);
    EXPECT_TRUE(find_texture("clan_emblem_demo"));
    const auto second = demo_emblem_texture();
    ASSERT_TRUE(second);
    // The same id shows that the second call returned the existing texture instead of making
    // another.
    EXPECT_EQ(second->id, first->id);

    // Every texture destroyed (a window closed): the next call makes it anew.
    release_textures();
    EXPECT_FALSE(find_texture("clan_emblem_demo"));
    const auto third = demo_emblem_texture();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->width, 195);
    EXPECT_TRUE(find_texture("clan_emblem_demo"));
}

}  // namespace
}  // namespace tidebell::ui
