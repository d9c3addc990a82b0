/*
 * Covers the finished share card from drawing to saving and background rendering. The image tests
 * render cards from generated rows and probe single pixels against an expected background
 * gradient, while the layout test reads positions directly. The saving tests cover file names,
 * folders and failures. Starting a render sets a shared busy flag, and its outcome goes into a
 * shared slot, from which taking removes it. The outcome must be in the slot before the flag is
 * cleared, so whoever sees the flag drop can collect it. The fixture resets both around each test.
 */
#include "share/share_card.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "core/files.hpp"
#include "support/env_guard.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell::share_card_test {
namespace {

namespace fs = std::filesystem;

const fs::path kFonts = fs::path(TIDEBELL_TEST_FIXTURES) / ".." / ".." / "assets" / "fonts";

// Both faces are loaded, because pixel positions depend on the measured text widths and those
// depend on which face draws each character.
CardFonts fonts() {
    FileRead body = read_file_capped(kFonts / "Inter-Regular.otf", 64 << 20);
    EXPECT_TRUE(body.ok());
    auto loaded = load_card_fonts_from(embedded_display_face(), std::move(body.bytes));
    return std::get<CardFonts>(std::move(loaded));
}

// The values are given by position, so their order must follow the field order of ShareCardRow.
// The two flags decide whether a row gets the "YOU" and "NDA" chips.
ShareCardRow row(std::string name, bool self = false, bool test = false) {
    return ShareCardRow{std::move(name),    "",   "Ship", "X", "DD", "1500",
                        card_rgb(0x4ade80), self, test};
}

std::vector<ShareCardRow> rows(std::size_t n) {
    std::vector<ShareCardRow> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(row("p" + std::to_string(i)));
    return out;
}

// No pill text is set, so tests that want a pill add one themselves. The row names p0, p1 and so
// on repeat on both teams.
ShareCard card(std::size_t allies, std::size_t enemies) {
    ShareCard c;
    c.mode = "Random Battle";
    c.map_name = "Mountain Range";
    c.date_time = "07.03.2025 21:04:09";
    c.metric_label = "PR";
    c.allies = rows(allies);
    c.enemies = rows(enemies);
    return c;
}

// Alpha is left out of the comparison; the first image test checks it for every pixel instead.
CardColour pixel(const Canvas& canvas, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = canvas.at(x, y);
    return CardColour{p[0], p[1], p[2]};
}

// The background of pixel row i.
CardColour gradient(std::uint32_t i) {
    // The divisor is 674, not 675, so that the last row reaches exactly t = 1. Red then runs from
    // 12 down to 9, green from 19 to 13 and blue from 29 to 20.
    const float t = static_cast<float>(i) / 674.0f;
    return CardColour{to_channel(12 - 3 * t), to_channel(19 - 6 * t), to_channel(29 - 9 * t)};
}

// The mix is computed in floating point and converted once at the end. Rounding each half
// separately could differ by one from the blended pixel it is compared with.
CardColour half_over(CardColour under, CardColour over) {
    const auto mix = [](std::uint8_t a, std::uint8_t b) {
        return to_channel(static_cast<float>(a) * 0.5f + 0.5f * static_cast<float>(b));
    };
    return CardColour{mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b)};
}

