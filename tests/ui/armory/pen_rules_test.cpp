/*
 * Pins the penetration rules at their limits, with no ImGui involved: the impact result, the
 * normalisation steps, HE penetration, the summary texts and the result colours. Three small
 * builders make the shells, and the table tests place their values on or just beside each
 * threshold, so a changed comparison shows up as a failed case.
 */
#include "ui/armory/pen_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tidebell::ui {
namespace {

// AP and SAP get 700 mm unless a case says otherwise, enough to defeat the plates in the cases
// that rely on it. The 6.0 is the HE divisor, which these two kinds carry without using.
ShellSpec ap(double calibre, double penetration = 700.0) {
    return ShellSpec{calibre, penetration, 6.0, ShellKind::AP, false};
}
ShellSpec sap(double calibre, double penetration = 700.0) {
    return ShellSpec{calibre, penetration, 6.0, ShellKind::SAP, false};
}
// The penetration is 0 because HE is judged by calibre and divisor; a rule that read this field
// would fail the HE cases.
ShellSpec he(double calibre, bool ifhe = false) {
    return ShellSpec{calibre, 0.0, 6.0, ShellKind::HE, ifhe};
}

struct ImpactCase {
    const char* what;
    ShellSpec shell;
    float thickness;
    float angle;
    PenResult expected;
};

TEST(PenRules, ClassifyImpactFollowsTheRulesAtTheirEdges) {
    // Overmatch is decided before the angle: a plate of 28.39 mm at 80° is still overmatched by
    // 406 mm. The 300 mm cases use plates of 100 mm and more, well over 300 / 14.3 = 20.98, so
    // they reach the angle and thickness rules. At 50° a 200 mm plate counts as 200 / cos(50 − 6)
    // = 278 mm, more than the 100 mm available.
    const ImpactCase cases[] = {
        // 406 / 14.3 = 28.39…: overmatch at any angle, up to and including that thickness.
        {"overmatch head-on", ap(406), 28.39f, 0, PenResult::Overmatch},
        {"overmatch beats ricochet", ap(406), 28.39f, 80, PenResult::Overmatch},
        {"just over the overmatch limit", ap(406), 28.4f, 0, PenResult::Penetrates},
        {"460 overmatches 32.16 at 70", ap(460), 32.16f, 70, PenResult::Overmatch},
        // A plate of no thickness is never overmatched.
        {"zero plate below 45", ap(406), 0, 44.9f, PenResult::Penetrates},
        {"zero plate at 45", ap(406), 0, 45, PenResult::RicochetRisk},
        {"zero plate at 60", ap(406), 0, 60, PenResult::Ricochet},
        // SAP: no overmatch, later ricochets.
        {"SAP on 6 mm", sap(460), 6, 0, PenResult::Penetrates},
        {"SAP below 65", sap(460), 6, 64.9f, PenResult::Penetrates},
        {"SAP at 65", sap(460), 6, 65, PenResult::RicochetRisk},
        {"SAP at 75", sap(460), 6, 75, PenResult::Ricochet},
        // HE: floor(150 / 6) = 25 mm, angle ignored.
        {"HE 25 mm head-on", he(150), 25, 0, PenResult::Penetrates},
        {"HE 25 mm at 90", he(150), 25, 90, PenResult::Penetrates},
        {"HE 25.5 mm", he(150), 25.5f, 0, PenResult::NoPenetration},
        {"HE with IFHE", he(150, true), 31, 0, PenResult::Penetrates},
        {"HE with IFHE, 32 mm", he(150, true), 32, 0, PenResult::NoPenetration},
        // AP on a plate it defeats: exactly 45 risks, exactly 60 always bounces.
        {"AP at 45", ap(300, 500), 100, 45, PenResult::RicochetRisk},
        {"AP at 60", ap(300, 500), 100, 60, PenResult::Ricochet},
        // One it cannot defeat at 50° is no penetration, not a ricochet risk.
        {"AP too thick at 50", ap(300, 100), 200, 50, PenResult::NoPenetration},
        // Normalisation 6° swallows an angle of 4°: the effective thickness is the thickness.
        {"normalised to head-on, equal", ap(300, 100), 100, 4, PenResult::Penetrates},
        {"normalised to head-on, short", ap(300, 99.9), 100, 4, PenResult::NoPenetration},
        // 100 / cos(30 − 6) = 109.5 mm effective.
        {"angled, enough", ap(300, 110), 100, 30, PenResult::Penetrates},
        {"angled, not enough", ap(300, 109), 100, 30, PenResult::NoPenetration},
    };
    for (const ImpactCase& c : cases)
        EXPECT_EQ(classify_impact(c.shell, c.thickness, c.angle), c.expected) << c.what;
}

TEST(PenRules, NormalizationAngleStepsAtItsCalibres) {
    // The pairs straddle the steps at 283, 203 and 140. A step's own calibre already gets the
    // smaller angle: 203 gives 7, 202.9 gives 8.5.
    const std::pair<double, double> cases[] = {{283, 6},     {282.9, 7}, {203, 7},
                                               {202.9, 8.5}, {140, 8.5}, {139.9, 10}};
    for (const auto& [calibre, degrees] : cases)
        EXPECT_EQ(normalization_angle(calibre), degrees) << calibre;
}

TEST(PenRules, HePenetrationFloorsBeforeAndAfterIfhe) {
    EXPECT_EQ(he_penetration(he(152)), 25);
    EXPECT_EQ(he_penetration(he(152, true)), 31);  // floor(1.25 × 25), not floor(1.25 × 25.33)
    ShellSpec odd = he(203);
    odd.he_divisor = 4.0;
    // 203 / 4 = 50.75, cut down to 50, so the divisor is taken from the shell and not fixed at 6.
    EXPECT_EQ(he_penetration(odd), 50);
}

TEST(PenRules, SummaryWritesEachNumberWithItsDecimals) {
    EXPECT_EQ(penetration_summary(ap(460)), "460 mm AP overmatches ≤ 32.2 mm, normalizes 6.0°.");
    // The calibre is printed without decimals but used in full: 152.4 / 14.3 = 10.66, shown as
    // 10.7. It lies between 140 and 203, hence 8.5°.
    EXPECT_EQ(penetration_summary(ap(152.4)), "152 mm AP overmatches ≤ 10.7 mm, normalizes 8.5°.");
    EXPECT_EQ(penetration_summary(he(152, true)),
              "152 mm HE penetrates ≤ 31 mm flat, at any angle.");
    EXPECT_EQ(penetration_summary(sap(100)),
              "100 mm SAP — no overmatch, but IMPROVED ricochet angles (65–75°) bite far steeper "
              "plates than AP. Normalizes 10.0°.");
}

TEST(PenRules, ResultColourOfNoneIsNeutral) {
    // No result at all has a colour of its own, distinct from that of a plate that was not
    // penetrated.
    EXPECT_EQ(result_color(std::nullopt), rgb(0xb4c0cc));
    EXPECT_EQ(result_color(PenResult::NoPenetration), rgb(0xe06b63));
}

}  // namespace
}  // namespace tidebell::ui
