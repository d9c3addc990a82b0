/*
 * Turns account and ship pairs into rating results by asking the publisher's web API once per
 * account. The parallel entry point drops unusable pairs and spreads the rest over worker threads;
 * each worker fetches one answer, loads the ship database and hands the account's ship list to
 * ship_stats_from_elements, which does the arithmetic without any network access. A worker that
 * gets no usable answer sends nothing, so its account is simply missing from the final map.
 */
#include "stats/wg_ship_stats.hpp"

#include <cmath>
#include <thread>
#include <utility>

#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "net/circuit_breaker.hpp"
#include "net/http.hpp"
#include "net/query_string.hpp"
#include "players/rating.hpp"
#include "settings/settings.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

constexpr const char* kShipStatsFields =
    "ship_id,pvp.battles,pvp.wins,pvp.damage_dealt,pvp.frags,pvp.xp";

// A missing key and a value that does not convert both count as 0, so one incomplete element does
// not fail the whole account.
std::int64_t i64_or_zero(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? 0 : json_as_i64_opt(*it).value_or(0);
}

// Only real JSON numbers count here; a number written as text gives 0.0.
double number_or_zero(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

// The requested ship's raw totals, held until the loop is over. Averages and ratings are worked
// out from these, not from rounded figures.
struct ShipLine {
    std::int64_t battles = 0;
    std::int64_t wins = 0;
    std::int64_t frags = 0;
    double damage = 0.0;
    double xp = 0.0;
};

}  // namespace

ShipStatsResult ship_stats_from_elements(const json& elements, std::int64_t account_id,
                                         std::int64_t ship_id, const ShipDb& ship_db) {
    ShipStatsResult result;
    result.account_id = account_id;
    std::vector<ShipTotals> rows;
    std::optional<ShipLine> requested;
    for (const json& element : elements) {
        // Elements without a usable "pvp" block are skipped, not treated as errors. Together with
        // the test for battles above 0 below, this guarantees that every row and the requested
        // line have at least one battle, which the divisions further down rely on.
        if (!element.is_object() || element.empty()) continue;
        auto pvp = element.find("pvp");
        if (pvp == element.end() || !pvp->is_object() || pvp->empty()) continue;
        auto battles_member = pvp->find("battles");
        if (battles_member == pvp->end()) continue;
        const std::optional<std::int64_t> battles = json_as_i64_opt(*battles_member);
        if (!battles || *battles <= 0) continue;
        // An element without a ship id becomes ship 0. It still adds a row to the account rating
        // but can never be the requested ship, because that needs an id of at least 1.
        const std::int64_t element_ship = i64_or_zero(element, "ship_id");
        const ShipLine line{*battles, i64_or_zero(*pvp, "wins"), i64_or_zero(*pvp, "frags"),
                            number_or_zero(*pvp, "damage_dealt"), number_or_zero(*pvp, "xp")};
        const ShipInfo info = lookup_ship(ship_db, element_ship);
        rows.push_back(ShipTotals{info.ship_class, element_ship, info.tier, line.battles,
                                  line.damage, line.wins, line.frags});
        // If the list names the ship twice, the later element replaces the earlier one for the
        // ship figures, while both stay in the rows.
        if (ship_id >= 1 && element_ship == ship_id) requested = line;
    }

    // Without a rating for the rows, account_pr stays absent instead of becoming 0, so the two
    // cases can be told apart.
    if (auto rating = personal_rating(rows)) {
        result.account_pr = rating->rating;
        result.account_pr_estimated = account_rating_estimated(*rating);
    }
    if (requested) {
        const auto n = static_cast<double>(requested->battles);
        // Percent of battles won: 3 wins in 7 battles give 42.857…, stored as 42.86. The rating
        // below receives the unrounded averages, so rounding for display does not shift it.
        const double win_rate = static_cast<double>(requested->wins) / n * 100;
        const double avg_damage = requested->damage / n;
        const double avg_frags = static_cast<double>(requested->frags) / n;
        result.ship_battles = requested->battles;
        result.ship_wins = requested->wins;
        result.ship_win_rate = round_to(win_rate, 2);
        result.ship_avg_damage = round_to(avg_damage, 0);
        result.ship_avg_frags = round_to(avg_frags, 2);
        result.ship_avg_xp = round_to(requested->xp / n, 0);
        const ShipInfo info = lookup_ship(ship_db, ship_id);
        const ShipRating rating = ship_personal_rating(ship_id, info.tier, info.ship_class,
                                                       avg_damage, win_rate, avg_frags);
        result.ship_pr = rating.rating;
        result.ship_pr_estimated = rating.fallback_used;
    }
    return result;
}