TEST(ShareCardImage, FrameBarsGradientAndDivider) {
    const CardFonts f = fonts();
    const Canvas image = render_share_card(card(12, 12), f);
    ASSERT_EQ(image.width, 1200u);
    ASSERT_EQ(image.height, 675u);
    // Pixels are four bytes with alpha last, so starting at 3 and stepping by 4 visits each alpha
    // value once.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        ASSERT_EQ(image.pixels[i], 255) << "opaque everywhere";

    const CardColour frame = card_rgb(0x273545);
    for (auto [x, y] : {std::pair{0u, 300u}, {1199u, 300u}, {600u, 0u}, {600u, 674u}})
        EXPECT_EQ(pixel(image, x, y), frame) << x << "," << y;
    // Row 0 belongs to the frame, so the red bar shows on rows 1 and 2, and row 3 is the first
    // with plain gradient.
    EXPECT_EQ(pixel(image, 600, 1), card_rgb(0xe23d4d));
    EXPECT_EQ(pixel(image, 600, 2), card_rgb(0xe23d4d));
    // The gradient runs from #0c131d at row 0 to #090d14 at row 674 (under the frame there).
    EXPECT_EQ(gradient(0), card_rgb(0x0c131d));
    EXPECT_EQ(gradient(674), card_rgb(0x090d14));
    EXPECT_EQ(pixel(image, 600, 3), gradient(3));
    // Row 673 is the last one the frame leaves uncovered, which makes it the lowest place where
    // the gradient can be compared.
    EXPECT_EQ(pixel(image, 300, 673), gradient(673));
    // Divider: half weight on the two columns either side of x = 600.
    EXPECT_EQ(pixel(image, 599, 300), half_over(gradient(300), frame));
    EXPECT_EQ(pixel(image, 600, 300), half_over(gradient(300), frame));
    EXPECT_EQ(pixel(image, 598, 300), gradient(300));
    // Header and footer rules.
    EXPECT_EQ(pixel(image, 36, 104), frame);
    EXPECT_EQ(pixel(image, 1163, 629), frame);
    // The rules run from column 36 to column 1163, so column 35 must still show the background.
    EXPECT_EQ(pixel(image, 35, 629), gradient(629));
}

// Twelve rows share 471 pixels less eleven gaps of 4, which gives (471 - 44) / 12, about 35.58.
// The result is held between 22 and 46: a single row would otherwise fill the column, and 19 rows
// would get (471 - 72) / 19 = 21.
TEST(ShareCardImage, RowsSitWhereTheirHeightPutsThem) {
    const CardFonts f = fonts();
    EXPECT_FLOAT_EQ(share_card_row_height(12), (471.0f - 44.0f) / 12.0f);
    EXPECT_FLOAT_EQ(share_card_row_height(1), 46.0f);
    EXPECT_FLOAT_EQ(share_card_row_height(0), 46.0f);
    EXPECT_FLOAT_EQ(share_card_row_height(19), 22.0f);

    const CardColour even = card_rgb(0x151e2b);
    const CardColour odd = card_rgb(0x243344);
    // The counts cover a full team, the upper height limit, an empty team and a team too large for
    // the column.
    for (std::size_t n : {12u, 1u, 0u, 19u}) {
        const Canvas image = render_share_card(card(n, n), f);
        const float h = share_card_row_height(n);
        // The two columns start at 36 and 612. Probing 500 pixels further in hits a part of the
        // row that shows its plain background colour.
        for (float left : {36.0f, 612.0f}) {
            const auto x = static_cast<std::uint32_t>(left + 500.0f);
            std::size_t drawn = 0;
            // At least one position is visited, so an empty team is tested too: the place of its
            // first row must show the gradient.
            for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i) {
                const float y = 148.0f + static_cast<float>(i) * (h + 4.0f);
                const auto middle = static_cast<std::uint32_t>(y + h / 2.0f);
                // Rows that would pass the bottom of the area at 619 are left out. With 19 rows
                // the step is 26, so row 17 ends at 612 and is drawn, while row 18 would end at
                // 638 and is not. The extra half pixel absorbs floating-point error, since the
                // twelfth of twelve rows ends right at 619.
                if (n == 0 || y + h > 619.5f) {
                    EXPECT_EQ(pixel(image, x, middle), gradient(middle)) << n << " row " << i;
                    continue;
                }
                ++drawn;
                EXPECT_EQ(pixel(image, x, middle), i % 2 == 0 ? even : odd) << n << " row " << i;
                // The gap between rows shows the background.
                const auto gap = static_cast<std::uint32_t>(std::ceil(y + h)) + 1;
                if (h + 4.0f - (std::ceil(y + h) - (y + h)) >= 3.0f) {
                    // A row's bottom edge may cut through a pixel. With twelve rows the first ends
                    // near 183.58, so pixel row 183 is partly covered. The sample at 185 lies
                    // clear of it and above the next row, which starts near 187.58.
                    EXPECT_EQ(pixel(image, x, gap), gradient(gap)) << n << " row " << i;
                }
            }
            // The tally guards the loop itself: if the skip condition matched too often, the
            // colour checks would pass without having looked at any row.
            EXPECT_EQ(drawn, n == 19 ? 18u : n);
        }
    }
}

