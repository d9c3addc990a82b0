/*
 * Turns a battle's match-quality and narrative analyses into the header badge and the two cards of
 * the analysis pane. The decision functions settle scores, colours, words and display texts
 * without touching the toolkit; the drawing functions lay the results out with ImGui and carry
 * nothing from one frame to the next. The pane sends the match quality through the gauge, the
 * factor cards and the legend, and the narrative through its headline, bullets and critical
 * players. The badge takes its own path: match_quality_badge_info decides whether there is one,
 * and match_quality_badge draws it and reports the click.
 */
#include "ui/battle/battle_analysis.hpp"

#define IMGUI_DEFINE_MATH_OPERATORS
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "ui/format.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

using namespace palette;

constexpr Colour kQualityBarTrack = rgb(0x28374a);
constexpr Colour kGaugeTick = premultiplied(0x23, 0x2e, 0x3a, 0x99);

constexpr std::string_view kBadgeInvitation = "Match quality — click for the breakdown";
// The percentages here are fixed text, while the chips on the cards print the weights that come
// with the analysis. When the weights change there, this text has to change with them.
constexpr std::string_view kLegend =
    "Overall is a weighted blend of these four factors (team balance 35%, skill spread 25%, "
    "divisions 20%, class mix 20%). 100 = the teams look evenly matched; lower = one side is "
    "favoured. Team balance also penalises the side carrying more weak players — not just its "
    "average PR.";

// quality_factors stops at this number, so the cards of the pane never share the width among more
// than four columns.
constexpr std::size_t kMaxFactors = 4;

// The analyses' numbers the status left null (not finite) count 0.
double number_or_zero(double value) {
    // NaN and both infinities are caught here, so the cards and rating texts cannot print "nan" or
    // "inf".
    return std::isfinite(value) ? value : 0.0;
}

// Rounds to the nearest whole number instead of cutting off, which the weights rely on: 0.29 *
// 100.0 falls just below 29 in binary and still prints "29".
std::string no_decimals(double x) {
    return fmt::format("{:.0f}", x);
}

void caption_with_rule(std::string_view title) {
    label(caption_text(title));
    accent_rule();
}

// ---- Gauge ----

std::vector<ImVec2> arc_points(ImVec2 centre, float radius, float from_deg, float sweep_deg) {
    // The count is the same for any sweep: the full 270° track gets steps of about 4.8°, a shorter
    // value arc finer ones. The loop includes both ends, hence one point more than segments.
    constexpr int kSegments = 56;
    std::vector<ImVec2> points;
    points.reserve(kSegments + 1);
    for (int i = 0; i <= kSegments; ++i) {
        const float deg = from_deg + sweep_deg * static_cast<float>(i) / kSegments;
        const float rad = deg * std::numbers::pi_v<float> / 180.0f;
        // Screen y grows downwards, so rising angles run clockwise: 0° points right, 90° down,
        // 270° up.
        points.emplace_back(centre.x + radius * std::cos(rad), centre.y + radius * std::sin(rad));
    }
    return points;
}

