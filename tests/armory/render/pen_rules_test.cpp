#include "armory/render/pen_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "armory/render/ship3d_geometry.hpp"

namespace tidebell {
namespace {

ShellSpec ap(double calibre, double penetration = 700.0) {
    return ShellSpec{calibre, penetration, 6.0, ShellKind::AP, false};
}
ShellSpec sap(double calibre, double penetration = 700.0) {
    return ShellSpec{calibre, penetration, 6.0, ShellKind::SAP, false};
}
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

// The angle the render gives classify_impact for a plate facing the shell by `cosine`.
float render_angle(float cosine) {
    return std::acos(cosine) * ship3d_geometry::kDegrees;
}

// The cosines where some outcome of `shell` on a plate of `thickness` changes, a few floats
// either side, with an even sweep of (0, 1] and the ends.
std::vector<float> cosines_to_try(const ShellSpec& shell, float thickness) {
    std::vector<float> out;
    for (int k = 0; k <= 4096; ++k)
        out.push_back(static_cast<float>(k) / 4096.0f);
    auto around = [&out](double degrees) {
        float c = static_cast<float>(std::cos(degrees * std::numbers::pi / 180.0));
        for (int step = 0; step < 4; ++step)
            c = std::nextafter(c, 0.0f);
        for (int step = 0; step < 9; ++step, c = std::nextafter(c, 1.0f))
            out.push_back(c);
    };
    const double normalization = normalization_angle(shell.calibre);
    for (const double limit : {45.0, 60.0, 65.0, 75.0, normalization})
        around(limit);
    // Where the effective thickness meets the penetration.
    if (thickness > 0 && thickness < shell.penetration)
        around(normalization + std::acos(thickness / shell.penetration) * 180.0 / std::numbers::pi);
    for (const float edge : {-0.5f, -0.0f, std::numeric_limits<float>::denorm_min(), 1e-30f,
                             std::nextafter(1.0f, 2.0f), std::numeric_limits<float>::quiet_NaN()})
        out.push_back(edge);
    return out;
}

TEST(PenRules, ClassifyByCosineAgreesWithTheAngleAndAnswersForMostPlates) {
    const ShellSpec shells[] = {ap(406, 600), ap(460, 700), ap(152, 250), ap(130, 90),
                                sap(220, 55), he(150),      he(150, true)};
    const float thicknesses[] = {0.0f,   6.0f,   13.0f,  25.0f,
                                 28.39f, 28.4f,  32.0f,  50.0f,
                                 76.0f,  100.0f, 152.0f, 254.0f,
                                 410.0f, 650.0f, -3.0f,  std::numeric_limits<float>::quiet_NaN()};
    std::size_t plates = 0;
    std::size_t answered = 0;
    for (const ShellSpec& shell : shells) {
        const ImpactLimits limits = impact_limits(shell);
        for (const float thickness : thicknesses) {
            for (const float cosine : cosines_to_try(shell, thickness)) {
                const auto quick = classify_impact_by_cosine(limits, thickness, cosine);
                const bool facing = cosine > 0.0f && cosine <= 1.0f;
                // A thickness without a number is left to the angle's test but for ricochets.
                if (facing && !std::isnan(thickness)) {
                    ++plates;
                    if (quick) ++answered;
                }
                if (!quick) continue;
                // Outside (0, 1] only an outcome the angle has no part in may come back.
                const float angle = facing ? render_angle(cosine) : 0.0f;
                EXPECT_EQ(*quick, classify_impact(shell, thickness, angle))
                    << shell.calibre << " mm, kind " << static_cast<int>(shell.kind) << ", "
                    << thickness << " mm, cosine " << cosine;
            }
        }
    }
    EXPECT_GT(static_cast<double>(answered), 0.98 * static_cast<double>(plates));
}

TEST(PenRules, NormalizationAngleStepsAtItsCalibres) {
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
    EXPECT_EQ(he_penetration(odd), 50);
}

TEST(PenRules, SummaryWritesEachNumberWithItsDecimals) {
    EXPECT_EQ(penetration_summary(ap(460)), "460 mm AP overmatches ≤ 32.2 mm, normalizes 6.0°.");
    EXPECT_EQ(penetration_summary(ap(152.4)), "152 mm AP overmatches ≤ 10.7 mm, normalizes 8.5°.");
    EXPECT_EQ(penetration_summary(he(152, true)),
              "152 mm HE penetrates ≤ 31 mm flat, at any angle.");
    EXPECT_EQ(penetration_summary(sap(100)),
              "100 mm SAP — no overmatch, but IMPROVED ricochet angles (65–75°) bite far steeper "
              "plates than AP. Normalizes 10.0°.");
}

TEST(PenRules, ResultColourOfNoneIsNeutral) {
    EXPECT_EQ(result_color(std::nullopt), rgb(0xb4c0cc));
    EXPECT_EQ(result_color(PenResult::NoPenetration), rgb(0xe06b63));
}

}  // namespace
}  // namespace tidebell