TEST(ShareCardImage, AnEmptyTeamShowsItsTitleAndMetricButNoCount) {
    const CardFonts f = fonts();
    ShareCard one_sided = card(3, 0);
    const Canvas image = render_share_card(one_sided, f);
    const Canvas counted = render_share_card(card(3, 3), f);
    // The count follows the title, so the area to probe depends on the measured title width and
    // cannot be a fixed range.
    const float title = card_text_width(f, 20.0f, "ENEMIES", false);
    // Where the count of a full team is drawn, the empty team shows the background.
    bool count_drawn = false;
    for (std::uint32_t y = 124; y < 142; ++y)
        for (auto x = static_cast<std::uint32_t>(612 + 12 + title + 8);
             x < static_cast<std::uint32_t>(612 + 12 + title + 30); ++x) {
            EXPECT_EQ(pixel(image, x, y), gradient(y)) << x << "," << y;
            // The same pixels are read from a card with three enemies. Without this comparison the
            // test would also pass if it looked in a place where no count is ever drawn.
            count_drawn = count_drawn || !(pixel(counted, x, y) == gradient(y));
        }
    EXPECT_TRUE(count_drawn);
    // The bar, the title and the metric label are there.
    EXPECT_EQ(pixel(image, 613, 133), card_rgb(0xe06b63));
    // Glyph shapes are not pinned down: one pixel differing from the background in the label's
    // range is enough to show that it was drawn.
    bool label = false;
    for (std::uint32_t x = 1140; x < 1164; ++x)
        label = label || !(pixel(image, x, 133) == gradient(133));
    EXPECT_TRUE(label);
}

// Chips follow the name, so their space has to be reserved before the name is cut.
TEST(ShareCardImage, NamesAndChipsShareTheRoomOfTheRow) {
    const CardFonts f = fonts();
    ShareCardRow own = row("Kraken_07", true, true);
    const ShareCardRowLayout layout = share_card_row_layout(f, own, 36.0f, 35.0f);
    // The chip positions are optional and are dereferenced below, so the test must stop here if
    // either is absent.
    ASSERT_TRUE(layout.you_chip && layout.nda_chip);
    // A chip is as wide as its text plus 12 pixels. The next chip starts 6 pixels after it, and
    // the first starts 8 pixels after the end of the name.
    const float you_width = card_text_width(f, 10.0f, "YOU", false) + 12.0f;
    EXPECT_FLOAT_EQ(*layout.nda_chip - (*layout.you_chip + you_width), 6.0f);
    EXPECT_FLOAT_EQ(*layout.you_chip,
                    layout.name_pen + card_text_width(f, 15.0f, "Kraken_07", true) + 8.0f);

    // A long name is cut to the room the clan and the chips leave; the clan takes at most half.
    ShareCardRow long_name = row(std::string(60, 'W'), true);
    long_name.clan_tag = "VERYLONGCLANTAG";
    const ShareCardRowLayout cut = share_card_row_layout(f, long_name, 36.0f, 35.0f);
    // The row offers 225 pixels for clan, name and chips. One chip takes its text width plus 18,
    // made up of 12 inside the chip and 6 of spacing.
    const float room = 225.0f - (card_text_width(f, 10.0f, "YOU", false) + 18.0f);
    // The clan tag is capped at half of what is left, so a long tag cannot crowd out the name.
    EXPECT_LE(card_text_width(f, 14.0f, cut.clan_text, true), room / 2.0f);
    // The ellipsis is three bytes in UTF-8, so the last three bytes are exactly that one
    // character.
    EXPECT_EQ(cut.name.substr(cut.name.size() - 3), "…");
    // How far name_pen lies past 353 is the room already used ahead of the name, and the name may
    // fill just the remainder.
    EXPECT_LE(card_text_width(f, 15.0f, cut.name, true), room - (cut.name_pen - 353.0f));
    EXPECT_FALSE(cut.nda_chip);
}

