// The downloaded pictures of both families (ship silhouettes, build icons) against a fake service
// on 127.0.0.1: one request per picture, at most three attempts 60 s apart on a manual clock,
// untrusted answers refused, textures made once, a refused hand-over logged; and the build icons'
// address (base slashes, the four kinds, the file name as one encoded segment).
#include "ui/icon_downloads.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "core/image_io.hpp"
#include "fake_services/fake_http_service.hpp"
#include "support/env_guard.hpp"
#include "support/manual_clock.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/roster/build_icons.hpp"
#include "ui/roster/ship_icon.hpp"

namespace tidebell::ui {
namespace {

using namespace std::chrono_literals;
using testing::CannedResponse;
using testing::FakeHttpService;
using testing::ManualClock;
using testing::RecordingWindow;

// A 3 × 2 PNG: coloured pixels, each with its own alpha.
std::string sample_png(int width = 3, int height = 2) {
    // The alphas of the default six pixels are 15, 55, 95, 135, 175 and 215: all different, and
    // none fully clear or opaque, so lost, swapped or premultiplied alpha shows up in a
    // comparison.
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) {
        const auto alpha = static_cast<std::uint8_t>(40 * (i % 6) + 15);
        rgba.insert(rgba.end(), {200, 30, static_cast<std::uint8_t>(i), alpha});
    }
    const auto png = encode_png(rgba, width, height);
    return std::string(png.begin(), png.end());
}

CannedResponse png_answer(std::string body = sample_png()) {
    return CannedResponse{200, std::move(body), "image/png"};
}

// The services of a family with the test in charge: jobs wait in a list until run, textures are
// stand-ins recorded with the image they were made of.
struct Rig {
    // The services built below capture this object's address, so a Rig must not move and must
    // outlive the icons that use them.
    FakeHttpService service;
    ManualClock clock;
    RecordingWindow window;
    std::vector<BackgroundJob> jobs;
    std::string refuse;  // a non-empty text makes the pool refuse hand-overs with it
    struct Made {
        std::string name;
        DecodedImage image;
    };
    std::vector<Made> made;
    std::vector<std::string> released;

    // Only fetching is real, so a job run by the test makes a true HTTP request to the fake
    // service; time, textures and the pool are under the test's control.
    IconServices services() {
        IconServices s;
        s.now = clock.as_function();
        s.fetch = fetch_icon_bytes;
        // Records a copy of the pixels under the texture's name, so tests can check both what was
        // made and how often.
        s.make_texture = [this](const std::string& name, DecodedImage image) {
            made.push_back({name, image});
            // The id is the running count of textures (1, 2, …) dressed as a pointer. It is
            // distinct and not null, but must not be dereferenced.
            return std::optional<Texture>(
                Texture{reinterpret_cast<void*>(made.size()), image.width, image.height});
        };
        s.submit = [this](BackgroundJob job) {
            // The returned text is the reason for a refusal, and an empty one means that the job
            // was accepted. A refused job is dropped here.
            if (!refuse.empty()) return refuse;
            jobs.push_back(std::move(job));
            return std::string();
        };
        s.release_texture = [this](const std::string& name) { released.push_back(name); };
        return s;
    }
    // Runs the queued jobs (as the pool would) and returns how many there were.
    std::size_t run_jobs() {
        // The list is emptied before the jobs run, so a job submitted meanwhile waits for the next
        // call and does not disturb the loop.
        auto taken = std::move(jobs);
        jobs.clear();
        for (BackgroundJob& job : taken)
            job();
        return taken.size();
    }
    // Counts requests for any path, which also catches a download sent to an unexpected address.
    std::size_t gets() const { return service.requests().size(); }
};

// One family seen the same way by the shared tests: how to ask for the picture, and where its
// table entry, its texture and its download go.
struct Family {
    // The icons object itself stays out of sight: the closures share its ownership, so it lives
    // until the Family is replaced or destroyed.
    std::string name;
    std::function<std::optional<Texture>(Rig&)> request;
    std::function<std::optional<IconState>()> state;
    std::function<std::size_t()> textures;
    std::string path;          // the path the service sees
    std::string texture_name;  // the texture a download becomes
};

class IconFamilyTest : public ::testing::TestWithParam<std::string> {
  protected:
    // A test may call this again to get an empty table while keeping the same service and clock;
    // assigning the new family lets go of the old icons.
    void SetUp() override {
        const std::string base = rig.service.base_url();
        if (GetParam() == "ship") {
            auto icons = std::make_shared<ShipIcons>(rig.services(), [base](std::int64_t id) {
                return std::optional<std::string>(base + "/icons/" + std::to_string(id) + ".png");
            });
            // "Unlisted" has no built-in silhouette, which forces the way through the download.
            // The table key is the bare id, while the texture name carries a prefix.
            family = Family{"ship",
                            [icons](Rig& r) { return icons->request(r.window, "Unlisted", 42); },
                            [icons] { return icons->downloads().state("42"); },
                            [icons] { return icons->downloads().texture_count(); },
                            "/icons/42.png",
                            "shipc_id_42"};
        } else {
            auto icons = std::make_shared<BuildIcons>(rig.services(), [base] { return base; });
            family = Family{
                "build",
                [icons](Rig& r) { return icons->request(r.window, "skill_icons", "gun.png"); },
                [icons] { return icons->downloads().state("skill_icons/gun.png"); },
                [icons] { return icons->downloads().texture_count(); },
                "/api/replay/build-icons/skill_icons/gun.png",
                "bi_skill_icons/gun.png"};
        }
    }
    void answer(CannedResponse response) { rig.service.on("GET", family.path, response); }

