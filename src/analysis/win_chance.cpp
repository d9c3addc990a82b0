/*
 * Holds one process-wide scale behind a reader-writer lock and maps a rating difference to a
 * percentage. The curve never reads the store itself: the stored scale counts only when a caller
 * passes it in.
 */
#include "analysis/win_chance.hpp"

#include <cmath>
#include <mutex>
#include <shared_mutex>

namespace tidebell {

namespace {

struct ScaleStore {
    std::shared_mutex lock;
    std::optional<double> scale;
};

ScaleStore& scale_store() {
    static ScaleStore store;
    return store;
}

}  // namespace

void set_win_chance_scale(std::optional<double> scale) {
    std::optional<double> stored;
    if (scale && std::isfinite(*scale) && *scale > 0.0) stored = *scale;
    auto& store = scale_store();
    std::unique_lock guard(store.lock);
    store.scale = stored;
}

double win_chance_scale() {
    auto& store = scale_store();
    std::shared_lock guard(store.lock);
    if (!store.scale) return kDefaultWinChanceScale;
    return std::fmax(*store.scale, 1.0);
}

double win_chance_percent(double delta, double scale) {
    // fmax drops a NaN scale in favour of 1; a NaN delta stays NaN and is caught below.
    double x = -delta / std::fmax(scale, 1.0);
    // Powers of ten up to 300 fit a double. With delta 400 and scale 400, x is -1, power 0.1 and
    // the result about 90.9.
    if (x < -300.0) x = -300.0;
    if (x > 300.0) x = 300.0;
    double power = std::pow(10.0, x);
    if (!std::isfinite(power)) return delta > 0.0 ? 100.0 : 0.0;
    return 100.0 / (1.0 + power);
}

}  // namespace tidebell