// The pill and the highlighted own row are switched on because the plain card leaves those drawing
// paths out.
TEST(ShareCardImage, TwoRendersGiveTheSamePixels) {
    const CardFonts f = fonts();
    ShareCard c = card(12, 12);
    c.pill_text = "victory";
    c.pill_colour = card_rgb(0x5cb892);
    c.allies[3].is_self = true;
    EXPECT_EQ(render_share_card(c, f).pixels, render_share_card(c, f).pixels);
}

// The slot and the busy flag are shared by the whole process, so a leftover outcome or a set flag
// would leak into the next test. Clearing them before and after each test makes the order of tests
// irrelevant.
struct ShareCardSaveTest : testing::SettingsFolderTest {
    testing::TempDir folder;
    void SetUp() override {
        share_card_slot().clear();
        share_card_busy().store(false);
    }
    void TearDown() override { SetUp(); }
};

// Builds the instant from local calendar values, as file names are written in local time and the
// expected text must hold in any time zone.
std::chrono::system_clock::time_point local_time(int y, int mo, int d, int h, int mi, int s,
                                                 int ms) {
    std::tm tm{};
    // The tm structure counts years from 1900 and months from 0, so March is stored as 2. Setting
    // tm_isdst to -1 below lets mktime work out daylight saving time. Milliseconds have no field
    // in tm and are added afterwards.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

TEST_F(ShareCardSaveTest, FileNameAndSavedPicture) {
    // Each part has a fixed width, so 6 milliseconds become "006", and names sort by time when
    // sorted as text.
    EXPECT_EQ(share_card_file_name(local_time(2025, 3, 7, 21, 4, 9, 517)),
              "tidebell-agent_2025-03-07_21-04-09-517.png");
    EXPECT_EQ(share_card_file_name(local_time(2025, 1, 2, 3, 4, 5, 6)),
              "tidebell-agent_2025-01-02_03-04-05-006.png");

    // Neither "a" nor "cards" exists yet, so saving has to create both levels.
    const fs::path cards = folder.path() / "a" / "cards";
    const auto when = local_time(2025, 3, 7, 21, 4, 9, 517);
    ShareCardOutcome outcome = make_share_card(card(2, 2), fonts(), cards, when);
    ASSERT_TRUE(outcome.ok()) << outcome.error;
    EXPECT_EQ(outcome.path, cards / "tidebell-agent_2025-03-07_21-04-09-517.png");
    EXPECT_EQ(outcome.image.width, 1200u);
    const FileRead png = read_file_capped(outcome.path, 16 << 20);
    ASSERT_TRUE(png.ok());
    // These are the eight signature bytes every PNG file starts with, so the file holds an encoded
    // image and not raw pixels.
    EXPECT_EQ(png.bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Only the card is in the folder: no temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(cards), fs::directory_iterator()), 1);
}

// The cases follow the order of the work: fonts, then folder, then file. Each failure must report
// its own step.
TEST_F(ShareCardSaveTest, FailuresLeaveNoCard) {
    const auto when = local_time(2025, 3, 7, 21, 4, 9, 517);
    // A broken built-in face.
    const std::string garbage = "garbage";
    const auto broken = load_card_fonts_from(
        {reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size()}, std::nullopt);
    ShareCardOutcome outcome = make_share_card(card(1, 1), broken, folder.path() / "c", when);
    EXPECT_EQ(outcome.error, "embedded font failed to parse");
    // The font error is reported before anything touches the disk, so not even the empty folder is
    // created.
    EXPECT_FALSE(fs::exists(folder.path() / "c"));

    // A settings folder that cannot hold a "cards" folder.
    const fs::path file = folder.write("not-a-folder", "x");
    outcome = make_share_card(card(1, 1), fonts(), file / "cards", when);
    // Just the beginning of the message is compared, because the rest comes from the system and
    // differs between platforms.
    EXPECT_EQ(outcome.error.rfind("couldn't create the cards folder: ", 0), 0u) << outcome.error;

    // A PNG that cannot be written: the name is taken by a folder.
    const fs::path cards = folder.path() / "cards";
    // A folder already bearing the card's exact name makes the final write fail while its parent
    // stays writable, so a leftover temporary file would be noticed.
    fs::create_directories(cards / share_card_file_name(when));
    outcome = make_share_card(card(1, 1), fonts(), cards, when);
    EXPECT_EQ(outcome.error.rfind("couldn't save the PNG: ", 0), 0u) << outcome.error;
    // A failed save hands back no picture, so an outcome with an image is one whose file was
    // written.
    EXPECT_TRUE(outcome.image.pixels.empty());
    for (const auto& entry : fs::directory_iterator(cards))
        EXPECT_TRUE(entry.is_directory()) << entry.path() << " was left behind";
}