// Every length is a fraction of the square's side, so the gauge scales as a whole. The ticks reach
// furthest, to 0.42 + 1.5 × 0.05 = 0.495 of the side from the centre, just inside the square.
void paint_gauge(const Rect& square, std::int64_t score, Colour colour) {
    const Painter painter = Painter::window();
    const float s = square.width();
    const ImVec2 c = square.centre();
    const float r = 0.42f * s;
    const float w = 0.05f * s;
    // From 135° (lower left) clockwise over the top to 405°, which is 45° (lower right); the open
    // quarter lies at the bottom.
    constexpr float kStart = 135.0f;
    constexpr float kSweep = 270.0f;
    painter.polyline(arc_points(c, r, kStart, kSweep), rgb(0x1e2a3a), w);
    // Five ticks 67.5° apart mark 0, 25, 50, 75 and 100, as 4 × 67.5° is the whole sweep.
    for (int k = 0; k < 5; ++k) {
        const float rad =
            (kStart + 67.5f * static_cast<float>(k)) * std::numbers::pi_v<float> / 180.0f;
        const ImVec2 dir(std::cos(rad), std::sin(rad));
        // The track's stroke ends at r + 0.5 w, so a tick starting at r + 0.6 w stays clear of it.
        painter.line(c + dir * (r + 0.6f * w), c + dir * (r + 1.5f * w), kGaugeTick, 1.0f);
    }
    // Drawn after the track to lie on top of it. A score of 50 sweeps 135° and ends straight up;
    // at 0 all points would coincide, so nothing is drawn.
    if (const float f = gauge_value_fraction(score); f > 0.0f)
        painter.polyline(arc_points(c, r, kStart, f * kSweep), colour, w);
    // The number is the score as given; only the arc is limited to 0 … 100. It sits one stroke
    // width above the centre to leave room for the word below.
    painter.text(ImVec2(c.x, c.y - w), std::to_string(score),
                 TextStyle{FontFamily::Semibold, 0.3f * s, colour}, ImVec2(0.5f, 0.5f));
    painter.text(ImVec2(c.x, c.y + 0.24f * s), "QUALITY",
                 TextStyle{FontFamily::Semibold, 0.085f * s, kMutedText}, ImVec2(0.5f, 0.5f));
}

// The summary and the grade word, centred vertically against the gauge.
void summary_column(std::int64_t score, Colour colour, float size, const StreamerMask& mask,
                    const MatchQuality& match_quality) {
    const std::string summary = streamer_mask_text(mask, match_quality.summary);
    const TextStyle summary_style{FontFamily::Semibold, 16.0f, kBrightText};
    const TextStyle grade_style{FontFamily::Semibold, 11.0f, colour};
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const float grade_height = text_size(quality_grade_word(score), grade_style).y;
    // The height is added up before anything is drawn, with the same styles, wrap width and
    // 6-point gap as below. A change to one side must be made on the other, or the column is no
    // longer centred.
    float content = grade_height;
    if (!summary.empty()) content += text_size(summary, summary_style, width).y + 6.0f;
    // ImGui's own item spacing is not part of the sum above; left on, it would make the block
    // taller than measured and push it below the centre.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    ImGui::BeginGroup();
    // With a gauge of 124 and content of 50 points the space above is 37. Content taller than the
    // gauge gets none and starts level with its top.
    ImGui::Dummy(ImVec2(0.0f, round_to_32nds(std::max(0.0f, (size - content) * 0.5f))));
    if (!summary.empty()) {
        wrapped_label(summary, summary_style, width);
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
    }
    label(quality_grade_word(score), grade_style);
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

// ---- Factor cards ----

void factor_score_row(double score, Colour colour, double weight) {
    const TextStyle score_style{FontFamily::Semibold, 21.0f, colour};
    const std::string score_text = no_decimals(score);
    const std::string weight_text = factor_weight_text(weight);
    const ImVec2 score_box = text_size(score_text, score_style);
    const ImVec2 chip_box = tinted_chip_size(weight_text);
    const float height = std::max(score_box.y, chip_box.y);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (height - score_box.y) * 0.5f));
    label(score_text, score_style);
    // The chip is right-aligned but keeps 6 points from the score. With a chip of 60 and a score
    // of 30 points, a width of 100 puts it at 40; a width of 80 puts it at 36, where it runs past
    // the right edge instead of over the score.
    ImGui::SetCursorScreenPos(ImVec2(start.x + std::max(width - chip_box.x, score_box.x + 6.0f),
                                     start.y + (height - chip_box.y) * 0.5f));
    tinted_chip(weight_text, kMutedText);
    // The two parts were placed freely, so the cursor goes back to the start and one item claims
    // the whole row; what follows then begins below the taller part.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, height));
}

