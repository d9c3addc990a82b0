/*
 * Checks the match analysis view, from its plain rules up to what reaches the screen. The first
 * tests call the helpers that turn a match quality, narrative sentences or a critical player into
 * scores, words, colours and masked texts. The later ones draw the pane or one widget in a
 * headless ImGui frame and read the result back from a PaintRecorder. PaneFrame joins the two: it
 * clears the recorder, runs one frame and then answers questions about the recorded texts and
 * arcs. Colours are compared exactly, so a palette change must be repeated in the constants here.
 */
#include "ui/battle/battle_analysis.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "monitor/battle_reader.hpp"
#include "monitor/demo.hpp"
#include "support_ui/imgui_harness.hpp"
#include "ui/paint.hpp"
#include "ui/status/battle_status.hpp"

namespace tidebell::ui {
namespace {

using testing::HeadlessImGui;

// The expected colours are spelled out as numbers instead of being taken from the interface code,
// so a changed shade there shows up as a failing comparison here.
constexpr Colour kGood = rgb(0x5cb892);
constexpr Colour kAmber = rgb(0xd6b05c);
constexpr Colour kPoor = rgb(0xe06b63);
constexpr Colour kBright = rgb(0xeef2f6);
constexpr Colour kMuted = rgb(0x7e8c9a);

// The defaults describe a quality that does earn a badge when the score is positive, so a case
// changes just the one property it is about.
MatchQuality quality(std::int64_t overall, std::string tier = "full", bool applicable = true) {
    MatchQuality q;
    q.overall_score = overall;
    q.tier = std::move(tier);
    q.applicable = applicable;
    return q;
}

// The monitor's demo battle, as the window polls and decodes it.
BattleStatus demo_status() {
    // Going through the JSON text form and the decoder means the tests see the fields as the
    // decoder leaves them, not as the demo builder set them.
    JsonRead<BattleStatus> read = decode_battle_status(build_status_json(demo_clan_battle()));
    EXPECT_TRUE(read.ok()) << read.error;
    // An ASSERT cannot be used in a function that returns a value, so a failed decode is reported
    // by the EXPECT above and an empty status is returned instead of reading an empty optional.
    return read.value ? std::move(*read.value) : BattleStatus{};
}

// The user's own row is left out, because streamer mode is checked for other players' names; the
// own name may stay on screen.
std::vector<std::string> other_players(const BattleStatus& status) {
    std::vector<std::string> names;
    for (const std::vector<PlayerRow>* side : {&status.allies, &status.enemies})
        for (const PlayerRow& p : *side)
            if (!p.is_self) names.push_back(p.name);
    return names;
}

// The mask is built from both rosters even when disabled, so the masked and the unmasked drawing
// differ in nothing but the flag.
StreamerMask mask_of(const BattleStatus& status, bool enabled) {
    return build_streamer_mask(enabled, status.allies, status.enemies);
}

TEST(MatchQualityBadge, ShowsOnlyForAnApplicableTierAndAPositiveScore) {
    // An absent score means that no badge is expected, and the colour of such a case is then not
    // looked at. The bands meet at 70 and 45: 69 is already amber and 44 already poor. The tier is
    // compared with its exact case, so "Full" gives no badge although "full" does.
    const struct {
        const char* what;
        std::optional<MatchQuality> quality;
        std::optional<std::int64_t> score;
        Colour colour;
    } cases[] = {
        {"score 72", quality(72), 72, kGood},
        {"partial tier", quality(50, "partial"), 50, kAmber},
        {"capitalised tier", quality(72, "Full"), std::nullopt, {}},
        {"other tier", quality(72, "none"), std::nullopt, {}},
        {"not applicable", quality(72, "full", false), std::nullopt, {}},
        {"band 70", quality(70), 70, kGood},
        {"band 69", quality(69), 69, kAmber},
        {"band 45", quality(45), 45, kAmber},
        {"band 44", quality(44), 44, kPoor},
        {"score 0", quality(0), std::nullopt, {}},
        {"negative", quality(-3), std::nullopt, {}},
        {"no match quality yet", std::nullopt, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto badge = match_quality_badge_info(c.quality);
        // Presence is asserted first, which makes both dereferences below valid: past the
        // continue, the badge and the expected score both exist.
        ASSERT_EQ(badge.has_value(), c.score.has_value());
        if (!badge) continue;
        EXPECT_EQ(badge->score, *c.score);
        EXPECT_EQ(badge->colour, c.colour);
    }
}

// The score counts only as an integer: a float or a text is no score, an unsigned value past the
// signed range is 0; either way no badge, and the rest of the battle is kept.
TEST(MatchQualityBadge, AScoreOfAnotherTypeIsNoBadge) {
    // The last value is the largest unsigned 64-bit number, which does not fit the signed score.
    // The 72.0 shows that even a float with a whole value is refused.
    for (const nlohmann::json& score :
         {nlohmann::json(72.0), nlohmann::json("72"), nlohmann::json(18446744073709551615ULL)}) {
        nlohmann::json status = build_status_json(demo_clan_battle());
        status["match_quality"]["overall_score"] = score;
        BattleStatusCache cache;
        // The status is stored through the cache here, so the test can also see that the cache
        // reports no error and keeps the rosters. A bad score therefore must not reject the whole
        // battle.
        const BattleStatus& read = store_battle_status(cache, status);
        EXPECT_FALSE(match_quality_badge_info(read.match_quality)) << score.dump();
        // The match quality itself stays present with score 0, and it is this 0 that suppresses
        // the badge, as in the "score 0" case above.
        ASSERT_TRUE(read.match_quality) << score.dump();
        EXPECT_EQ(read.match_quality->overall_score, 0);
        EXPECT_TRUE(cache.error.empty());
        EXPECT_FALSE(read.allies.empty());
    }
}

TEST(MatchQualityBadge, TooltipIsTheSummaryOrTheInvitation) {
    // A score of 72 with the default tier guarantees a badge, so the result can be dereferenced
    // directly. The summary starts empty, which selects the invitation text; once filled it
    // replaces that text completely.
    MatchQuality q = quality(72);
    EXPECT_EQ(match_quality_badge_tooltip(*match_quality_badge_info(q)),
              "Match quality — click for the breakdown");
    q.summary = "Evenly matched.";
    EXPECT_EQ(match_quality_badge_tooltip(*match_quality_badge_info(q)), "Evenly matched.");
}

TEST(MatchQualityBreakdown, GradeWordsAndGaugeSweep) {
    // The words change at 50, 70 and 80, which are not the colour bands: a score of 45 to 49 is
    // coloured amber yet reads LOW.
    const std::pair<std::int64_t, const char*> grades[] = {
        {0, "LOW"},   {49, "LOW"},  {50, "MODERATE"},        {69, "MODERATE"},
        {70, "GOOD"}, {79, "GOOD"}, {80, "HIGHLY BALANCED"}, {100, "HIGHLY BALANCED"}};
    for (const auto& [score, word] : grades)
        EXPECT_EQ(quality_grade_word(score), word) << score;
    // The sweep is the score divided by 100 and held at 1, so 72 gives 0.72 and 140 gives a full
    // arc instead of running past the track.
    EXPECT_EQ(gauge_value_fraction(0), 0.0f);
    EXPECT_FLOAT_EQ(gauge_value_fraction(72), 0.72f);
    EXPECT_EQ(gauge_value_fraction(140), 1.0f);
}

TEST(MatchQualityBreakdown, FactorCardsKeepFourAndColourByTheirOwnBands) {
    MatchQuality q;
    // Six factors go in and the first four come out, in their given order. The first three sit at
    // the edges of the factor bands: 44 is amber, 45 bright and 70 good. These differ from the
    // badge, where 44 is poor and 45 amber.
    for (double score : {44.0, 45.0, 70.0, 0.5, 90.0, 10.0})
        q.factors.push_back({"Team balance", "Alpha leads.", score, 0.35});
    const StreamerMask off;
    const auto cards = quality_factors(q, off);
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(cards[0].colour, kAmber);
    EXPECT_EQ(cards[1].colour, kBright);
    EXPECT_EQ(cards[2].colour, kGood);
    EXPECT_EQ(factor_weight_text(cards[0].weight), "35% weight");

    // A score the monitor left null (not finite) counts 0, in amber.
    MatchQuality odd_quality;
    // NaN compares false with everything, so it has to be replaced by 0 before a band is chosen or
    // a width computed. The weight is treated the same way.
    odd_quality.factors.push_back({"Class mix", "", std::nan(""), std::nan("")});
    const auto odd = quality_factors(odd_quality, off);
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].score, 0.0);
    EXPECT_EQ(odd[0].weight, 0.0);
    EXPECT_EQ(odd[0].colour, kAmber);
    EXPECT_TRUE(quality_factors(MatchQuality{}, off).empty());