TEST_F(ShareCardSaveTest, OneCardAtATimeAndTheOutcomeBeforeTheFlag) {
    // The render runs on the starting thread here, so the outcome is there when spawn returns.
    int started = 0;
    bool busy_inside = false;
    // This starter calls the body directly, which makes the test deterministic. Capturing locals
    // by reference works because the body finishes before spawn returns.
    const ThreadStarter inline_start = [&](std::string name, std::function<void()> body) {
        EXPECT_EQ(name, "share-card");
        ++started;
        // The flag must already be set when the starter is called. Setting it later, inside the
        // thread, would let a second request slip in between.
        busy_inside = share_card_busy().load();
        body();
        return ThreadStart(true);
    };
    EXPECT_TRUE(spawn_share_card_render(card(3, 3), inline_start));
    EXPECT_TRUE(busy_inside);
    EXPECT_FALSE(share_card_busy().load());
    std::optional<ShareCardOutcome> outcome = take_share_card_result();
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->ok()) << outcome->error;
    // Unlike make_share_card, spawn takes no folder and saves below the settings folder, which the
    // fixture's base provides.
    EXPECT_EQ(outcome->path.parent_path(), config_dir() / "cards");
    EXPECT_TRUE(fs::exists(outcome->path));
    EXPECT_FALSE(take_share_card_result()) << "taking empties the slot";

    // A second request while one renders is dropped without a message.
    share_card_busy().store(true);
    EXPECT_FALSE(spawn_share_card_render(card(1, 1), inline_start));
    // The starter was not called again, so the request was refused before a thread was involved.
    // The empty slot below shows it left no outcome either.
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(take_share_card_result());
    // No render is running to clear the flag, so the test releases it by hand; otherwise the next
    // request would be dropped as well.
    share_card_busy().store(false);

    // A thread that cannot start leaves its failure and frees the flag.
    const ThreadStarter refusing = [](std::string, std::function<void()>) {
        // The body is not run here, so its own cleanup cannot happen. The starting side has to
        // store the failure and clear the flag, or later cards would be blocked for good.
        return ThreadStart(false, "Resource temporarily unavailable");
    };
    EXPECT_FALSE(spawn_share_card_render(card(1, 1), refusing));
    EXPECT_FALSE(share_card_busy().load());
    outcome = take_share_card_result();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->error, "couldn't start render thread: Resource temporarily unavailable");
}

TEST_F(ShareCardSaveTest, ANewOutcomeReplacesOneNotTaken) {
    // The slot holds one outcome, not a queue. An old one that nobody collected must give way, so
    // that the user is shown the result of the latest request.
    share_card_slot().put(ShareCardOutcome{"first", {}, {}});
    const ThreadStarter refusing = [](std::string, std::function<void()>) {
        return ThreadStart(false, "no");
    };
    spawn_share_card_render(card(1, 1), refusing);
    // Getting the thread error and not "first" proves the replacement. A queue would have returned
    // the older entry here.
    EXPECT_EQ(take_share_card_result()->error, "couldn't start render thread: no");
}

}  // namespace
}  // namespace tidebell::share_card_test
