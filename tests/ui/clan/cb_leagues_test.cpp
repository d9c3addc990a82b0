/*
 * Covers the path from league text to what the player reads: free text becomes a league key, the
 * key gives a name, colour and index, and points with past swings become a projection.
 * clan_rating_deltas collects a clan's swings from its games, project_cb_promotion turns such
 * swings into a CbProjection, and cb_projection_text words it. These steps run on plain values;
 * the badge test alone draws a headless ImGui frame and reads back what the PaintRecorder caught.
 */
#include "ui/clan/cb_leagues.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>

#include "support_ui/imgui_harness.hpp"
#include "ui/clan/cb_texts.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

// The search ignores case and finds a league inside a longer word, so "Brainstorm" yields "storm".
// Both texts are searched for a higher league before a lower one counts, so "hurricane" in the
// second text beats "Gale" in the first.
TEST(CbLeagues, LeagueFromFreeText) {
    struct Case {
        const char* primary;
        const char* secondary;
        std::optional<std::string_view> league;
    };
    const Case cases[] = {
        {"Typhoon League", "", "typhoon"},  {"", "STORM", "storm"},
        {"Gale", "hurricane", "hurricane"},  // league order decides
        {"Brainstorm", "", "storm"},        {"", "", std::nullopt},
        {"Bronze", "Silver", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(league_from_str(c.primary, c.secondary), c.league) << c.primary << c.secondary;
}

TEST(CbLeagues, NamesColoursLabelsAndIndexes) {
    EXPECT_EQ(league_name("gale"), "Gale");
    EXPECT_EQ(league_name("Squall"), "Squall");
    EXPECT_EQ(league_name("diamond"), "diamond");
    EXPECT_EQ(league_color("storm"), rgb(0x4fc7c7));
    EXPECT_EQ(league_color("hurricane"), rgb(0xc296ff));
    // Colours need the exact lower-case key. A capital or a leading blank falls to the colour that
    // unknown leagues share.
    for (const char* other : {"Squall", "", " storm", "diamond"})
        EXPECT_EQ(league_color(other), rgb(0x7e8c9a)) << other;

    struct Label {
        const char* league;
        std::uint64_t division;
        const char* text;
    };
    // Divisions 1 to 3 add a Roman numeral, while 0 and 4 add nothing. Hurricane drops its
    // division, and an unknown league keeps its own text but still gets the numeral.
    const Label labels[] = {{"hurricane", 1, "Hurricane"}, {"typhoon", 3, "Typhoon III"},
                            {"storm", 2, "Storm II"},      {"gale", 0, "Gale"},
                            {"gale", 4, "Gale"},           {"diamond", 1, "diamond I"}};
    for (const Label& l : labels)
        EXPECT_EQ(league_division_label(l.league, l.division), l.text);

    EXPECT_EQ(league_index("hurricane"), 0u);
    EXPECT_EQ(league_index("squall"), 4u);
    for (const char* other : {"Hurricane", "storm ", ""})
        EXPECT_EQ(league_index(other), std::nullopt) << other;
    // league_key reverses league_index: the order runs from 0 for hurricane to 4 for squall, so 5
    // and -1 lie just outside it.
    EXPECT_EQ(league_key(2), "storm");
    EXPECT_EQ(league_key(5), std::nullopt);
    EXPECT_EQ(league_key(-1), std::nullopt);
}

// A game between two sides with their tags and points swings.
CbGame swing_game(std::string a, double a_delta, std::string b = "", double b_delta = 0.0) {
    CbGame game;
    game.a.tag = std::move(a);
    game.a.delta = a_delta;
    game.b.tag = std::move(b);
    game.b.delta = b_delta;
    return game;
}

TEST(CbLeagues, RatingDeltas) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Tags are compared trimmed and without case, but as a whole, so "ABCD" does not match. NaN
    // and swings under half a point are dropped: 0.4 and -0.49 go, -0.5 and 0.5 stay.
    const std::vector<CbGame> games = {
        swing_game(" ABC ", 21, "x", -3),
        swing_game("q", 0, "abc", -0.5),
        swing_game("abc", 0.4, "abc", -0.49),
        swing_game("abc", nan),
        swing_game("abc", 0.5),
        swing_game("ABCD", 9),
    };
    EXPECT_EQ(clan_rating_deltas(games, "abc", 10), (std::vector<double>{21, -0.5, 0.5}));
    EXPECT_TRUE(clan_rating_deltas(games, "  ", 10).empty());
    EXPECT_TRUE(clan_rating_deltas(games, "abc", 0).empty());
    EXPECT_TRUE(clan_rating_deltas(std::span<const CbGame>(), "abc", 10).empty());

    // Twelve matching games give the first ten; a game where both sides match adds two, cut
    // to the limit.
    std::vector<CbGame> many;
    for (int i = 1; i <= 12; ++i)
        many.push_back(swing_game("ABC", i));
    const auto ten = clan_rating_deltas(many, "abc", 10);
    ASSERT_EQ(ten.size(), 10u);
    EXPECT_EQ(ten.back(), 10.0);
    // Side a is taken before side b, so a limit of 3 cuts inside the second game and leaves out
    // its 4.
    const std::vector<CbGame> both = {swing_game("A", 1, "A", 2), swing_game("A", 3, "A", 4)};
    EXPECT_EQ(clan_rating_deltas(both, "a", 3), (std::vector<double>{1, 2, 3}));
}

TEST(CbLeagues, ProjectionWorkedExamplesAndEdges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* label;
        const char* league;
        std::uint64_t division;
        // The smallest int64 would overflow in 100 minus points, so that case expects a saturated
        // distance and a count held at 99.
        std::int64_t points;
        // A climb averages the wins and a drop the losses. Without a usable average 20 is assumed,
        // which a mean of 0.8 also falls back to: from 25 points, 75 / 20 = 3.75 gives 4 wins.
        std::vector<double> swings;
        CbProjection expected;
    };
    using enum CbDirection;
    // The count is the distance to 100, or to 0 for a drop, divided by the average and rounded up,
    // with at least 1. Storm II at 70 with wins of 21 and 19 needs 30 / 20 = 1.5, so 2 wins. At 19
    // points the row drops and at 20 it climbs, but Squall III has nothing below it and climbs
    // even from 5.
    const Case cases[] = {
        {"storm 2 climbs", "storm", 2, 70, {21, -18, 19}, {Up, 2, 1, "storm"}},
        {"gale 3 drops", "gale", 3, 12, {-17, 22}, {Down, 1, 1, "squall"}},
        {"typhoon 1 to hurricane", "typhoon", 1, 88, {}, {Up, 1, 0, "hurricane"}},
        {"squall 3 never drops", "squall", 3, 5, {-20}, {Up, 5, 2, "squall"}},
        {"20 points climbs", "storm", 1, 20, {}, {Up, 4, 3, "typhoon"}},
        {"19 points drops", "storm", 1, 19, {}, {Down, 1, 2, "storm"}},
        {"below zero", "gale", 2, -40, {}, {Down, 1, 3, "gale"}},
        {"above 100", "gale", 2, 140, {}, {Up, 1, 1, "gale"}},
        {"mean 0.8 from zero", "squall", 3, 0, {0.8}, {Up, 5, 2, "squall"}},
        {"mean 150 from zero", "squall", 3, 0, {150}, {Up, 1, 2, "squall"}},
        {"mean 0.8 climbing", "gale", 2, 25, {0.8}, {Up, 4, 1, "gale"}},
        {"mean 150", "gale", 2, 25, {150}, {Up, 1, 1, "gale"}},
        {"non-finite swings skipped", "gale", 2, 40, {nan, inf, 30}, {Up, 2, 1, "gale"}},
        {"need saturates, clamped to 99",
         "squall",
         3,
         std::numeric_limits<std::int64_t>::min(),
         {},
         {Up, 99, 2, "squall"}},
        {"hurricane", "hurricane", 0, 50, {}, {}},
        {"capitalised", "Storm", 2, 50, {}, {}},
        {"leading blank", " storm", 2, 50, {}, {}},
        {"division 0", "storm", 0, 50, {}, {}},
        {"division 4", "storm", 4, 50, {}, {}},
    };
    for (const Case& c : cases) {
        const CbProjection p = project_cb_promotion(c.league, c.division, c.points, c.swings);
        EXPECT_EQ(p.direction, c.expected.direction) << c.label;
        // The other fields carry no meaning without a direction, so the cases that expect none can
        // leave them at their defaults.
        if (c.expected.direction == None) continue;
        EXPECT_EQ(p.battles, c.expected.battles) << c.label;
        EXPECT_EQ(p.target_division, c.expected.target_division) << c.label;
        EXPECT_EQ(p.target_league, c.expected.target_league) << c.label;
    }
}

