/*
 * Keeps a table of expected damage, win rate and frags per ship up to date from the statistics
 * service. Control runs from the queue function, which claims a stamp, to a job on the worker
 * pool, which sends the request, parses the answer and hands a non-empty table to the store. The
 * stamp is shared between callers and guarded by its own mutex. It is set before the job runs, so
 * a fetch that fails is not repeated until the period has passed.
 */
#include "stats/expected_values.hpp"

#include <cmath>

#include "core/decimal.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "net/query_string.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

constexpr double kRefreshTimeoutSecs = 5.0;

// A member that is a finite JSON number above 0.
std::optional<double> positive_number(const json& object, const char* key) {
    auto member = object.find(key);
    if (member == object.end() || !member->is_number()) return std::nullopt;
    const double value = member->get<double>();
    if (!std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

}  // namespace

std::map<std::int64_t, ExpectedValues> expected_values_from_answer(const json& answer) {
    std::map<std::int64_t, ExpectedValues> values;
    if (!answer.is_object()) return values;
    auto ships = answer.find("ships");
    if (ships == answer.end() || !ships->is_object()) return values;
    for (const auto& [key, entry] : ships->items()) {
        auto ship_id = parse_decimal_i64(key);
        if (!ship_id || !entry.is_object()) continue;
        auto damage = positive_number(entry, "damage");
        auto frags = positive_number(entry, "frags");
        auto win_rate = positive_number(entry, "winrate");
        // All three figures or none: a ship with damage 50000 and frags 0.8 but a win rate of 0 is
        // skipped whole.
        if (!damage || !frags || !win_rate) continue;
        // The initialiser is positional and takes win rate before frags; all three are doubles, so
        // a swap would compile unnoticed.
        values[*ship_id] = ExpectedValues{*damage, *win_rate, *frags};
    }
    return values;
}

void refresh_expected_values(const ServiceEndpoint& endpoint) {
    std::string region = unicode_lower(trim_unicode(endpoint.region));
    if (region.empty()) region = "eu";
    HttpRequest request = service_request(
        endpoint, "/api/monitor/pr-expected?" + build_query_string({{"region", region}}));
    JsonResponse answer = send_service_request(
        endpoint, std::move(request),
        RequestProfile{kRefreshTimeoutSecs, RequestClass::Short, true, kLargeAnswerBytes});
    if (!answer.ok() || !answer.value) return;
    std::map<std::int64_t, ExpectedValues> values = expected_values_from_answer(*answer.value);
    if (!values.empty()) store_fetched_expected_values(std::move(values));
}

bool RefreshStamp::claim(std::chrono::steady_clock::duration period) {
    // Read before the lock, so a caller that had to wait may hold a time earlier than the stamp;
    // the difference is then negative, below the period, and the claim is refused.
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    if (stamped_at_ && now - *stamped_at_ < period) return false;
    stamped_at_ = now;
    return true;
}

RefreshStamp& expected_values_refresh_stamp() {
    // Allocated once and not deleted, so the reference stays valid for threads still running while
    // static objects are destroyed.
    static auto* stamp = new RefreshStamp();
    return *stamp;
}

bool queue_expected_values_refresh(const ServiceEndpoint& endpoint, RefreshStamp& stamp,
                                   WorkerPool& pool) {
    // Tested before the claim, so an endpoint without a URL does not use up the period.
    if (trim_unicode(endpoint.base_url).empty()) return false;
    if (!stamp.claim(kExpectedValuesRefreshPeriod)) return false;
    submit_background_job(pool, [endpoint] { refresh_expected_values(endpoint); });
    return true;
}

bool queue_expected_values_refresh(const ServiceEndpoint& endpoint) {
    return queue_expected_values_refresh(endpoint, expected_values_refresh_stamp(),
                                         *bg_worker_pool());
}

}  // namespace tidebell