    EXPECT_EQ(factor_bar_fraction(0.5), 0.0f);  // 0.005 is not above 0.01
    // A bar is drawn as a fraction of 100: 1.5 gives 0.015, just above the cut-off, while values
    // past either end are held at 0 and 1.
    EXPECT_FLOAT_EQ(factor_bar_fraction(1.5), 0.015f);
    EXPECT_EQ(factor_bar_fraction(140.0), 1.0f);
    EXPECT_EQ(factor_bar_fraction(-5.0), 0.0f);
}

TEST(MatchQualityBreakdown, StreamerMasksDetailsButNotFactorNames) {
    StreamerMask mask;
    mask.enabled = true;
    // The alias key equals the factor's name on purpose. It proves that the name field is left as
    // it is while the same word inside the detail sentence is replaced.
    mask.aliases["Alpha"] = "Enemy 1";
    MatchQuality q;
    q.factors.push_back({"Alpha", "Alpha carries the enemy.", 0.0, 0.0});
    const auto cards = quality_factors(q, mask);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].name, "Alpha");
    EXPECT_EQ(cards[0].detail, "Enemy 1 carries the enemy.");
}

TEST(NarrativeDots, ColourTheNarrativesOwnSentences) {
    // The wording decides the colour, so these sentences must stay in step with the narrative's
    // text. Finding "the enemy" somewhere is not enough for the poor colour: "Your team has a
    // carrier; the enemy does not" is good news. "Division stacks: Your team stacked" likewise
    // stays muted although it names the user's team.
    const std::pair<const char*, Colour> sentences[] = {
        // Class match-ups.
        {"Your team has a clear edge in the destroyers matchup.", kGood},
        {"Your team looks slightly stronger in cruisers.", kGood},
        {"The enemy team has a clear edge in the battleships matchup.", kPoor},
        {"The enemy team looks slightly stronger in destroyers.", kPoor},
        // Carriers.
        {"Your team has a carrier; the enemy does not — leverage spotting and strikes.", kGood},
        {"The enemy has a carrier and you do not — expect sustained air pressure.", kPoor},
        {"Both teams field a carrier — yours has the higher CV rating.", kGood},
        {"Both teams field a carrier — the enemy CV player looks stronger.", kPoor},
        {"Both teams field a carrier — air control may swing the game.", kMuted},
        // Division stacks, map notes.
        {"Division stacks: Your team stacked KRAKN (3 players).", kMuted},
        {"Mountain Range: Side caps and cross-map spotting decide the tempo.", kMuted},
        {"Cap control, vision, and which flank wins first will likely decide the outcome.", kMuted},
        // Duels.
        {"Your ship PR is higher (1650 vs 1200).", kGood},
        {"Kraken_07 has higher ship PR (1650 vs your 1200).", kPoor},
        {"Similar ship PR (1650 vs 1640).", kMuted},
        {"Your ship PR 1650 vs Kraken_07's account PR 1200.", kMuted},
        {"No public stats for Kraken_07 on this ship — account PR is shown instead.", kMuted},
        // The first rule needs the whole phrase.
        {"the enemy", kPoor},
        {"the enem", kMuted},
    };
    for (const auto& [sentence, colour] : sentences)
        EXPECT_EQ(narrative_dot_colour(sentence), colour) << sentence;
}