    // Declared before family and therefore destroyed after it, since the icons kept alive by
    // family hold callbacks into this rig.
    Rig rig;
    Family family;
};

TEST_P(IconFamilyTest, TwoCallersMakeOneRequestAndReadyBecomesOneTexture) {
    answer(png_answer());
    EXPECT_FALSE(family.request(rig));
    EXPECT_FALSE(family.request(rig));  // the same frame: Pending
    // The second request found the Pending entry and added no second job.
    EXPECT_EQ(rig.run_jobs(), 1u);
    EXPECT_EQ(rig.service.count("GET", family.path), 1u);
    ASSERT_TRUE(family.state());
    EXPECT_TRUE(std::holds_alternative<IconReady>(*family.state()));
    // The finished job asks for a repaint; without it, a window that draws on demand would not
    // come back to collect the picture.
    EXPECT_EQ(rig.window.requests(), std::vector<std::string>{"repaint"});

    const auto texture = family.request(rig);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width, 3);
    EXPECT_EQ(texture->height, 2);
    EXPECT_FALSE(family.state());  // collected: gone from the table
    // Later requests return the same texture, although the table entry has gone.
    EXPECT_EQ(family.request(rig)->id, texture->id);
    ASSERT_EQ(rig.made.size(), 1u);
    EXPECT_EQ(rig.made[0].name, family.texture_name);
    EXPECT_EQ(rig.run_jobs(), 0u);
    EXPECT_EQ(rig.gets(), 1u);
}

TEST_P(IconFamilyTest, UntrustedOrFailedAnswersAreFailedAttempts) {
    // Begins with a complete PNG and is padded to one byte over the limit, so it is the size that
    // is under test and not a broken picture.
    std::string oversized = sample_png();
    oversized.resize(kMaxIconBodyBytes + 1, '\0');
    // Neither the status nor the declared type is enough alone: a 500 with a good picture fails,
    // and so does a 200 that calls HTML a PNG. The two widest and highest pictures are one pixel
    // over the limit of 1024.
    const std::vector<std::pair<std::string, CannedResponse>> cases = {
        {"404", {404, "missing", "text/plain"}},
        {"500", {500, sample_png(), "image/png"}},
        {"text called an image", {200, "<html>not a picture</html>", "image/png"}},
        {"GIF", {200, "GIF89a\x01\x00\x01\x00\x00\x00\x00", "image/gif"}},
        {"truncated PNG", {200, sample_png().substr(0, 40), "image/png"}},
        {"over 2 MiB", {200, oversized, "image/png"}},
        {"1025 pixels wide", {200, sample_png(1025, 1), "image/png"}},
        {"1025 pixels high", {200, sample_png(1, 1025), "image/png"}},
    };
    for (const auto& [what, response] : cases) {
        SCOPED_TRACE(what);
        // Removes the previous case's answer, so that each round is served only its own.
        rig.service.clear_routes();
        answer(response);
        SetUp();  // a new family, its table empty, on the same rig
        EXPECT_FALSE(family.request(rig));
        rig.run_jobs();
        // Kept in a local because failed points into it; a pointer into the temporary result would
        // dangle.
        const auto state = family.state();
        ASSERT_TRUE(state);
        const auto* failed = std::get_if<IconFailed>(&*state);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->attempts, 1u);
        // Exact equality works because the manual clock stands still between the job and this
        // check.
        EXPECT_EQ(failed->retry_at, rig.clock.now() + 60s);
        EXPECT_TRUE(rig.made.empty());
    }
}