void factor_card_body(const QualityFactor& factor) {
    constexpr float kMinHeight = 92.0f;
    const float top = ImGui::GetCursorScreenPos().y;
    factor_score_row(factor.score, factor.colour, factor.weight);
    label(unicode_upper(factor.name), TextStyle{FontFamily::Proportional, 10.0f, kMutedText});
    vertical_space(8.0f);
    const float width = ImGui::GetContentRegionAvail().x;
    const Rect bar = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(width, 4.0f));
    ImGui::Dummy(bar.size());
    const Painter painter = Painter::window();
    painter.rect_filled(bar, kQualityBarTrack, 2.0f);
    if (const float f = factor_bar_fraction(factor.score); f > 0.0f)
        painter.rect_filled(Rect::from_size(bar.min, ImVec2(width * f, 4.0f)), factor.colour, 2.0f);
    vertical_space(8.0f);
    wrapped_label(factor.detail, TextStyle{FontFamily::Proportional, 10.5f, kBodyText}, width);
    const float used = ImGui::GetCursorScreenPos().y - top;
    // Cards with short details are filled up to the same height. This is only a minimum: a longer
    // detail makes its own card taller, not its neighbours.
    if (used < kMinHeight) ImGui::Dummy(ImVec2(0.0f, kMinHeight - used));
}

FrameStyle factor_frame_style() {
    FrameStyle style = control_frame_style(10.0f, Margins{15.0f, 13.0f, 11.0f, 11.0f});
    return style;
}

// The factor cards in equal columns side by side.
void match_quality_factors(const std::vector<QualityFactor>& factors) {
    const std::size_t n = factors.size();
    // Besides drawing nothing, this keeps the column width below from dividing by zero and the
    // unsigned n - 1 from wrapping round.
    if (n == 0) return;
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float total = ImGui::GetContentRegionAvail().x;
    // The gaps come off first: 416 points with four cards and gaps of 8 leave (416 - 24) / 4 = 98
    // for each.
    const float column = (total - gap * static_cast<float>(n - 1)) / static_cast<float>(n);
    float bottom = start.y;
    for (std::size_t i = 0; i < n; ++i) {
        ImGui::PushID(static_cast<int>(i));
        ImGui::SetCursorScreenPos(
            ImVec2(start.x + static_cast<float>(i) * (column + gap), start.y));
        // Inside a group new lines start at the group's left edge; without it the later lines of a
        // card would fall back to the window's.
        ImGui::BeginGroup();
        within_width(column, [&] {
            const Rect outer =
                framed_full_width(factor_frame_style(), [&] { factor_card_body(factors[i]); });
            paint_card_top_line(Painter::window(), outer);
            bottom = std::max(bottom, outer.bottom());
        });
        ImGui::EndGroup();
        ImGui::PopID();
    }
    // After the last card the cursor stands in the last column. Going back and claiming an area as
    // high as the tallest card makes the legend start at the left, below all of them.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(total, bottom - start.y));
}

void match_quality_card(std::string_view title, const MatchQuality& match_quality,
                        const StreamerMask& mask) {
    if (!title.empty()) {
        caption_with_rule(title);
        vertical_space(8.0f);
    }
    const std::int64_t score = match_quality.overall_score;
    const Colour colour = quality_band_colour(score);
    quality_gauge(score, colour, 124.0f, mask, match_quality);
    const std::vector<QualityFactor> factors = quality_factors(match_quality, mask);
    // The legend explains the factors, so without any it is left out too and the card ends with
    // the gauge.
    if (factors.empty()) return;
    vertical_space(16.0f);
    match_quality_factors(factors);
    vertical_space(12.0f);
    within_width(std::min(ImGui::GetContentRegionAvail().x, 520.0f), quality_legend);
}

// ---- Narrative ----