std::optional<ShipStatsResult> fetch_ship_stats(const ShipStatsSetup& setup,
                                                const AccountShip& pair) {
    const auto [account_id, ship_id] = pair;
    // The id is trimmed first, so one made of blanks counts as missing and no request is sent.
    const std::string application_id(trim_unicode(resolve_wg_application_id()));
    if (account_id < 1 || application_id.empty()) return std::nullopt;
    const std::string account_key = std::to_string(account_id);
    const std::string url = wg_api_base_url(setup.region) + "/wows/ships/stats/?" +
                            build_query_string({{"application_id", application_id},
                                                {"account_id", account_key},
                                                {"fields", kShipStatsFields}});
    RequestOptions options;
    // The larger value wins: a setup of 10 s waits 35 s, and one of 60 s keeps its 60 s.
    options.timeout_secs = std::max(setup.timeout_secs, kShipStatsMinTimeoutSecs);
    options.breaker = &wargaming_stats_api_breaker();
    options.max_body_bytes = kLargeAnswerBytes;  // every ship the account has played

    std::optional<json> answer;
    // The loop ends at the first accepted answer, so the pause comes only between a failed first
    // attempt and the second, never before the first or after the last.
    for (int attempt = 0; attempt < 2 && !answer; ++attempt) {
        if (attempt > 0) {
            if (setup.pause) {
                setup.pause(kShipStatsRetryPause);
            } else {
                std::this_thread::sleep_for(kShipStatsRetryPause);
            }
        }
        // A successful HTTP response is not enough; the body must also say "ok". The default
        // passed to value() is a null json, so a missing status, or one that is not text, merely
        // compares unequal instead of throwing a type error.
        JsonResponse response = send_json(new_json_request(url), options);
        if (response.ok() && response.value && response.value->is_object() &&
            response.value->value("status", json()) == "ok") {
            answer = std::move(response.value);
        }
    }
    if (!answer) return std::nullopt;
    auto data = answer->find("data");
    // A null or missing list for the account ends here without a result. An empty list does not:
    // it goes on and yields a result with zero figures.
    if (data == answer->end() || !data->is_object()) return std::nullopt;
    auto elements = data->find(account_key);
    if (elements == data->end() || !elements->is_array()) return std::nullopt;

    // Must come before the calculation, which only reads the database as it finds it. Loading it
    // after the checks spares the work when there is nothing to rate.
    load_ship_db(setup.ship_db);
    return ship_stats_from_elements(*elements, account_id, ship_id, setup.ship_db);
}

std::size_t ship_stats_worker_count(std::size_t pairs) {
    return fan_out_worker_count(pairs, kMaxShipStatsWorkers);
}

std::map<std::int64_t, ShipStatsResult> fetch_ship_stats_parallel(
    const ShipStatsSetup& setup, const std::vector<AccountShip>& pairs,
    const ThreadStarter& start) {
    std::vector<AccountShip> kept;
    for (const AccountShip& pair : pairs)
        if (pair.first >= 1) kept.push_back(pair);
    std::map<std::int64_t, ShipStatsResult> results;
    // The lambda holds its own copy of the setup, so the workers do not depend on the caller's
    // reference.
    for (ShipStatsResult& result : queue_fan_out<AccountShip, ShipStatsResult>(
             std::move(kept), kMaxShipStatsWorkers,
             [setup](const AccountShip&pair, FanOutChannel<ShipStatsResult>&channel) {
                 if (auto result = fetch_ship_stats(setup, pair)) channel.send(std::move(*result));
             },
             start)) {
        // The id is read before the result is moved from. If an account appears in several pairs,
        // the map has one place for it and the result handled last stays, whichever ship it was
        // for.
        const std::int64_t account_id = result.account_id;
        results.insert_or_assign(account_id, std::move(result));
    }
    return results;
}

}  // namespace tidebell