TEST_P(IconFamilyTest, RetriesOnlyAfterSixtySecondsAndNeverAFourthTime) {
    // Each round covers 60 seconds: a failed attempt, a look at 59 seconds that must stay quiet,
    // and one more second that makes the next round's request due.
    answer({404, "missing", "text/plain"});
    for (std::uint32_t attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_FALSE(family.request(rig));
        EXPECT_EQ(rig.run_jobs(), 1u);
        EXPECT_EQ(std::get<IconFailed>(*family.state()).attempts, attempt);

        // Discards the repaint requests of the attempt just made, so the delays seen below come
        // from the early request alone.
        rig.window.clear();
        rig.clock.advance(59s);
        EXPECT_FALSE(family.request(rig));
        EXPECT_EQ(rig.run_jobs(), 0u);  // not due: a timed repaint instead of a poll
        if (attempt < 3) {
            // The wait is the remainder up to the retry time: 60 − 59 = 1 second.
            EXPECT_EQ(rig.window.repaint_delays(), std::vector<double>{1.0});
        } else {
            EXPECT_TRUE(rig.window.repaint_delays().empty());  // given up: nothing to wait for
        }
        rig.clock.advance(1s);
    }
    // Even an hour later the third failure stands, so the service has seen three requests in all.
    rig.clock.advance(3600s);
    EXPECT_FALSE(family.request(rig));
    EXPECT_EQ(rig.run_jobs(), 0u);
    EXPECT_EQ(rig.service.count("GET", family.path), 3u);
}

TEST_P(IconFamilyTest, ARefusedHandOverStaysPendingWithItsLogLine) {
    // Has to exist before the request, so that the log line of the refusal lands in the temporary
    // settings folder that is read below.
    testing::TempSettings settings;
    answer(png_answer());
    rig.refuse = "the pool is closed";
    EXPECT_FALSE(family.request(rig));
    // The entry is Pending, not Failed, so it has no retry time. That is why, even with the pool
    // accepting again and an hour gone, the request below queues nothing.
    EXPECT_TRUE(std::holds_alternative<IconPending>(*family.state()));
    EXPECT_NE(testing::read_file(settings.file("crash.log"))
                  .find("background_worker | submit failed: the pool is closed"),
              std::string::npos);
    rig.refuse.clear();
    rig.clock.advance(3600s);
    EXPECT_FALSE(family.request(rig));
    EXPECT_EQ(rig.run_jobs(), 0u);
    EXPECT_EQ(rig.gets(), 0u);
}

TEST_P(IconFamilyTest, ATextureNotDrawnForAMinuteIsReleasedAndMadeAgainWithoutADownload) {
    answer(png_answer());
    EXPECT_FALSE(family.request(rig));
    rig.run_jobs();
    const auto first = family.request(rig);
    ASSERT_TRUE(first);
    // Takes no argument, so it must find this rig's textures through state the icon families
    // share. It also closes the frame: the next request counts as a later one.
    release_idle_icon_textures();  // the end of the frame that drew it, as the window loop does

    // Drawn in every frame: kept however long the frames are apart.
    for (int frame = 0; frame < 4; ++frame) {
        // 90 seconds is past the limit, yet each texture is kept, because the request comes before
        // the release and marks it as drawn in that very frame.
        rig.clock.advance(90s);
        EXPECT_EQ(family.request(rig)->id, first->id);
        release_idle_icon_textures();
    }
    // Not drawn: kept for a minute, then released at a frame's end.
    rig.clock.advance(59s);
    release_idle_icon_textures();
    EXPECT_TRUE(rig.released.empty());
    EXPECT_EQ(family.textures(), 1u);
    // Completes exactly 60 seconds since the last drawing, the first moment at which the texture
    // counts as idle.
    rig.clock.advance(1s);
    release_idle_icon_textures();
    EXPECT_EQ(rig.released, std::vector<std::string>{family.texture_name});
    EXPECT_EQ(family.textures(), 0u);
    release_idle_icon_textures();
    EXPECT_EQ(rig.released.size(), 1u);  // released once

    // Drawn again: made in that frame from the kept bytes, the same pixels, nothing downloaded.
    const auto again = family.request(rig);
    ASSERT_TRUE(again);
    // The release drops the texture but not the means to rebuild it, so a second texture is made
    // while the request count stays at 1.
    ASSERT_EQ(rig.made.size(), 2u);
    EXPECT_EQ(rig.made[1].name, family.texture_name);
    EXPECT_EQ(rig.made[1].image.width, rig.made[0].image.width);
    EXPECT_EQ(rig.made[1].image.rgba, rig.made[0].image.rgba);
    EXPECT_EQ(rig.run_jobs(), 0u);
    EXPECT_EQ(rig.service.count("GET", family.path), 1u);
    EXPECT_FALSE(family.state());

    // A window that drew nothing for an hour keeps what its next frame draws.
    rig.clock.advance(3600s);
    // Drawing comes first and the release second; the other way round, the hour without a frame
    // would cost the texture just before it is needed.
    EXPECT_EQ(family.request(rig)->id, again->id);
    release_idle_icon_textures();
    EXPECT_EQ(rig.released.size(), 1u);
}

