// Draws the program's 17 built-in ship silhouettes: simple side views built from a hull, deck
// houses, turrets with their barrels, funnels and masts, filled white with anti-aliased edges
// (only alpha matters: the window tints them). 48 pixels high at each class's width.
//
// Usage: draw_ship_silhouettes OUTPUT_FOLDER [FIXTURE_FOLDER]
//   writes OUTPUT_FOLDER/<slug>.png, and with a second folder the stand-ins of two downloaded
//   contour pictures the window's pictures serve from a folder (FIXTURE_FOLDER/<ship id>.png,
//   coloured, so the window's white mask shows).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/image_io.hpp"

namespace {

constexpr int kHeight = 48;
constexpr int kSamples = 4;  // per axis: 16 coverage samples a pixel

struct Point {
    double x;
    double y;
};
using Polygon = std::vector<Point>;

enum class Kind { Battleship, Carrier, Cruiser, Destroyer };

// What tells one ship from another of its class.
struct ShipPlan {
    const char* slug;
    int width;
    Kind kind;
    int fore_turrets;      // main turrets before the superstructure
    int aft_turrets;       // and behind it
    int funnels;           // 0 for a carrier's island funnel
    double bridge_height;  // tower above the deck, pixels
    double bow_rise;       // how far the bow's deck climbs above the stern's
};

constexpr ShipPlan kShips[] = {
    {"yamato", 181, Kind::Battleship, 2, 1, 1, 17, 4},
    {"kremlin", 181, Kind::Battleship, 2, 1, 2, 16, 3},
    {"conqueror", 181, Kind::Battleship, 2, 2, 1, 14, 3},
    {"thunderer", 181, Kind::Battleship, 2, 2, 2, 14, 2},
    {"grosser_kurfurst", 181, Kind::Battleship, 2, 2, 1, 15, 3},
    {"midway", 181, Kind::Carrier, 0, 0, 1, 14, 1},
    {"hakuryu", 181, Kind::Carrier, 0, 0, 1, 10, 2},
    {"zao", 163, Kind::Cruiser, 3, 2, 1, 14, 4},
    {"moskva", 163, Kind::Cruiser, 2, 2, 2, 13, 3},
    {"henri_iv", 163, Kind::Cruiser, 2, 1, 2, 12, 3},
    {"petropavlovsk", 163, Kind::Cruiser, 2, 1, 1, 12, 3},
    {"daring", 144, Kind::Destroyer, 2, 1, 1, 10, 3},
    {"gearing", 144, Kind::Destroyer, 2, 1, 2, 9, 2},
    {"shimakaze", 144, Kind::Destroyer, 1, 2, 2, 10, 3},
    {"khabarovsk", 144, Kind::Destroyer, 2, 1, 3, 9, 2},
    {"halland", 144, Kind::Destroyer, 1, 1, 1, 9, 2},
    {"smaland", 144, Kind::Destroyer, 1, 1, 1, 10, 2},
};

// Ships without a built-in silhouette, drawn as stand-ins of the icon server's pictures.
struct StandIn {
    ShipPlan plan;
    long long ship_id;
};
constexpr StandIn kStandIns[] = {
    {{"malta", 181, Kind::Carrier, 0, 0, 1, 12, 2}, 3760175056LL},
    {{"des_moines", 163, Kind::Cruiser, 2, 1, 2, 13, 3}, 4273911792LL},
};

Polygon box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A bar from a to b, `width` thick.
Polygon bar(Point a, Point b, double width) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    const double nx = -dy / length * width / 2;
    const double ny = dx / length * width / 2;
    return {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
}

bool inside(const Polygon& polygon, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// The deck's height at x: the stern's deck at 30, climbing towards the bow.
double deck_y(const ShipPlan& ship, double x) {
    const double t = x / ship.width;
    return 30.0 - ship.bow_rise * t * t;
}

// A main turret at x facing `dir` (+1 towards the bow, −1 aft), standing `lift` above the deck.
void turret(std::vector<Polygon>& parts, const ShipPlan& ship, double x, int dir, double lift,
            double size) {
    const double base = deck_y(ship, x) - lift;
    const double top = base - size * 0.55;
    parts.push_back({{x - size * 0.55, base + 0.5},
                     {x + size * 0.55, base + 0.5},
                     {x + size * 0.45 * dir + size * 0.05, top},
                     {x - size * 0.35 * dir, top}});
    const double muzzle = x + dir * size * 1.45;
    parts.push_back(bar({x + dir * size * 0.3, top + size * 0.22}, {muzzle, top + size * 0.12},
                        std::max(1.1, size * 0.16)));
    if (lift > 0) parts.push_back(box(x - size * 0.35, base, x + size * 0.35, base + lift + 0.5));
}

std::vector<Polygon> plan_parts(const ShipPlan& ship) {
    std::vector<Polygon> parts;
    const double w = ship.width;
    // Hull: a raked bow, a rounded stern, the waterline at 40.
    Polygon hull;
    for (int i = 0; i <= 20; ++i) {
        const double x = 3.0 + (w - 7.0) * i / 20.0;
        hull.push_back({x, deck_y(ship, x)});
    }
    hull.push_back({w - 1.0, deck_y(ship, w) - 1.0});
    hull.push_back({w - 9.0, 40.5});
    hull.push_back({8.0, 40.5});
    hull.push_back({3.0, 37.0});
    hull.push_back({2.0, 31.0});
    parts.push_back(hull);

    const double mid = w * (ship.kind == Kind::Destroyer ? 0.47 : 0.5);
    const double size = ship.kind == Kind::Battleship ? 11.5
                        : ship.kind == Kind::Cruiser  ? 9.0
                                                      : 7.0;
    if (ship.kind == Kind::Carrier) {
        // Flight deck over the whole length, overhanging both ends, and the island on it.
        const double deck = deck_y(ship, mid) - 6.0;
        parts.push_back(
            {{1.0, deck}, {w - 2.0, deck - 1.0}, {w - 8.0, deck + 3.0}, {5.0, deck + 3.0}});
        parts.push_back(box(8.0, deck + 2.0, w - 12.0, deck_y(ship, mid) + 1.0));
        const double island = w * 0.62;
        parts.push_back(box(island, deck - ship.bridge_height, island + 18.0, deck + 0.5));
        parts.push_back(box(island + 4.0, deck - ship.bridge_height - 5.0, island + 11.0,
                            deck - ship.bridge_height + 0.5));
        parts.push_back(bar({island + 7.0, deck - ship.bridge_height - 5.0},
                            {island + 7.5, deck - ship.bridge_height - 12.0}, 1.2));
        return parts;
    }

    // Superstructure: a long deck house, the bridge tower forward of the middle, a mast.
    const double house_left = mid - w * 0.16;
    const double house_right = mid + w * 0.14;
    const double house_top = deck_y(ship, mid) - 5.0;
    parts.push_back({{house_left, deck_y(ship, house_left) + 0.5},
                     {house_right, deck_y(ship, house_right) + 0.5},
                     {house_right - 2.0, house_top},
                     {house_left + 3.0, house_top}});
    const double bridge = house_right - w * 0.06;
    const double bridge_top = house_top - ship.bridge_height;
    // A stepped tower: a wide base, a narrower level, the fire-control top.
    const double h = ship.bridge_height;
    parts.push_back(box(bridge - 7.0, house_top - h * 0.45, bridge + 6.0, house_top + 0.5));
    parts.push_back(
        box(bridge - 4.5, house_top - h * 0.8, bridge + 4.0, house_top - h * 0.45 + 0.5));
    parts.push_back(box(bridge - 3.0, bridge_top, bridge + 2.0, house_top - h * 0.8 + 0.5));
    parts.push_back(bar({bridge - 1.0, bridge_top + 1.0}, {bridge - 1.5, bridge_top - 6.0}, 1.2));
    parts.push_back(bar({bridge - 5.0, bridge_top - 3.0}, {bridge + 3.0, bridge_top - 3.0}, 1.0));
    // Funnels behind the bridge, raked aft.
    for (int f = 0; f < ship.funnels; ++f) {
        const double x = bridge - 12.0 - f * (ship.kind == Kind::Destroyer ? 10.0 : 13.0);
        const double top = house_top - ship.bridge_height * 0.55;
        parts.push_back({{x - 3.5, house_top + 0.5},
                         {x + 3.5, house_top + 0.5},
                         {x + 2.0, top},
                         {x - 4.0, top}});
    }
    // An aft mast.
    const double aft_mast = house_left + 6.0;
    parts.push_back(bar({aft_mast, house_top + 0.5},
                        {aft_mast - 1.0, house_top - ship.bridge_height * 0.7}, 1.3));

    // Main turrets: superfiring pairs towards the superstructure.
    const double bow_room = w - 10.0 - house_right;
    for (int t = 0; t < ship.fore_turrets; ++t) {
        const double x = house_right + bow_room * (0.25 + 0.28 * (ship.fore_turrets - 1 - t)) - 2.0;
        turret(parts, ship, x, +1, t == ship.fore_turrets - 1 ? 0.0 : 2.5 * t + 2.5, size);
    }
    const double stern_room = house_left - 8.0;
    for (int t = 0; t < ship.aft_turrets; ++t) {
        const double x = house_left - stern_room * (0.22 + 0.33 * t);
        turret(parts, ship, x, -1, t == 0 && ship.aft_turrets > 1 ? 2.5 : 0.0, size);
    }
    return parts;
}

// White, or (for stand-ins) the colour given, with the coverage as alpha.
std::vector<std::uint8_t> rasterise(const ShipPlan& ship, std::uint8_t red = 255,
                                    std::uint8_t green = 255, std::uint8_t blue = 255) {
    const std::vector<Polygon> parts = plan_parts(ship);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(ship.width) * kHeight * 4, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < ship.width; ++x) {
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double px = x + (sx + 0.5) / kSamples;
                    const double py = y + (sy + 0.5) / kSamples;
                    for (const Polygon& part : parts) {
                        if (inside(part, px, py)) {
                            ++covered;
                            break;
                        }
                    }
                }
            }
            std::uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * ship.width + x) * 4];
            pixel[0] = red;
            pixel[1] = green;
            pixel[2] = blue;
            pixel[3] = static_cast<std::uint8_t>(covered * 255 / (kSamples * kSamples));
        }
    }
    return rgba;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: draw_ship_silhouettes OUTPUT_FOLDER [FIXTURE_FOLDER]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const ShipPlan& ship : kShips) {
        const std::filesystem::path path = folder / (std::string(ship.slug) + ".png");
        if (std::string error = tidebell::write_png(path, rasterise(ship), ship.width, kHeight);
            !error.empty()) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
    }
    if (argc == 3) {
        const std::filesystem::path fixtures = argv[2];
        std::filesystem::create_directories(fixtures, ec);
        for (const StandIn& ship : kStandIns) {
            const std::filesystem::path path = fixtures / (std::to_string(ship.ship_id) + ".png");
            const auto rgba = rasterise(ship.plan, 92, 104, 120);
            if (std::string error = tidebell::write_png(path, rgba, ship.plan.width, kHeight);
                !error.empty()) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
                return 1;
            }
        }
    }
    return 0;
}