TEST(CriticalPlayers, SideRatingAndName) {
    StreamerMask mask;
    mask.enabled = true;
    mask.aliases["Kraken_07"] = "Enemy 3";
    const auto player = [](std::string name, std::string side, double pr) {
        // The qualified type is the input record with name, side and rating. The unqualified
        // CriticalPlayer further down is the row prepared for drawing, with its texts and colours.
        tidebell::CriticalPlayer p;
        p.name = std::move(name);
        p.side = std::move(side);
        p.pr = pr;
        return p;
    };
    // The side matches "ally" without regard to case, but the whole word must match: "allies" gets
    // the enemy colour, as does an empty side. The rating is rounded for display, so 2500.4 reads
    // "PR 2500", and NaN is shown as a muted 0 just like a real 0.
    const struct {
        tidebell::CriticalPlayer player;
        Colour side;
        const char* rating;
        Colour rating_colour;
        const char* name;
    } cases[] = {
        {player("Kraken_07", "ALLY", 1600), rgb(0x52bf9f), "PR 1600", rgb(0x047857), "Enemy 3"},
        {player("", "allies", 2500.4), kPoor, "PR 2500", rgb(0x9333ea), ""},
        {player("", "", std::nan("")), kPoor, "PR 0", kMuted, ""},
        {player("", "", 0.0), kPoor, "PR 0", kMuted, ""},
        {player("", "enemy", 700), kPoor, "PR 700", rgb(0xf87171), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player.side);
        const CriticalPlayer row = critical_player(c.player, mask);
        EXPECT_EQ(row.side_colour, c.side);
        EXPECT_EQ(row.rating_text, c.rating);
        EXPECT_EQ(row.rating_colour, c.rating_colour);
        EXPECT_EQ(row.name, c.name);
        // rfind with start position 0 is a prefix test: the reason begins with the separator even
        // when the player has no reason text.
        EXPECT_EQ(row.reason_text.rfind("· ", 0), 0u);
    }
}