// Runs each shared test once per family and puts the family's name into the test's name, so a
// failure says which of the two broke.
INSTANTIATE_TEST_SUITE_P(BothFamilies, IconFamilyTest, ::testing::Values("ship", "build"),
                         [](const auto& info) { return info.param; });

// A window that lets a test wait for the repaint a finished download asks for.
class WaitingWindow final : public WindowRequests {
  public:
    WaitingWindow() = default;
    // Runs while the mutex and the condition variable still exist, so a download that finishes
    // late has no relay left through which to reach a destroyed window.
    ~WaitingWindow() override { close_repaint_relay(); }

    void start_moving() override {}
    void minimise() override {}
    void set_maximised(bool) override {}
    bool is_maximised() const override { return false; }
    void close() override {}
    void cancel_close() override {}
    void show() override {}
    void hide() override {}
    void focus() override {}
    // May be called from a pool thread while the test waits on its own, hence the lock around the
    // counter.
    void request_repaint() override {
        std::lock_guard lock(mutex_);
        ++repaints_;
        changed_.notify_all();
    }
    void request_repaint_after(double) override {}
    std::string set_clipboard_text(const std::string&) override { return {}; }
    std::string set_clipboard_png(const std::vector<std::uint8_t>&) override { return {}; }

    bool wait_for_repaint(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        // The condition covers a repaint that arrived before the wait began as well as a spurious
        // wake-up. The counter is not reset, so one window can wait for its first repaint only.
        return changed_.wait_for(lock, limit, [&] { return repaints_ > 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int repaints_ = 0;
};

TEST(IconDownloadsTest, AFrameNeverWaitsForTheServiceOnTheRealPool) {
    FakeHttpService service;
    std::promise<void> release;
    // Shared, because the handler that captures it has to be copyable, and a plain future is not.
    std::shared_future<void> released = release.get_future().share();
    service.on("GET", "/icons/7.png", [released](const testing::RecordedRequest&) {
        released.wait_for(std::chrono::seconds(10));  // holds the answer until the frame is done
        return png_answer();
    });
    // The real pool and the real fetch are used here; only the making of textures is replaced, as
    // there is no graphics device to make them.
    IconServices services = default_icon_services();
    int textures = 0;
    services.make_texture = [&](const std::string&, DecodedImage image) {
        ++textures;
        // The counter's address serves as an id that is not null; nothing reads through it as a
        // picture.
        return std::optional<Texture>(Texture{&textures, image.width, image.height});
    };
    const std::string base = service.base_url();
    ShipIcons icons(services, [base](std::int64_t) { return base + "/icons/7.png"; });
    WaitingWindow window;

    EXPECT_FALSE(icons.request(window, "Unlisted", 7));  // queued on the icon pool
    EXPECT_FALSE(icons.request(window, "Unlisted", 7));  // the service still holds the answer
    // Comes only after both requests have returned, which shows that neither of them needed the
    // answer.
    release.set_value();
    // The 20 seconds are longer than the 10 for which the service can hold its answer, so a slow
    // answer is not mistaken for a lost repaint.
    ASSERT_TRUE(window.wait_for_repaint(std::chrono::seconds(20)));
    EXPECT_TRUE(icons.request(window, "Unlisted", 7));
    EXPECT_EQ(textures, 1);
    EXPECT_EQ(service.count("GET", "/icons/7.png"), 1u);
}

TEST(IconDownloadsTest, ATextureIsIdleAfterAMinuteUndrawnAndNeverInAFrameThatDrewIt) {
    const std::chrono::steady_clock::time_point t0{};
    struct Case {
        std::uint64_t drawn_frame;
        std::chrono::seconds since_drawn;
        std::uint64_t frame;
        bool idle;
    };
    // Two conditions must both hold: at least 60 seconds undrawn (59 is too few, 60 is enough) and
    // a frame other than the one that drew it. So frame 5 keeps its own texture even after 3600
    // seconds. Frame 0 is an ordinary frame and not a mark for "not drawn yet".
    const std::vector<Case> cases = {
        {5, 0s, 6, false},   {5, 59s, 6, false},   {5, 60s, 6, true},
        {5, 61s, 900, true}, {5, 3600s, 5, false}, {0, 60s, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.drawn_frame << " " << c.since_drawn.count() << " " << c.frame);
        EXPECT_EQ(icon_texture_idle(c.drawn_frame, t0, c.frame, t0 + c.since_drawn), c.idle);
    }
}

TEST(IconDownloadsTest, DecodesOnlyPngAndJpegSignaturesWithinTheSizeLimit) {
    const std::string png = sample_png();
    EXPECT_EQ(icon_image_format(png), IconImageFormat::Png);
    // Only the leading bytes decide the format; what follows need not be a JPEG, which is left for
    // the decoder to find out.
    EXPECT_EQ(icon_image_format("\xff\xd8\xff\xe0rest"), IconImageFormat::Jpeg);
    EXPECT_EQ(icon_image_format("GIF89a"), std::nullopt);
    EXPECT_EQ(icon_image_format(""), std::nullopt);

    const auto image = decode_icon_image(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba.size(), 3u * 2u * 4u);
    // This pixel's alpha is 15, so premultiplied red would be about 200 × 15 / 255 = 12.
    EXPECT_EQ(image->rgba[0], 200);  // straight alpha: colours as they were
    EXPECT_TRUE(decode_icon_image(sample_png(1024, 1)));
    EXPECT_FALSE(decode_icon_image(sample_png(1025, 1)));
    // The signature is right but no valid chunk follows, so the format check passes and it is the
    // decoding that must fail.
    EXPECT_FALSE(decode_icon_image("\x89PNG\r\n\x1a\n garbage"));
}

// A PNG of `width` × `height` RGBA pixels whose image data is `raw` (filter bytes included),
// deflated into one IDAT chunk: the header and the data need not agree.
std::string png_with_image_data(std::uint32_t width, std::uint32_t height, const std::string& raw) {
    // PNG stores its numbers with the highest byte first, whatever the machine's own order; each
    // cast keeps the low eight bits of the shifted value.
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // A chunk is its data length, type, data and checksum. The checksum covers type and data but
    // not the length, so both are joined before it is computed.
    const auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
        return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
    };
    // An upper bound to size the buffer with. compress2 replaces it with the number of bytes
    // actually written, and the string is then cut to that.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
    packed.resize(packed_size);
    // 8 bits a channel, RGBA, no interlacing.
    const std::string header = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) + chunk("IDAT", packed) +
           chunk("IEND", "");
}

// A 1 × 1 picture whose image data inflates to 16 MiB: the decoder's buffers may not grow past
// what the header's size (or twice the input) needs. The budget stated: no allocation above the
// cap, and all of them together within four times it.
TEST(IconDownloadsTest, ImageDataBeyondThePicturesSizeDecodesToNothing) {
    // One RGBA pixel needs 5 bytes: a filter byte of 0, which leaves the data unchanged, and four
    // channels. This is the most that a 1 × 1 header allows, and it must still decode.
    const std::string exact = png_with_image_data(1, 1, std::string("\x00\x01\x02\x03\xff", 5));
    IconDecodeCounters counters;
    const auto pixel = decode_icon_image_counted(exact, counters);
    ASSERT_TRUE(pixel) << counters.error;
    EXPECT_EQ(pixel->rgba, (std::vector<std::uint8_t>{1, 2, 3, 255}));

    const std::string bomb = png_with_image_data(1, 1, std::string(16 << 20, '\0'));
    // Confirms that the input really is small: 16 MiB of zeros deflate to less than 64 KiB, so a
    // limit on the download's size would not stop it.
    ASSERT_LT(bomb.size(), 64u * 1024);
    EXPECT_FALSE(decode_icon_image_counted(bomb, counters));
    EXPECT_EQ(counters.error, "image data larger than its 1 × 1 pixels allow");
    EXPECT_TRUE(counters.refused);
    // The cap depends on the header's size and the length of the input, not on what the data
    // inflates to. It stays below 1 MiB here, against the 16 MiB the data would fill.
    EXPECT_EQ(counters.allocation_cap, icon_allocation_cap(1, 1, bomb.size()));
    EXPECT_LE(counters.largest_allocation, counters.allocation_cap);
    EXPECT_LE(counters.allocated_bytes, 4 * counters.allocation_cap);
    EXPECT_LT(counters.allocation_cap, 1u << 20);
    // The plain entry point must refuse it too, not just the variant that counts.
    EXPECT_FALSE(decode_icon_image(bomb));
}

// --- Ship silhouettes -------------------------------------------------------------------------

TEST(ShipIconTest, Slugs) {
    // Small accented letters are folded (ü to u, ß to ss), but capitals such as É and Ö are not
    // and become an underscore. Replacement goes by character, not by byte: the seven Cyrillic
    // letters take 14 bytes in UTF-8 yet give seven underscores. A stray byte gives one too, and
    // spaces at the ends are kept as underscores. The literal with \xff is split so that the b is
    // not read as part of the escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Henri IV", "henri_iv"},
        {"Großer Kurfürst", "grosser_kurfurst"},
        {"Småland", "smaland"},
        {"Hakuryū", "hakuryu"},
        {"Émile Bertin", "_mile_bertin"},
        {"ÖLAND", "_land"},
        {"Des Moines", "des_moines"},
        {"Z-52", "z_52"},
        {"Ташкент", "_______"},
        {"", ""},
        {"a\xff"
         "b",
         "a_b"},
        {"  x ", "__x_"},
    };
    for (const auto& [name, slug] : cases)
        EXPECT_EQ(ship_slug(name), slug) << name;
}