void narrative_bullet(std::string_view text) {
    const TextStyle style{FontFamily::Proportional, 12.5f, kBodyText};
    // An empty text still measures one line high, which gives the height of the first line however
    // far the sentence wraps. At 18 points the dot's space starts 6 points down.
    const float line = text_size("", style).y;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // The dot's 6 × 6 space sits in the middle of the text's first line.
    const Rect dot_space =
        Rect::from_size(ImVec2(start.x, start.y + (line - 6.0f) * 0.5f), ImVec2(6.0f, 6.0f));
    interact(dot_space, "narrative_dot", false);
    Painter::window().disc(ImVec2(dot_space.left() + 1.0f, dot_space.centre().y), 2.6f,
                           narrative_dot_colour(text));
    // The text starts 14 points in: the dot's 6 and a gap of 8.
    ImGui::SetCursorScreenPos(ImVec2(start.x + 6.0f + 8.0f, start.y));
    wrapped_label(text, style, 0.0f);
}

void critical_player_row(const tidebell::CriticalPlayer& player, const StreamerMask& mask) {
    // In this namespace the plain name CriticalPlayer means the display row from the header; the
    // analysis's own record needs the tidebell:: prefix. QualityFactor is split the same way.
    const CriticalPlayer row = critical_player(player, mask);
    const TextStyle name_style{FontFamily::Semibold, 12.0f, kBrightText};
    const TextStyle rating_style{FontFamily::Semibold, 11.0f, row.rating_colour};
    const TextStyle reason_style{FontFamily::Proportional, 11.0f, kMutedText};
    const ImVec2 chip = tinted_chip_size(row.ship_class);
    const ImVec2 name = text_size(row.name, name_style);
    const ImVec2 rating = text_size(row.rating_text, rating_style);
    const ImVec2 reason = text_size(row.reason_text, reason_style);
    Row line(ImGui::GetStyle().ItemSpacing.x, std::max({chip.y, name.y, rating.y, reason.y}));
    // A player whose class is not known carries no class chip.
    if (!row.ship_class.empty()) {
        line.place(chip);
        tinted_chip(row.ship_class, row.side_colour);
    }
    line.place(name);
    label(row.name, name_style);
    line.place(rating);
    label(row.rating_text, rating_style);
    line.place(reason);
    label(row.reason_text, reason_style);
    line.finish();
}

}  // namespace

// ---- Decisions ----

Colour quality_band_colour(std::int64_t score) {
    if (score >= 70) return palette::kPositive;
    if (score < 45) return palette::kNegative;
    return kAmber;
}

std::optional<MatchQualityBadge> match_quality_badge_info(
    const std::optional<MatchQuality>& quality) {
    if (!quality || !quality->applicable) return std::nullopt;
    // The tier is compared exactly, upper and lower case included; any other value means no badge.
    if (quality->tier != "partial" && quality->tier != "full") return std::nullopt;
    const std::int64_t score = quality->overall_score;
    // A score of 0 or less gives no badge, although the pane's gauge still draws such a score.
    if (score <= 0) return std::nullopt;
    return MatchQualityBadge{score, quality_band_colour(score), quality->summary};
}

std::string match_quality_badge_tooltip(const MatchQualityBadge& badge) {
    return badge.summary.empty() ? std::string(kBadgeInvitation) : badge.summary;
}

// The words change at other scores than the band colours: 47 reads "LOW" in amber and 44 "LOW" in
// the negative colour, while 75 and 85 share the positive colour under different words.
std::string_view quality_grade_word(std::int64_t score) {
    if (score >= 80) return "HIGHLY BALANCED";
    if (score >= 70) return "GOOD";
    if (score >= 50) return "MODERATE";
    return "LOW";
}

float gauge_value_fraction(std::int64_t score) {
    const float f = std::clamp(static_cast<float>(score) / 100.0f, 0.0f, 1.0f);
    // Whole scores step by 0.01, so a score of 1 already draws an arc and only 0 and below give
    // none.
    return f > 0.001f ? f : 0.0f;
}

// Unlike the band of the overall score, a weak factor turns amber, not the negative colour, and
// the middle range stays neutral.
Colour factor_colour(double score) {
    if (score >= 70.0) return palette::kPositive;
    if (score < 45.0) return kAmber;
    return kBrightText;
}