// ---- Drawing ----

struct PaneFrame {
    HeadlessImGui gui{1400, 1200};
    PaintRecorder recorder;

    // One frame's window over the whole display, `body` inside it.
    static void in_window(const std::function<void()>& body) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        // Begin and End must stay paired around the body. No saved settings are used, so the
        // position and size set above do not compete with a stored layout.
        ImGui::Begin("pane", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
    }
    void draw(const std::function<void()>& body) {
        recorder.clear();
        gui.frames(1, [&] { in_window(body); });
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
            out.push_back(r.text);
        return out;
    }
    bool any_text_contains(const std::string& part) const {
        for (const std::string& t : texts())
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    // Counts by exact colour, which is how the tests tell the gauge's value arc from its track.
    int polylines_in(Colour colour) const {
        int n = 0;
        for (const PaintRecord& r : recorder.of_kind(PaintKind::Polyline))
            n += r.colour == colour ? 1 : 0;
        return n;
    }
};

TEST(AnalysisPane, StreamerModeKeepsOtherPlayersNamesOffTheScreen) {
    const BattleStatus status = demo_status();
    const std::vector<std::string> names = other_players(status);
    ASSERT_FALSE(names.empty());
    PaneFrame frame;

    frame.draw([&] {
        battle_analysis_pane(status.match_quality, status.battle_narrative, mask_of(status, false));
    });
    bool some_name_shown = false;
    for (const std::string& name : names)
        some_name_shown = some_name_shown || frame.any_text_contains(name);
    // Without this the second half would prove nothing: if the unmasked pane named nobody, the
    // masked one would pass trivially. The assertion stops the test in that case.
    ASSERT_TRUE(some_name_shown) << "the demo's narrative names critical players";
    EXPECT_TRUE(frame.recorder.find_text("Match Quality"));
    EXPECT_TRUE(frame.recorder.find_text("Battle Narrative"));
    EXPECT_TRUE(frame.recorder.find_text("Critical players"));

    frame.draw([&] {
        battle_analysis_pane(status.match_quality, status.battle_narrative, mask_of(status, true));
    });
    for (const std::string& name : names)
        EXPECT_FALSE(frame.any_text_contains(name)) << name;
    // Checks that aliases took the place of the names, so the masked pane cannot pass by leaving
    // the players out.
    EXPECT_TRUE(frame.any_text_contains("Ally ") || frame.any_text_contains("Enemy "));
}

TEST(AnalysisPane, MissingAnalysesGiveEmptyCards) {
    PaneFrame frame;
    // A missing quality is drawn like a score of 0, with its figure in the poor colour and the
    // word LOW, while the legend and the critical players are left out altogether.
    frame.draw([] { battle_analysis_pane(std::nullopt, std::nullopt, StreamerMask{}); });
    const PaintRecord* score = frame.recorder.find_text("0");
    ASSERT_TRUE(score);
    EXPECT_EQ(score->colour, kPoor);
    EXPECT_TRUE(frame.recorder.find_text("LOW"));
    EXPECT_FALSE(frame.any_text_contains("Overall is a weighted blend"));  // no legend
    EXPECT_FALSE(frame.recorder.find_text("Critical players"));
    EXPECT_EQ(frame.polylines_in(kPoor), 0);  // track only, no value arc
    EXPECT_EQ(frame.polylines_in(rgb(0x1e2a3a)), 1);
}

TEST(AnalysisPane, GaugeArcFollowsTheScore) {
    PaneFrame frame;
    // The three scores stand for no arc, a partial arc and a full one. At 0 no polyline carries
    // the band colour; above 0 exactly one does.
    for (std::int64_t score : {0, 72, 100}) {
        SCOPED_TRACE(score);
        frame.draw([&] {
            quality_gauge(score, quality_band_colour(score), 124.0f, StreamerMask{},
                          MatchQuality{});
        });
        const Colour colour = quality_band_colour(score);
        EXPECT_EQ(frame.polylines_in(colour), score > 0 ? 1 : 0);
        if (score == 100) {
            // The value arc ends where the track ends.
            const auto polylines = frame.recorder.of_kind(PaintKind::Polyline);
            // The track is drawn first and the value arc second, so index 0 is the track. Swapping
            // the drawing order would also put the track on top of the value.
            ASSERT_EQ(polylines.size(), 2u);
            EXPECT_NEAR(polylines[1].points.back().x, polylines[0].points.back().x, 0.01f);
            EXPECT_NEAR(polylines[1].points.back().y, polylines[0].points.back().y, 0.01f);
        }
        // The number of ticks does not depend on the score, so the same five are expected in all
        // three rounds.
        EXPECT_EQ(frame.recorder.of_kind(PaintKind::Line).size(), 5u);  // the ticks
        EXPECT_TRUE(frame.recorder.find_text(std::to_string(score)));
        EXPECT_TRUE(frame.recorder.find_text(quality_grade_word(score)));
    }
}

TEST(AnalysisPane, FactorCardsShareTheWidthInEqualColumns) {
    PaneFrame frame;
    // Draws the pane with the given number of factors and returns the widths of the cards it
    // painted. Only the fill colour and the corner radius identify a card, so a change to either
    // in the pane leaves this list empty.
    const auto card_widths = [&](int factor_count) {
        MatchQuality q = quality(60);
        for (int i = 0; i < factor_count; ++i)
            q.factors.push_back({"Class mix", "", 60, 0.2});
        frame.draw([&] { battle_analysis_pane(q, std::nullopt, StreamerMask{}); });
        std::vector<float> widths;
        for (const PaintRecord& r : frame.recorder.of_kind(PaintKind::FilledRect))
            if (r.colour == rgb(0x1e2a3a) && r.radius == 10.0f) widths.push_back(r.rect.width());
        return widths;
    };
    const std::vector<float> one = card_widths(1);
    const std::vector<float> six = card_widths(6);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(six.size(), 4u);
    const float gap = 9.0f;  // the theme's item spacing between columns
    // One card spans the full width, and four share it less three gaps. With a full width of 1027,
    // for example, each column would be (1027 − 27) / 4 = 250. Six factors still give four columns
    // because the cards stop at four.
    for (float w : six)
        EXPECT_NEAR(w, (one[0] - 3.0f * gap) / 4.0f, 0.5f);
}

TEST(NarrativePanel, DrawsOnlyWhatTheNarrativeHolds) {
    PaneFrame frame;
    // Bullet dots are recognised by their radius of 2.6, so other discs in the frame are not
    // counted.
    const auto dots = [&] {
        int n = 0;
        for (const PaintRecord& r : frame.recorder.of_kind(PaintKind::Disc))
            n += r.radius == 2.6f ? 1 : 0;
        return n;
    };

    // An empty narrative leaves the title as the sole text, and below an empty title leaves just
    // the bullets. Comparing the whole text list also catches an unexpected placeholder.
    frame.draw([] { narrative_panel("Battle Narrative", BattleNarrative{}, StreamerMask{}); });
    EXPECT_EQ(frame.texts(), std::vector<std::string>{"Battle Narrative"});

    BattleNarrative narrative;
    narrative.bullets = {"Your team has a slight edge on paper.", "The enemy has a carrier."};
    frame.draw([&] { narrative_panel("", narrative, StreamerMask{}); });
    EXPECT_EQ(frame.texts(), (std::vector<std::string>{"Your team has a slight edge on paper.",
                                                       "The enemy has a carrier."}));
    EXPECT_EQ(dots(), 2);
}

TEST(MatchQualityBadge, ClickReturnsTrueAndShowsTheScore) {
    PaneFrame frame;
    const MatchQualityBadge badge{72, kGood, ""};
    bool clicked = false;
    // The badge call has to stand on the left of ||. With clicked first, short-circuiting would
    // skip drawing the badge after the click, and without the || a later frame would reset the
    // result to false.
    const auto body = [&] { clicked = match_quality_badge(badge) || clicked; };
    frame.draw(body);
    const PaintRecord* score = frame.recorder.find_text("72");
    ASSERT_TRUE(score);
    EXPECT_EQ(score->family, FontFamily::Semibold);
    EXPECT_EQ(score->colour, kGood);
    const auto rect = frame.recorder.widget_rect("match_quality_badge");
    ASSERT_TRUE(rect);
    // The position comes from the frame drawn before, so the badge must be drawn once before it
    // can be clicked.
    frame.gui.click(rect->centre().x, rect->centre().y, [&] { PaneFrame::in_window(body); });
    EXPECT_TRUE(clicked);
}

}  // namespace
}  // namespace tidebell::ui
