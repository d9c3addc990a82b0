// Draws the Clan tab's built-in demo emblem: a 195 × 195 RGBA PNG of a navy shield with a gold
// rim, a bell and two waves, on a transparent background. Every pixel is the average of 4 × 4
// samples, so the edges are smooth. The program carries the result (assets/emblems/).
// With --fixture it draws the emblem the Clan tab's tests and pictures download instead: the
// same shield in teal and silver, 160 × 120 pixels, so that scaling it into the header keeps
// its aspect.
//   make_demo_emblem assets/emblems/demo_emblem.png
//   make_demo_emblem --fixture tests/fixtures/ui/clan_emblem.png
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string_view>
#include <vector>

#include "core/image_io.hpp"

namespace {

constexpr int kSamples = 4;  // per axis

// The picture's size and colours.
struct Look {
    int width = 195;
    int height = 195;
    std::uint32_t rim = 0xd6b05c;
    std::uint32_t field_top = 0x1d3d60;
    std::uint32_t field_bottom = 0x0d1e33;
    std::uint32_t waves = 0x4fc7c7;
    std::uint32_t bell = 0xe9c46a;
    std::uint32_t backdrop = 0;  // the picture's ground outside the shield; 0: transparent
};
constexpr Look kDemo{};
constexpr Look kFixture{160, 120, 0xc7d2dc, 0x17605c, 0x0b2f33, 0xeef2f6, 0xc7d2dc, 0x2a3f55};

struct Rgba {
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;  // straight colour, alpha 0…1
};

constexpr Rgba hex(std::uint32_t rgb, double alpha = 1.0) {
    return Rgba{static_cast<double>((rgb >> 16) & 0xff), static_cast<double>((rgb >> 8) & 0xff),
                static_cast<double>(rgb & 0xff), alpha};
}

// `top` painted over `under`, both straight colours.
Rgba over(const Rgba& top, const Rgba& under) {
    const double a = top.a + under.a * (1.0 - top.a);
    if (a <= 0.0) return Rgba{};
    auto mix = [&](double t, double u) { return (t * top.a + u * under.a * (1.0 - top.a)) / a; };
    return Rgba{mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

// The shield's half-width at height v (coordinates -1…1, y down); negative outside it. The top
// edge is flat, the sides straight down to v = 0.05, then they curve in to a point at 0.9.
double shield_half_width(double v) {
    if (v < -0.8 || v > 0.9) return -1.0;
    if (v <= 0.05) return 0.76;
    const double t = (v - 0.05) / 0.85;
    return 0.76 * std::sqrt(std::max(0.0, 1.0 - t * t)) * (1.0 - 0.25 * t);
}

// How far the point lies inside the shield (in -1…1 units); negative outside.
double shield_depth(double u, double v) {
    const double half = shield_half_width(v);
    if (half < 0.0) return -1.0;
    double depth = std::min({half - std::abs(u), v + 0.8, 0.9 - v});
    // The bottom curve: distance to the side measured across is too generous near the point.
    if (v > 0.05) depth = std::min(depth, (half - std::abs(u)) * 0.8);
    return depth;
}

bool in_bell(double u, double v) {
    // Dome, flared body, lip and clapper.
    if (std::hypot(u, v + 0.42) < 0.15) return true;
    if (v >= -0.44 && v <= 0.18) {
        const double t = (v + 0.44) / 0.62;
        if (std::abs(u) < 0.15 + 0.24 * t * t) return true;
    }
    if (v > 0.16 && v < 0.25 && std::abs(u) < 0.44) return true;
    return std::hypot(u, v - 0.32) < 0.08;
}

bool on_bell_highlight(double u, double v) {
    if (v < -0.36 || v > 0.1) return false;
    const double t = (v + 0.44) / 0.62;
    const double edge = -(0.15 + 0.24 * t * t) + 0.07;
    return u > edge && u < edge + 0.05;
}

bool on_wave(double u, double v, double centre) {
    const double y = centre + 0.035 * std::sin(u * 9.0);
    return std::abs(v - y) < 0.028;
}

Rgba sample(const Look& look, double u, double v) {
    const double depth = shield_depth(u, v);
    if (depth < 0.0) return look.backdrop != 0 ? hex(look.backdrop) : Rgba{};
    const Rgba rim = hex(look.rim);
    if (depth < 0.06) return rim;
    if (depth < 0.075) return hex(0x0a1422);
    // The field: a vertical gradient.
    const double t = std::clamp((v + 0.8) / 1.7, 0.0, 1.0);
    const Rgba top = hex(look.field_top), bottom = hex(look.field_bottom);
    Rgba colour{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                top.b + (bottom.b - top.b) * t, 1.0};
    if (depth < 0.1) colour = over(hex(look.rim, 0.35), colour);
    if (on_wave(u, v, 0.45) || on_wave(u, v, 0.58)) colour = hex(look.waves);
    if (in_bell(u, v)) colour = on_bell_highlight(u, v) ? hex(0xfff4d6) : hex(look.bell);
    return colour;
}

}  // namespace

int main(int argc, char** argv) {
    const bool fixture = argc == 3 && std::string_view(argv[1]) == "--fixture";
    if (argc != 2 && !fixture) {
        std::cerr << "usage: make_demo_emblem [--fixture] OUT.png\n";
        return 2;
    }
    const Look& look = fixture ? kFixture : kDemo;
    const char* out = argv[argc - 1];
    // The shield is drawn in a square as tall as the picture, centred across its width.
    const double side = look.height;
    const double left = (look.width - side) / 2.0;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(look.width) * look.height * 4);
    for (int y = 0; y < look.height; ++y) {
        for (int x = 0; x < look.width; ++x) {
            // Premultiplied sums, so transparent samples add no colour.
            std::array<double, 4> sum{};
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double px = x + (sx + 0.5) / kSamples;
                    const double py = y + (sy + 0.5) / kSamples;
                    const Rgba c =
                        sample(look, (px - left) / side * 2.0 - 1.0, py / side * 2.0 - 1.0);
                    sum[0] += c.r * c.a;
                    sum[1] += c.g * c.a;
                    sum[2] += c.b * c.a;
                    sum[3] += c.a;
                }
            }
            const double n = kSamples * kSamples;
            const double alpha = sum[3] / n;
            const std::size_t at = (static_cast<std::size_t>(y) * look.width + x) * 4;
            for (int k = 0; k < 3; ++k)
                rgba[at + k] = static_cast<std::uint8_t>(
                    alpha > 0.0 ? std::lround(std::clamp(sum[k] / sum[3], 0.0, 255.0)) : 0);
            rgba[at + 3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0));
        }
    }
    const std::string error = tidebell::write_png(out, rgba, look.width, look.height);
    if (!error.empty()) {
        std::cerr << "make_demo_emblem: " << error << "\n";
        return 1;
    }
    return 0;
}