TEST(ShipIconTest, BuiltInSilhouettesAreTheSeventeenAtTheirSizes) {
    ASSERT_EQ(builtin_silhouettes().size(), 17u);
    for (const BuiltinSilhouette& builtin : builtin_silhouettes()) {
        SCOPED_TRACE(std::string(builtin.slug));
        // Decodes each embedded picture to compare its real width with the one stated in the
        // table, so replacing a picture means updating its entry.
        const auto mask = png_to_white_mask(builtin.png);
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->width, builtin.width);
        EXPECT_EQ(mask->height, kSilhouetteHeight);
    }
    // Lookup goes by slug, not by ship name, and a ship outside the table gives a null pointer.
    EXPECT_EQ(find_builtin_silhouette("zao")->width, 163);
    EXPECT_EQ(find_builtin_silhouette("khabarovsk")->width, 144);
    EXPECT_EQ(find_builtin_silhouette("grosser_kurfurst")->width, 181);
    EXPECT_EQ(find_builtin_silhouette("des_moines"), nullptr);
}

TEST(ShipIconTest, WhiteMaskKeepsAlpha) {
    const std::string png = sample_png();
    const auto original = decode_icon_image(png);
    const auto mask = png_to_white_mask(png);
    ASSERT_TRUE(original && mask);
    ASSERT_EQ(mask->rgba.size(), original->rgba.size());
    // Steps through the pixels four bytes at a time: the three colours turn white, and the shape
    // survives in the alpha alone.
    for (std::size_t i = 0; i < mask->rgba.size(); i += 4) {
        EXPECT_EQ(mask->rgba[i], 255);
        EXPECT_EQ(mask->rgba[i + 1], 255);
        EXPECT_EQ(mask->rgba[i + 2], 255);
        EXPECT_EQ(mask->rgba[i + 3], original->rgba[i + 3]);
    }
    EXPECT_FALSE(png_to_white_mask("not an image"));
}