std::vector<QualityFactor> quality_factors(const MatchQuality& match_quality,
                                           const StreamerMask& mask) {
    std::vector<QualityFactor> factors;
    for (const tidebell::QualityFactor& element : match_quality.factors) {
        if (factors.size() == kMaxFactors) break;
        QualityFactor factor;
        // Cleaned before the colour is chosen: NaN fails both comparisons in factor_colour and
        // would come out as bright text, while 0 gives amber.
        factor.score = number_or_zero(element.score);
        factor.weight = number_or_zero(element.weight);
        factor.name = element.name;
        factor.detail = streamer_mask_text(mask, element.detail);
        factor.colour = factor_colour(factor.score);
        factors.push_back(std::move(factor));
    }
    return factors;
}

float factor_bar_fraction(double score) {
    const double f = std::clamp(score / 100.0, 0.0, 1.0);
    // The limit itself is excluded: a score of 1 leaves the bar empty, 1.5 fills 0.015 of it.
    return f > 0.01 ? static_cast<float>(f) : 0.0f;
}

std::string factor_weight_text(double weight) {
    return no_decimals(weight * 100.0) + "% weight";
}

// Matches fixed phrases in the sentence, ignoring ASCII case, so rewording the narrative can
// change the dots' colours. The first match wins, and the enemy phrases come first: a sentence
// that begins with "your" but contains "vs your" counts as Enemy. "Your team has the edge" passes
// those tests and is Favourable; a sentence without any of the phrases is Neutral.
NarrativeTone narrative_tone(std::string_view sentence) {
    const std::string s = ascii_lower(sentence);
    // A view into s, which has to stay alive and unchanged while the tests below run.
    const std::string_view v = s;
    const auto has = [&](std::string_view part) { return v.find(part) != std::string_view::npos; };
    if (v.size() >= 9 && v.starts_with("the enemy")) return NarrativeTone::Enemy;
    if (has("enemy cv player looks stronger")) return NarrativeTone::Enemy;
    if (has("vs your")) return NarrativeTone::Enemy;
    if (v.starts_with("your") &&
        (has("edge") || has("stronger") || has("higher") || has("carrier")))
        return NarrativeTone::Favourable;
    if (has("yours has the higher")) return NarrativeTone::Favourable;
    return NarrativeTone::Neutral;
}

Colour narrative_dot_colour(std::string_view sentence) {
    switch (narrative_tone(sentence)) {
        case NarrativeTone::Favourable:
            return palette::kPositive;
        case NarrativeTone::Enemy:
            return palette::kNegative;
        case NarrativeTone::Neutral:
            break;
    }
    return kMutedText;
}

CriticalPlayer critical_player(const tidebell::CriticalPlayer& player, const StreamerMask& mask) {
    CriticalPlayer row;
    const std::string& side = player.side;
    // Only "ally", in any case, gives the ally colour; every other value, an empty one included,
    // counts as enemy.
    row.side_colour = side.size() == 4 && ascii_lower(side) == "ally" ? kAlly : kEnemy;
    row.ship_class = player.ship_class;
    row.name = streamer_alias(mask, player.name);
    const double pr = number_or_zero(player.pr);
    row.rating_text = "PR " + no_decimals(pr);
    // A rating of 0, which also stands for one that was not finite, still prints as "PR 0" but is
    // muted instead of taking a colour from the scale.
    row.rating_colour = pr > 0.0 ? pr_scale_colour(pr) : kMutedText;
    row.reason_text = "· " + player.reason;
    return row;
}

// ---- Drawing ----

void quality_score_label(std::int64_t score, Colour colour) {
    const std::string text = std::to_string(score);
    const TextStyle score_style{FontFamily::Semibold, 13.5f, colour};
    const TextStyle word_style{FontFamily::Proportional, 9.5f, kMutedText};
    const ImVec2 score_box = text_size(text, score_style);
    const ImVec2 word_box = text_size("QUALITY", word_style);
    Row row(6.0f, std::max(score_box.y, word_box.y));
    row.place(score_box);
    label(text, score_style);
    row.place(word_box);
    label("QUALITY", word_style);
    row.finish();
}