TEST(CbLeagues, ProjectionTexts) {
    using enum CbDirection;
    EXPECT_EQ(cb_projection_text({Up, 3, 2, "typhoon"}), "▲ ~3 WINS TO Typhoon II");
    EXPECT_EQ(cb_projection_text({Down, 1, 1, "gale"}), "▼ ~1 LOSS TO Gale I");
    EXPECT_EQ(cb_projection_text({Up, 2, 0, "hurricane"}), "▲ ~2 WINS TO Hurricane");
    EXPECT_EQ(cb_projection_text({Up, 1, 3, "storm"}), "▲ ~1 WIN TO Storm III");
    EXPECT_EQ(cb_projection_text({Down, 2, 2, "storm"}), "▼ ~2 LOSSES TO Storm II");
    EXPECT_EQ(cb_projection_text({}), "");
}

TEST(CbLeagues, BadgeLooksAndEmptyBadgeTakesNoSpace) {
    testing::HeadlessImGui imgui;
    PaintRecorder recorder;
    float after_empty = 0.0f;
    float start = 0.0f;
    imgui.frames(1, [&] {
        testing::in_window([&] {
            // The cursor is read before and after the empty badge within the same frame, because
            // equal heights prove that it added no item to the layout.
            start = ImGui::GetCursorScreenPos().y;
            league_badge("", 2);
            after_empty = ImGui::GetCursorScreenPos().y;
            league_badge("storm", std::nullopt);
        });
    });
    EXPECT_EQ(after_empty, start);
    const PaintRecord* text = recorder.find_text("Storm");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->colour, rgb(0x4fc7c7));
    EXPECT_EQ(text->size, 9.5f);
    bool fill = false;
    for (const PaintRecord& r : recorder.of_kind(PaintKind::FilledRect))
        fill |= r.colour == with_alpha(rgb(0x4fc7c7), 28);
    EXPECT_TRUE(fill);
    EXPECT_EQ(with_alpha(rgb(0x4fc7c7), 120).a, 120);
}

}  // namespace
}  // namespace tidebell::ui