struct ShipRig : Rig {
    // The counter and the address stand before icons, so they are initialised by the time its
    // callback can use them.
    int address_calls = 0;
    std::optional<std::string> address;
    ShipIcons icons{services(), [this](std::int64_t) {
                        ++address_calls;
                        return address;
                    }};
};

TEST(ShipIconTest, BuiltInShipsAreNeverDownloaded) {
    ShipRig rig;
    // A valid address is on offer, so the zero calls and requests at the end come from the
    // built-in pictures and not from a lack of somewhere to go.
    rig.address = rig.service.base_url() + "/icons/1.png";
    for (const char* name : {"Henri IV", "Großer Kurfürst", "Småland", "Hakuryū", "Yamato"}) {
        SCOPED_TRACE(name);
        // The id is larger than a signed 32-bit number can hold.
        const auto texture = rig.icons.request(rig.window, name, 4'000'000'001);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->height, kSilhouetteHeight);
        EXPECT_EQ(rig.icons.request(rig.window, name, 4'000'000'001)->id, texture->id);
    }
    // Five names asked for twice each make five textures, so the second request reused the first
    // one's.
    EXPECT_EQ(rig.made.size(), 5u);
    EXPECT_EQ(rig.made[0].name, "shipc_henri_iv");
    EXPECT_EQ(rig.made[1].name, "shipc_grosser_kurfurst");
    for (const auto& made : rig.made) {
        EXPECT_EQ(made.image.rgba[0], 255);  // a white mask
        EXPECT_EQ(made.image.rgba[1], 255);
    }
    EXPECT_EQ(rig.address_calls, 0);
    EXPECT_EQ(rig.run_jobs(), 0u);
    EXPECT_EQ(rig.gets(), 0u);
}

TEST(ShipIconTest, ABuiltInSilhouetteIsReleasedAndMadeAgainFromTheProgramsOwnPicture) {
    ShipRig rig;
    const auto first = rig.icons.request(rig.window, "Yamato", 4'000'000'001);
    ASSERT_TRUE(first);
    release_idle_icon_textures();
    rig.clock.advance(61s);
    release_idle_icon_textures();
    // Built-in silhouettes follow the same idle rule as downloads, though they have no table entry
    // and no downloaded bytes to return to.
    EXPECT_EQ(rig.released, std::vector<std::string>{"shipc_yamato"});
    const auto again = rig.icons.request(rig.window, "Yamato", 4'000'000'001);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->width, first->width);
    ASSERT_EQ(rig.made.size(), 2u);
    EXPECT_EQ(rig.made[1].name, "shipc_yamato");
    EXPECT_EQ(rig.made[1].image.rgba, rig.made[0].image.rgba);
    EXPECT_EQ(rig.address_calls, 0);
    EXPECT_EQ(rig.run_jobs(), 0u);
}

TEST(ShipIconTest, NoIdOrNoAddressQueuesNothing) {
    ShipRig rig;
    rig.address = rig.service.base_url() + "/icons/1.png";
    // An id of 0 or below ends the request before the address is even looked up, hence the zero
    // calls below.
    EXPECT_FALSE(rig.icons.request(rig.window, "Unlisted", 0));
    EXPECT_FALSE(rig.icons.request(rig.window, "Unlisted", -5));
    EXPECT_FALSE(rig.icons.request(rig.window, "Émile", 0));
    EXPECT_EQ(rig.address_calls, 0);

    // No contour (or the database not loaded yet): asked again after 0.7 s, never queued.
    rig.address.reset();
    EXPECT_FALSE(rig.icons.request(rig.window, "Unlisted", 9));
    EXPECT_FALSE(rig.icons.request(rig.window, "Unlisted", 9));
    // The lack of an address is not remembered: each request asks again, so an address that turns
    // up later is picked up. The timed repaint makes sure that there is a later request.
    EXPECT_EQ(rig.address_calls, 2);
    EXPECT_EQ(rig.window.repaint_delays(), (std::vector<double>{0.7, 0.7}));
    // No table entry is made either, so none of the three attempts is used up by the waiting.
    EXPECT_FALSE(rig.icons.downloads().state("9"));
    EXPECT_EQ(rig.run_jobs(), 0u);
}

TEST(ShipIconTest, AnEmptyNameGoesStraightToTheDownloadAsAWhiteMask) {
    ShipRig rig;
    rig.address = rig.service.base_url() + "/icons/PASC020.png";
    rig.service.on("GET", "/icons/PASC020.png", png_answer());
    EXPECT_FALSE(rig.icons.request(rig.window, "", 3'551'000'000));
    EXPECT_EQ(rig.run_jobs(), 1u);
    const auto texture = rig.icons.request(rig.window, "", 3'551'000'000);
    ASSERT_TRUE(texture);
    ASSERT_EQ(rig.made.size(), 1u);
    // The name comes from the id alone, which keeps nameless ships apart from one another.
    EXPECT_EQ(rig.made[0].name, "shipc_id_3551000000");
    const auto original = decode_icon_image(sample_png());
    for (std::size_t i = 0; i < original->rgba.size(); i += 4) {
        // Downloaded silhouettes lose their colours just like the built-in ones; only the alpha of
        // the service's picture remains.
        EXPECT_EQ(rig.made[0].image.rgba[i], 255);
        EXPECT_EQ(rig.made[0].image.rgba[i + 3], original->rgba[i + 3]);
    }
}

// --- Build icons ------------------------------------------------------------------------------

struct BuildRig : Rig {
    // Read by the callback below when it is called, so a test can set it after the rig has been
    // built.
    std::string base;
    BuildIcons icons{services(), [this] { return base; }};
};

TEST(BuildIconsTest, AddressLosesEveryTrailingSlashOfTheBase) {
    BuildRig rig;
    // Two slashes at the end, so removing just one would leave a double slash in the request.
    rig.base = rig.service.base_url() + "/stats//";
    rig.service.on("GET", "/stats/api/replay/build-icons/signal_icons/PCEF001.png", png_answer());
    EXPECT_FALSE(rig.icons.request(rig.window, "signal_icons", "PCEF001.png"));
    rig.run_jobs();
    ASSERT_EQ(rig.gets(), 1u);
    EXPECT_EQ(rig.service.requests()[0].target,
              "/stats/api/replay/build-icons/signal_icons/PCEF001.png");
    EXPECT_TRUE(rig.icons.request(rig.window, "signal_icons", "PCEF001.png"));
    EXPECT_EQ(rig.made[0].name, "bi_signal_icons/PCEF001.png");
    // The picture is fetched without an Authorization header.
    EXPECT_TRUE(rig.service.requests()[0].header("Authorization").empty());
}

TEST(BuildIconsTest, TheFileNameIsOneEncodedPathSegment) {
    // A slash inside the name is encoded, so it cannot start a new path segment. Names made only
    // of dots have the dots encoded as well, since "." and ".." are path steps in themselves. The
    // percent sign becomes %25, or "100%.png" would look like a broken escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"../../config.json", "..%2F..%2Fconfig.json"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"a/b.png", "a%2Fb.png"},
        {"x.png?key=1", "x.png%3Fkey%3D1"},
        {"x.png#frag", "x.png%23frag"},
        {"100%.png", "100%25.png"},
        {"icon name.png", "icon%20name.png"},
    };
    for (const auto& [file_name, segment] : cases) {
        SCOPED_TRACE(file_name);
        BuildRig rig;
        rig.base = rig.service.base_url();
        // Answers any path, so a wrongly encoded name shows up in the recorded target below and
        // not as a failed download.
        rig.service.on("GET", "/*", png_answer());
        EXPECT_FALSE(rig.icons.request(rig.window, "consumables", file_name));
        rig.run_jobs();
        ASSERT_EQ(rig.gets(), 1u);
        EXPECT_EQ(rig.service.requests()[0].target,
                  "/api/replay/build-icons/consumables/" + segment);
        // A question mark in the name must not split off a query string.
        EXPECT_TRUE(rig.service.requests()[0].query.empty());
        EXPECT_TRUE(rig.icons.request(rig.window, "consumables", file_name));
    }
}

TEST(BuildIconsTest, OnlyTheFourKindsAndANonEmptyFileNameAreAsked) {
    BuildRig rig;
    rig.base = rig.service.base_url();
    rig.service.on("GET", "/*", png_answer());
    // An accepted kind also returns no texture on its first request, just like a refused one, so
    // the job count at the end is what tells them apart.
    for (const char* kind : {"skill_icons", "modernization_icons", "consumables", "signal_icons"})
        EXPECT_FALSE(rig.icons.request(rig.window, kind, "a.png"));
    // The kind must match a whole entry exactly: other capitals, a similar name or a longer path
    // that begins with a valid kind are all refused.
    for (const char* kind : {"consumable_icons", "", "..", "skill_icons/../secret", "SKILL_ICONS"})
        EXPECT_FALSE(rig.icons.request(rig.window, kind, "a.png"));
    EXPECT_FALSE(rig.icons.request(rig.window, "skill_icons", ""));
    // Refused requests leave no entry behind, so they cannot be taken for a download under way.
    EXPECT_FALSE(rig.icons.downloads().state("skill_icons/"));
    EXPECT_FALSE(rig.icons.downloads().state("consumable_icons/a.png"));
    EXPECT_EQ(rig.run_jobs(), 4u);
    EXPECT_EQ(rig.gets(), 4u);
}

}  // namespace
}  // namespace tidebell::ui