bool match_quality_badge(const MatchQualityBadge& badge) {
    // Filled in by the backdrop callback, which receives the badge's outer rectangle, and read
    // once with_backdrop has returned. The whole frame, margins included, thus reacts to hover and
    // click.
    Response response;
    FrameStyle style;
    style.fill = badge.colour * 0.14f;
    style.stroke = badge.colour * 0.55f;
    style.stroke_width = 1.0f;
    style.radius = 7.0f;
    const Margins margins{9.0f, 9.0f, 4.0f, 4.0f};
    with_backdrop(
        margins, false, [&] { quality_score_label(badge.score, badge.colour); },
        [&](const Painter& painter, const Rect& outer) {
            response = interact(outer, "match_quality_badge");
            paint_frame_background(painter, outer, style);
        });
    hover_text(response, match_quality_badge_tooltip(badge));
    return response.clicked;
}

void quality_gauge(std::int64_t score, Colour colour, float size, const StreamerMask& mask,
                   const MatchQuality& match_quality) {
    const Rect square = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(size, size));
    // Claims the square in the layout first. The gauge is then only painted into it, so SameLine
    // still continues from the square and sets the summary 18 points to its right.
    ImGui::Dummy(square.size());
    paint_gauge(square, score, colour);
    ImGui::SameLine(0.0f, 18.0f);
    summary_column(score, colour, size, mask, match_quality);
}

void quality_legend() {
    wrapped_label(kLegend, TextStyle{FontFamily::Proportional, 11.0f, kMutedText}, 0.0f);
}

void narrative_panel(std::string_view title, const BattleNarrative& narrative,
                     const StreamerMask& mask) {
    if (!title.empty()) {
        caption_with_rule(title);
        vertical_space(8.0f);
    }
    if (!narrative.headline.empty()) {
        wrapped_label(streamer_mask_text(mask, narrative.headline),
                      TextStyle{FontFamily::Semibold, 15.0f, kBrightText}, 0.0f);
        vertical_space(8.0f);
    }
    int bullet_index = 0;
    for (const std::string& bullet : narrative.bullets) {
        // Each dot registers under the same name, "narrative_dot"; the index keeps their ImGui IDs
        // apart.
        ImGui::PushID(bullet_index++);
        // Masked before the bullet is drawn, so the dot's tone is read from the same text the user
        // sees.
        narrative_bullet(streamer_mask_text(mask, bullet));
        ImGui::PopID();
        vertical_space(4.0f);
    }
    // Without critical players their caption is left out as well.
    if (narrative.critical_players.empty()) return;
    vertical_space(8.0f);
    caption_with_rule("Critical players");
    vertical_space(6.0f);
    int index = 0;
    for (const tidebell::CriticalPlayer& player : narrative.critical_players) {
        ImGui::PushID(index++);
        critical_player_row(player, mask);
        ImGui::PopID();
        vertical_space(3.0f);
    }
}

void battle_analysis_pane(const std::optional<MatchQuality>& match_quality,
                          const std::optional<BattleNarrative>& narrative,
                          const StreamerMask& mask) {
    // Shared empty analyses for a battle that has none yet. As they are const objects like the
    // optional's content, the choice below is a reference and copies no analysis on each frame.
    static const MatchQuality kNoQuality{};
    static const BattleNarrative kNoNarrative{};
    ImGui::PushID("battle_analysis_pane");
    const Rect quality = framed_full_width(card_frame_style(), [&] {
        match_quality_card("Match Quality", match_quality ? *match_quality : kNoQuality, mask);
    });
    // The line needs the card's outer rectangle, which is known only once the content has been
    // laid out, so it is painted afterwards.
    paint_card_top_line(Painter::window(), quality);
    vertical_space(20.0f);
    const Rect narrative_card = framed_full_width(card_frame_style(), [&] {
        narrative_panel("Battle Narrative", narrative ? *narrative : kNoNarrative, mask);
    });
    paint_card_top_line(Painter::window(), narrative_card);
    ImGui::PopID();
}

}  // namespace tidebell::ui
